#include "game/economy/reward_requests.hpp"

#include "engine/core/log.hpp"

namespace game {

// Until the advert controller joins the home side the request goes nowhere; it is
// said in the log so a press on the button is not lost without a trace.
void requestCoinVideo(engine::GameObject& store) {
    engine::log::info("Coin +10: no advert controller to ask (from '" + store.name() + "')");
}

void requestSpinVideo(engine::GameObject& spinTime) {
    engine::log::info("Spin +1: no advert controller to ask (from '" + spinTime.name() + "')");
}

} // namespace game
