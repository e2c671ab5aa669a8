#pragma once
// Desktop steering: WASD or the arrow keys hold the floating touch stick the way a
// finger would, so the same movement code runs for keys and touches.

#include "engine/scene/world.hpp"

#include <glm/vec2.hpp>

namespace game {

class KeyboardStick : public engine::Behaviour {
public:
    // Keys are driving the stick (no finger is on it).
    bool driving = false;

    void update() override;

    // The stick deflection the keys ask for: length 0 or 1.
    static glm::vec2 keyDirection();
};

} // namespace game
