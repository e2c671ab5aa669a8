/*
 * Publishes the first record to start as the shared one and marks each record idle.
 */
#include "game/character/char_state.hpp"

namespace game {

engine::Ref<CharState> CharState::instance;

void CharState::start() {
    if (!instance) {
        instance = this;
    }
    Idle = true;
}

} // namespace game
