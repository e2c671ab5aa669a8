#include "game/scenehelpers/object_anim_move.hpp"

#include <cmath>

namespace game {

void Object_Anim_Move::lateUpdate() {
    engine::GameObject& o = gameObject();
    const double t = world().time().time;
    glm::vec3 p = o.position();
    p.y += static_cast<float>(std::sin(t * static_cast<double>(_speedY))) * _distanceY;
    o.setPosition(p);
}

} // namespace game
