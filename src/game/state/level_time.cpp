/*
 * Keeps the first LevelTime to wake as the shared instance.
 */
#include "game/state/level_time.hpp"

namespace game {

engine::Ref<LevelTime> LevelTime::instance;

void LevelTime::awake() {
    if (!instance) {
        instance = this;
    }
}

} // namespace game
