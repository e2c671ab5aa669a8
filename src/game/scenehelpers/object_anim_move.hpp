#pragma once
// Bobs its object up and down along a path set by game time: the height at time t
// is where adding sin(t x _speedY) x _distanceY after every frame at 60 frames per
// second would have brought it (the object swings between its starting height and
// a top of about 2 x _distanceY x 60 / _speedY), whatever the frame rate. While the
// game is paused it holds still. The bot predicts a cannon ball through HeightAt.

#include "engine/scene/world.hpp"

#include <optional>

namespace game {

class Object_Anim_Move : public engine::Behaviour {
public:
    float _speedY = 0.0f;    // radians per second
    float _distanceY = 0.0f; // height added per sixtieth of a second at the sine's peak

    void lateUpdate() override;

    // The object's height at game time `t` (seconds since the start); its current
    // height until it has begun to move.
    float HeightAt(double t) const;

    // The frame rate the path was tuned at.
    static constexpr double kReferenceStep = 1.0 / 60.0;

private:
    struct Path {
        double origin = 0.0; // game time the sum starts from
        float base = 0.0f;   // height then
    };
    std::optional<Path> path_;
};

} // namespace game
