/*
 * Splits movement in two: lateUpdate turns the character toward the stick, and fixedUpdate pushes
 * the body along whatever facing that left. The stick therefore steers only through the rotation,
 * and its deflection picks the speed.
 */
#include "game/character/char_controller.hpp"

#include "engine/physics/physics.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace game {

namespace {

// Below this squared length a vector counts as zero.
constexpr float kZeroSquared = 1e-10f;

glm::vec3 stickInput() {
    const Joystick* stick = Joystick::instance.get();
    return stick ? glm::vec3(stick->Horizontal(), 0.0f, stick->Vertical()) : glm::vec3(0.0f);
}

} // namespace

void CharController::start() {
    _rigidBody = gameObject().getComponent<engine::Rigidbody>();
    if (engine::Rigidbody* body = _rigidBody.get()) {
        body->setSleepThreshold(0.0f);
    }
}

void CharController::fixedUpdate() {
    engine::Rigidbody* body = _rigidBody.get();
    if (!body) {
        return;
    }
    const glm::vec3 v = body->velocity();
    const CharState* state = CharState::instance.get();
    if (state && state->Moving) {
        movement = stickInput();
        // A stick at (0.6, 0.6) has length 0.85 and runs fast; (0.5, 0.5) has 0.71 and runs
        // slowly.
        const float speed = glm::length(movement) >= 0.8f ? fastRunSpeed : slowRunSpeed;
        const float h = world().time().fixedDeltaTime;
        const glm::vec3 f = gameObject().forward();
        // The vertical speed is kept, so falling continues undisturbed.
        body->setVelocity({f.x * speed * h, v.y, f.z * speed * h});
    } else {
        body->setVelocity({0.0f, v.y, 0.0f});
    }
}

void CharController::lateUpdate() {
    const engine::GameObject* camera = _mainCamera.get();
    if (!camera) {
        return;
    }
    const Joystick* stick = Joystick::instance.get();
    const float h = stick ? stick->Horizontal() : 0.0f;
    const float v = stick ? stick->Vertical() : 0.0f;
    glm::vec3 d = camera->forward() * v + camera->right() * h;
    if (glm::dot(d, d) > kZeroSquared) {
        d = glm::normalize(d);
    } else {
        d = glm::vec3(0.0f);
    }
    d.y = 0.0f;
    engine::GameObject& self = gameObject();
    // A centred stick, or a view straight along the vertical, leaves no direction; the current
    // facing stands in, as a zero vector gives no rotation.
    if (glm::dot(d, d) <= kZeroSquared) {
        d = self.forward();
    }
    const glm::quat target = engine::lookRotation(d, {0.0f, 1.0f, 0.0f});
    // Covers nine tenths of the remaining turn per frame: 90 degrees off becomes 9, then 0.9.
    self.setRotation(glm::slerp(self.rotation(), target, 0.9f));
}

} // namespace game
