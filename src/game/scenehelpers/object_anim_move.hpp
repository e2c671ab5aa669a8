#pragma once
// Bobs its object up and down: after every frame the height grows by
// sin(t x _speedY) x _distanceY, t being the game time since the start. The steps
// add up, so the object swings between its starting height and a top of about
// 2 x _distanceY x frame rate / _speedY. While the game is paused it holds still.

#include "engine/scene/world.hpp"

namespace game {

class Object_Anim_Move : public engine::Behaviour {
public:
    float _speedY = 0.0f;    // radians per second
    float _distanceY = 0.0f; // height added per frame at the sine's peak

    void lateUpdate() override;
};

} // namespace game
