#pragma once
// Moves its object up and down on a sine wave, one phase step per frame (not per
// second): the local height is midPoint plus the wave scaled by totalAxes (kept
// within 0..1), at the local place (0, y, 2.29).

#include "engine/scene/world.hpp"

namespace game {

class Bobbing : public engine::Behaviour {
public:
    float timer = 0.0f;           // phase, radians
    float booblingSpeed = 0.2f;   // phase step per frame, radians
    float booblingAmount = 0.08f; // height of the wave
    float midPoint = 0.01f;       // rest height
    float totalAxes = 0.0f;       // scale of the wave, clamped to 0..1 when used
    bool doBob = false;

    void update() override;
    // One bob step about `midPoint`.
    void IdleMoving(float midPoint);
};

} // namespace game
