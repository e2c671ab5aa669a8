/*
 * Makes the first HintNumbers to wake reachable through a static reference.
 */
#include "game/powerups/hint_numbers.hpp"

namespace game {

engine::Ref<HintNumbers> HintNumbers::instance;

void HintNumbers::awake() {
    if (!instance) {
        instance = this;
    }
}

} // namespace game
