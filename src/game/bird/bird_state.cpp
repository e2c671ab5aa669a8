#include "game/bird/bird_state.hpp"

#include "game/level/objects.hpp"

namespace game {

engine::Ref<BirdState> BirdState::instance;

void BirdState::start() {
    if (!instance) {
        instance = this;
    }
}

BirdState* BirdState::current() {
    if (BirdState* s = instance.get()) {
        return s;
    }
    // The fly button may start in the same frame as the bird, before it.
    const Objects* hub = Objects::instance.get();
    const engine::GameObject* bird = hub ? hub->_bird.get() : nullptr;
    return bird ? bird->getComponent<BirdState>() : nullptr;
}

} // namespace game
