#include "game/scenehelpers/object_anim_move.hpp"

#include <cmath>

namespace game {

float Object_Anim_Move::HeightAt(double t) const {
    if (!path_) {
        return gameObject().position().y;
    }
    const double s = static_cast<double>(_speedY);
    if (std::abs(s) < 1e-9) {
        return path_->base; // sin(0) adds nothing
    }
    // The sum of sin(s x t_k) over frames k of length h, as an integral: each
    // frame's step stands for the sine over the stretch of time round it.
    const double h = kReferenceStep;
    const double rise = static_cast<double>(_distanceY) / (h * s) *
                        (std::cos(s * (path_->origin + h / 2.0)) - std::cos(s * (t + h / 2.0)));
    return path_->base + static_cast<float>(rise);
}

void Object_Anim_Move::lateUpdate() {
    // A frame without game time (the pause holds the time scale at 0) moves nothing.
    if (world().time().deltaTime <= 0.0f) {
        return;
    }
    engine::GameObject& o = gameObject();
    const double t = world().time().time;
    if (!path_) {
        // The first step is this frame's: the sum starts one reference frame back.
        path_ = Path{t - kReferenceStep, o.position().y};
    }
    glm::vec3 p = o.position();
    p.y = HeightAt(t);
    o.setPosition(p);
}

} // namespace game
