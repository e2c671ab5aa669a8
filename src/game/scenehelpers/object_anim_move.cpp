#include "game/scenehelpers/object_anim_move.hpp"

#include <cmath>

namespace game {

void Object_Anim_Move::lateUpdate() {
    // A frame without game time (the pause holds the time scale at 0) adds nothing:
    // the same step again and again would carry the object away while the game waits.
    if (world().time().deltaTime <= 0.0f) {
        return;
    }
    engine::GameObject& o = gameObject();
    const double t = world().time().time;
    glm::vec3 p = o.position();
    p.y += static_cast<float>(std::sin(t * static_cast<double>(_speedY))) * _distanceY;
    o.setPosition(p);
}

} // namespace game
