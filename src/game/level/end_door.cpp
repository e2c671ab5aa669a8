#include "game/level/end_door.hpp"

#include "engine/render/render.hpp"
#include "game/level/objects.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

glm::vec3 smoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime) {
    if (!(deltaTime > 0.0f)) {
        return current;
    }
    // A critically damped spring x'' = -w^2 x - 2w x' with w = 2 / smoothTime,
    // solved exactly over the step: x(t) = (x0 + (v0 + w x0) t) e^(-w t).
    const float omega = 2.0f / std::max(smoothTime, 1e-4f);
    const float decay = std::exp(-omega * deltaTime);
    const glm::vec3 offset = current - target;
    const glm::vec3 carry = (velocity + omega * offset) * deltaTime;
    glm::vec3 next = target + (offset + carry) * decay;
    velocity = (velocity - omega * carry) * decay;
    // Arrive, never pass.
    if (glm::dot(target - current, next - target) > 0.0f) {
        next = target;
        velocity = glm::vec3(0.0f);
    }
    return next;
}

void EndDoor::start() {
    camera_Target = gameObject().child(0);
}

void EndDoor::lateUpdate() {
    if (!_cam) {
        if (Objects* hub = Objects::instance.get()) {
            _cam = hub->char_Cam;
        }
    }
}

void EndDoor::update() {
    if (cam_Move) {
        CameraMove();
    }
}

void EndDoor::_Trigger() {
    cam_Move = true;
    if (engine::GameObject* light = gameObject().child(2)) {
        light->setActive(true);
    }
    // Both run once per frame: their periods are below one frame.
    invokeRepeating([this] { Shapes(); }, 0.0, 0.0001);
    invokeRepeating([this] { Light_Range(); }, 0.0, 0.001);
}

void EndDoor::Shapes() {
    auto* mesh = gameObject().getComponent<engine::SkinnedMeshRenderer>();
    // A stage the mesh has no blend shape for counts as open.
    const bool hasShape = mesh && _index < mesh->blendShapeCount();
    if (hasShape && mesh->blendShapeWeight(_index) < 100.0f) {
        mesh->setBlendShapeWeight(_index, _d * 0.5f);
        _d += 1.0f;
        return;
    }
    if (_index == 0) {
        _d = 0.0f;
        _index = 1;
        return;
    }
    opened();
}

void EndDoor::opened() {
    cancelInvoke();
    _index = 0;
    _d = 0.0f;
    // From level 4 on the long interstitial; without a network the advert
    // controller shows its connection panel instead and the win menu waits for the
    // advert its retry plays.
    if (SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) >= 4) {
        AdsManager::askInterstitial("10s", "EndLevel");
        if (engine::adverts().reachability() == engine::Reachability::NotReachable) {
            return;
        }
    }
    if (Objects* hub = Objects::instance.get()) {
        if (engine::GameObject* win = hub->YOUWINMenu.get()) {
            win->setActive(true);
        }
    }
}

void EndDoor::Light_Range() {
    range_F += 0.1f;
    engine::GameObject* holder = gameObject().child(2);
    auto* light = holder ? holder->getComponent<engine::Light>() : nullptr;
    if (!light) {
        return;
    }
    if (light->range < DoorLight_Range) {
        light->range = range_F;
    } else {
        range_F = 0.0f;
    }
}

void EndDoor::CameraMove() {
    engine::GameObject* cam = _cam.get();
    engine::GameObject* target = camera_Target.get();
    if (!cam || !target) {
        return;
    }
    const glm::vec3 goal = target->position();
    if (glm::distance(cam->position(), goal) > 0.3f) {
        const float dt = engine::time().deltaTime;
        cam->setPosition(smoothDamp(cam->position(), goal, ref_Vec, cam_Speed * dt, dt));
        cam->lookAt(goal);
    } else {
        cam_Move = false;
    }
}

} // namespace game
