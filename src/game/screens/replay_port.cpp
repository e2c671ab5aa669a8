#include "game/screens/replay_port.hpp"

#include "game/state/replay.hpp"

namespace game {

void setReplayLiveInput(std::function<void(const engine::InputEvent&)> live) {
    (void)live;
}

void finishReplayNow() {}

} // namespace game
