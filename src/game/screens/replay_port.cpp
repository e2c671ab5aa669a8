/*
 * Forwards the replay controls' two requests to the shared ReplayPlayer and keeps no state here.
 */
#include "game/screens/replay_port.hpp"

#include "game/state/replay.hpp"

namespace game {

void setReplayLiveInput(std::function<void(const engine::InputEvent&)> live) {
    ReplayPlayer::shared().setLiveInput(std::move(live));
}

void finishReplayNow() {
    ReplayPlayer::shared().skipToEnd();
}

} // namespace game
