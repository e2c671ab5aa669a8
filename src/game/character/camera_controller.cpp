#include "game/character/camera_controller.hpp"

#include "engine/physics/physics.hpp"
#include "engine/core/random.hpp"
#include "engine/core/smooth.hpp"
#include "game/character/fixed_touch_field.hpp"
#include "game/level/objects.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace game {

engine::Ref<CameraController> CameraController::instance;

float signedPitch(float eulerX) {
    return eulerX > 180.0f ? eulerX - 360.0f : eulerX;
}

namespace {

// Collectibles, cannon balls, spikes and doors never pull the camera in.
constexpr std::array<std::string_view, 8> kIgnoredNames = {"Hint",  "Time", "Coin", "gulle",
                                                           "diken", "kapi", "Heal", "Key"};

// Turns the object around `point` by `degrees` about `axis` (world space).
void rotateAround(engine::GameObject& o, const glm::vec3& point, const glm::vec3& axis,
                  float degrees) {
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    o.setPosition(point + q * (o.position() - point));
    o.setRotation(q * o.rotation());
}

} // namespace

bool pullsCameraIn(const std::string& name) {
    return std::none_of(kIgnoredNames.begin(), kIgnoredNames.end(), [&](std::string_view part) {
        return name.find(part) != std::string::npos;
    });
}

void CameraController::start() {
    if (!instance) {
        instance = this;
    }
    Objects* hub = Objects::instance.get();
    if (!hub) {
        return;
    }
    if (gameObject().name().find("Player") != std::string::npos) {
        if (engine::GameObject* c = hub->_character.get()) {
            target = c->child(2);
            playerChestPosition = c->child(5);
        }
    } else if (engine::GameObject* b = hub->_bird.get()) {
        target = b->child(4);
        playerChestPosition = b->child(5);
    }
}

void CameraController::lateUpdate() {
    Rotation();
    CameraCollision();
}

void CameraController::Rotation() {
    engine::GameObject& cam = gameObject();
    const glm::vec2 d = camJoy ? camJoy->TouchDist : glm::vec2(0.0f);
    const float dt = engine::time().deltaTime;

    if (birdCam) {
        // One turn in the camera's own frame: pitch and yaw together, no roll.
        cam.setRotation(cam.rotation() *
                        engine::quatFromEuler({-d.y / 0.3f * dt, d.x * 4.0f * dt, 0.0f}));
    } else if (d != glm::vec2(0.0f)) {
        if (engine::GameObject* t = target.get()) {
            const glm::vec3 around = t->position();
            rotateAround(cam, around, cam.up(), d.x / 0.27f * dt);
            rotateAround(cam, around, cam.right(), -d.y / 0.27f * dt);
        }
    }

    const glm::vec3 e = cam.localEulerAngles();
    const float pitch = birdCam ? std::clamp(signedPitch(e.x), -20.0f, 50.0f)
                                : std::clamp(signedPitch(e.x), -3.1f, 25.5f);
    cam.setRotation(engine::quatFromEuler({pitch, e.y, e.z}));
    const glm::vec3 after = cam.localEulerAngles();
    cam.setLocalEulerAngles({after.x, after.y, 0.0f});
}

void CameraController::CameraCollision() {
    engine::GameObject& cam = gameObject();
    engine::GameObject* t = target.get();
    if (!t) {
        return;
    }
    const glm::vec3 forward = cam.forward();
    pos = t->position() - forward * distance;

    engine::GameObject* chest = playerChestPosition.get();
    engine::PhysicsWorld* physics = engine::physics();
    if (chest && physics) {
        const glm::vec3 from = chest->position();
        const glm::vec3 towards = pos - from;
        const float length = glm::length(towards);
        engine::RaycastHit hit;
        // Like the usual ray cast: every layer but "Ignore Raycast" (the character's
        // own body), triggers included, which is why the names are tested.
        if (length > 1e-5f &&
            physics->raycast(from, towards / length, length, hit, engine::kDefaultRaycastLayers,
                             true) &&
            hit.gameObject && pullsCameraIn(hit.gameObject->name())) {
            hitPoint = hit.point;
            hitNormal = hit.normal;
            pos = hit.point + forward * 0.125f + hit.normal * 0.025f;
        }
    }
    cam.setPosition(pos + cam.right() * r);
}

void CameraShake::lateUpdate() {
    if (!_shake) {
        return;
    }
    engine::Random& rng = engine::random();
    const float u = rng.insideUnitSphere().x;
    const float v = rng.insideUnitSphere().y;
    const float w = rng.insideUnitSphere().z;
    const glm::vec3 goal = startPos + glm::vec3(2.0f * u, 4.0f * v, w) * _shake_power;
    const float dt = engine::time().deltaTime;
    gameObject().setLocalPosition(
        engine::smoothDamp(gameObject().localPosition(), goal, _refVector, 0.2f, dt));
    _shake_time -= dt;
    if (_shake_time <= 0.0f) {
        _shake = false;
        _shake_time = 0.5f;
    }
}

} // namespace game
