#pragma once
// The bird's banking in the view from above: while the bird flies, a finger swiping
// sideways on the right half of the screen pushes the turn value x toward 1 (right)
// or -1 (left); it eases back to 0 when the finger rests, slows or lifts. x feeds the
// bird's animation float "X" a frame late; the flight path itself follows the camera.

#include "engine/input/input.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

class BirdTurn : public engine::Behaviour {
public:
    float x = 0.0f;      // turn value, about -1..1
    float _speed = 0.0f; // change of x per second
    std::int32_t finger_ID = 0;
    bool find_Touch = true; // no touch tracked yet
    bool return_To_Idle = false;
    engine::Touch _t; // the tracked touch as read this frame

    void start() override;
    void update() override;

    // Tracks the last touch on the right half of the screen.
    void Get_Touch();
    // The bird's animation float "X" = x.
    void AnimSet();
    // One step of x back toward 0 (writes "Idle...").
    void Return_Idle();
};

} // namespace game
