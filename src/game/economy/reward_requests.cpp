/*
 * Pairs each rewarded-video request with its fixed reward text and passes on the asking object.
 */
#include "game/economy/reward_requests.hpp"

#include "game/services/ads_manager.hpp"

namespace game {

void requestCoinVideo(engine::GameObject& store) {
    AdsManager::askRewarded("Coin +10", &store);
}

void requestSpinVideo(engine::GameObject& spinTime) {
    AdsManager::askRewarded("Spin +1", &spinTime);
}

} // namespace game
