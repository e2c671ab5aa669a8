#include "game/economy/market_camera.hpp"

#include "engine/input/input.hpp"

#include <glm/gtc/quaternion.hpp>

namespace game {

void MarketCamera::lateUpdate() {
    const engine::GameObject* target = _Target.get();
    if (!target) {
        return;
    }
    // This frame's horizontal pointer movement, in degrees about the world's up axis.
    const float degrees = engine::input().getAxis("Mouse X");
    if (degrees == 0.0f) {
        return;
    }
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
    engine::GameObject& self = gameObject();
    const glm::vec3 pivot = target->position();
    self.setPosition(pivot + turn * (self.position() - pivot));
    self.setRotation(glm::normalize(turn * self.rotation()));
}

} // namespace game
