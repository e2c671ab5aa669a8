#include "game/character/camera_controller.hpp"

#include "engine/core/random.hpp"
#include "engine/core/smooth.hpp"
#include "engine/physics/physics.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/character/fixed_touch_field.hpp"
#include "game/level/objects.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// The box round every place the camera can stand `distance` behind `around` and
// `side` to its right, looking at yaw `yaw` and any pitch from `low` to `high`
// (degrees). Looking ahead at pitch p is cos p along the level heading less sin p up,
// so the box spans the least and most of both over the pitches.
void arcBox(const glm::vec3& around, float yaw, float low, float high, float distance, float side,
            glm::vec3& lo, glm::vec3& hi) {
    const glm::quat level = engine::quatFromEuler({0.0f, yaw, 0.0f});
    const glm::vec3 ahead = level * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 right = level * glm::vec3(1.0f, 0.0f, 0.0f);
    float cosLo = std::min(std::cos(glm::radians(low)), std::cos(glm::radians(high)));
    float cosHi = std::max(std::cos(glm::radians(low)), std::cos(glm::radians(high)));
    float sinLo = std::min(std::sin(glm::radians(low)), std::sin(glm::radians(high)));
    float sinHi = std::max(std::sin(glm::radians(low)), std::sin(glm::radians(high)));
    for (float turn = -360.0f; turn <= 360.0f; turn += 90.0f) {
        if (turn >= low && turn <= high) {
            const float c = std::cos(glm::radians(turn));
            const float s = std::sin(glm::radians(turn));
            cosLo = std::min(cosLo, c);
            cosHi = std::max(cosHi, c);
            sinLo = std::min(sinLo, s);
            sinHi = std::max(sinHi, s);
        }
    }
    if (high - low >= 360.0f) {
        cosLo = sinLo = -1.0f;
        cosHi = sinHi = 1.0f;
    }
    const glm::vec3 base = around + right * side;
    lo = hi = base - ahead * (distance * cosLo) + glm::vec3(0.0f, distance * sinLo, 0.0f);
    for (const float c : {cosLo, cosHi}) {
        for (const float s : {sinLo, sinHi}) {
            const glm::vec3 p = base - ahead * (distance * c) + glm::vec3(0.0f, distance * s, 0.0f);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
}

} // namespace

bool pullsCameraIn(const std::string& name) {
    return std::none_of(kIgnoredNames.begin(), kIgnoredNames.end(), [&](std::string_view part) {
        return name.find(part) != std::string::npos;
    });
}

bool CameraController::pullsIn(const std::string& name) {
    for (const NameAnswer& a : nameAnswers_) {
        if (a.known && a.name == name) {
            return a.pulls;
        }
    }
    NameAnswer& slot = nameAnswers_[nextNameAnswer_];
    nextNameAnswer_ = (nextNameAnswer_ + 1) % nameAnswers_.size();
    slot.name = name;
    slot.known = true;
    slot.pulls = pullsCameraIn(name);
    return slot.pulls;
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
            feet_ = c;
        }
    } else if (engine::GameObject* b = hub->_bird.get()) {
        target = b->child(4);
        playerChestPosition = b->child(5);
    }
}

void CameraController::lateUpdate() {
    // The lift over walls is the camera's own: the turning sees the player's pitch.
    if (lift_ != 0.0f) {
        const glm::vec3 e = gameObject().localEulerAngles();
        gameObject().setRotation(engine::quatFromEuler({signedPitch(e.x) - lift_, e.y, 0.0f}));
    }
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
        sinceDrag = 0.0f;
        if (engine::GameObject* t = target.get()) {
            const glm::vec3 around = t->position();
            rotateAround(cam, around, cam.up(), d.x / 0.27f * dt);
            rotateAround(cam, around, cam.right(), -d.y / 0.27f * dt);
        }
    } else {
        sinceDrag += dt;
        FollowBehind();
    }

    const glm::vec3 e = cam.localEulerAngles();
    const float pitch = birdCam ? std::clamp(signedPitch(e.x), -20.0f, 50.0f)
                                : std::clamp(signedPitch(e.x), -3.1f, 25.5f);
    cam.setRotation(engine::quatFromEuler({pitch, e.y, e.z}));
    const glm::vec3 after = cam.localEulerAngles();
    cam.setLocalEulerAngles({after.x, after.y, 0.0f});
}

// While the character runs and the player has not turned the camera for a moment,
// the camera swings round behind the way it runs, so the view looks ahead.
void CameraController::FollowBehind() {
    if (!(followTurnRate > 0.0f) || sinceDrag < kFollowDelay) {
        return;
    }
    engine::GameObject* t = target.get();
    CharState* state = CharState::instance.get();
    if (!t || !state || !state->Moving || !state->isActiveAndEnabled()) {
        return;
    }
    auto* controller = state->gameObject().getComponent<CharController>();
    if (!controller || !controller->isActiveAndEnabled()) {
        return;
    }
    engine::GameObject& cam = gameObject();
    const glm::vec3 f = state->gameObject().forward();
    const glm::vec3 c = cam.forward();
    if (glm::length(glm::vec2(f.x, f.z)) < 1e-4f || glm::length(glm::vec2(c.x, c.z)) < 1e-4f) {
        return;
    }
    const float behind = glm::degrees(std::atan2(c.z * f.x - c.x * f.z, c.x * f.x + c.z * f.z));
    const float dt = engine::time().deltaTime;
    rotateAround(cam, t->position(), glm::vec3(0.0f, 1.0f, 0.0f),
                 behind * std::min(1.0f, followTurnRate * dt));
}

// How far a sphere from `from` gets towards `to` before something that pulls the
// camera in stops it (the whole way when nothing does).
float CameraController::roomTowards(const engine::PhysicsWorld::SphereSweeps* sweeps,
                                    const glm::vec3& from, const glm::vec3& to) {
    const glm::vec3 towards = to - from;
    const float full = glm::length(towards);
    engine::PhysicsWorld* physics = engine::physics();
    if (full < 1e-5f || !physics) {
        return full;
    }
    const glm::vec3 dir = towards / full;
    // A small sphere, not a thin ray, so the near plane never reaches into a wall
    // face or round a corner. Every layer but the character's own; triggers and the
    // things that never pull the camera in are passed through.
    const std::uint32_t mask = wallLayers_;
    // The followed body's own collider (the bird's mover round its chest) is no wall.
    engine::GameObject* chest = playerChestPosition.get();
    const engine::GameObject* skip = chest ? &chest->root() : nullptr;
    for (int tries = 0; tries < 4; ++tries) {
        engine::RaycastHit hit;
        const bool struck = sweeps
                                ? sweeps->sphereCast(from, kCameraRadius, dir, full, hit, skip)
                                : physics->capsuleCast(from, from, kCameraRadius, dir, full, hit,
                                                       {.layerMask = mask, .ignoreObject = skip});
        if (!struck || !hit.gameObject) {
            return full;
        }
        if (pullsIn(hit.gameObject->name())) {
            hitPoint = hit.point;
            hitNormal = hit.normal;
            return std::max(hit.distance, 0.0f);
        }
        skip = hit.gameObject.get();
    }
    return full;
}

bool CameraController::clearFrom(const engine::PhysicsWorld::SphereSweeps* sweeps,
                                 const glm::vec3& from, const glm::vec3& to) {
    return roomTowards(sweeps, from, to) >= glm::length(to - from) - 1e-3f;
}

void CameraController::CameraCollision() {
    engine::GameObject& cam = gameObject();
    engine::GameObject* t = target.get();
    if (!t) {
        return;
    }
    wallLayers_ = engine::kDefaultRaycastLayers;
    if (const int limbs = engine::layers::fromName("Ragdoll"); limbs >= 0) {
        wallLayers_ &= ~(1u << static_cast<unsigned>(limbs));
    }
    engine::GameObject* chest = playerChestPosition.get();
    const float dt = engine::time().deltaTime;
    const glm::vec3 e = cam.localEulerAngles();
    const float pitch = signedPitch(e.x);
    // Where the camera stands at a given lift of its pitch, the sideways offset
    // included: the wall test covers the very place the camera goes to.
    auto placeAt = [&](float lift) {
        const glm::quat turn = engine::quatFromEuler({pitch + lift, e.y, 0.0f});
        const glm::vec3 forward = turn * glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 right = turn * glm::vec3(1.0f, 0.0f, 0.0f);
        return t->position() - forward * distance + right * r;
    };

    // A wall behind the character lifts the camera over it rather than pushing it
    // against the character's back: the lowest lift with a clear view of the chest
    // and of the shins, eased up quickly and down slowly. Clearing the chest alone
    // leaves the camera skimming the wall top, which then hides the feet.
    float wantLift = 0.0f;
    // The wall tests of one placement all lie in one box round the lift's arc, so the
    // physics world looks up what stands there once for all of them.
    std::optional<engine::PhysicsWorld::SphereSweeps> sweeps;
    if (!birdCam && chest && maxLiftPitch > pitch) {
        const glm::vec3 from = chest->position();
        const engine::GameObject* standing = feet_.get();
        // High enough that the test sphere clears any step of the floor.
        const std::optional<glm::vec3> shins =
            standing ? std::optional<glm::vec3>(standing->position() +
                                                glm::vec3(0.0f, kCameraRadius + kShinHeight, 0.0f))
                     : std::nullopt;
        if (engine::PhysicsWorld* physics = engine::physics()) {
            glm::vec3 lo;
            glm::vec3 hi;
            arcBox(t->position(), e.y, pitch, maxLiftPitch + 1e-3f, distance, r, lo, hi);
            for (const glm::vec3& p : {from, shins.value_or(from)}) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            // The sphere, and a margin for rounding, go round it all.
            const glm::vec3 margin(kCameraRadius + 0.1f);
            sweeps.emplace(*physics, lo - margin, hi + margin, wallLayers_);
        }
        const engine::PhysicsWorld::SphereSweeps* area = sweeps ? &*sweeps : nullptr;
        float bestRoom = -1.0f;
        for (float lift = 0.0f; pitch + lift <= maxLiftPitch + 1e-3f; lift += kLiftStep) {
            const glm::vec3 at = placeAt(lift);
            const float full = glm::length(at - from);
            const float room = roomTowards(area, from, at);
            if (room >= full - 1e-3f && (!shins || clearFrom(area, *shins, at))) {
                wantLift = lift;
                break;
            }
            if (room > bestRoom + 0.25f) {
                bestRoom = room;
                wantLift = lift;
            }
        }
    }
    const float rate = wantLift > lift_ ? kLiftUpRate : kLiftDownRate;
    lift_ += (wantLift - lift_) * std::min(1.0f, rate * dt);
    if (lift_ > 0.0f) {
        cam.setRotation(engine::quatFromEuler({pitch + lift_, e.y, 0.0f}));
    }

    const glm::vec3 forward = cam.forward();
    pos = t->position() - forward * distance;
    const glm::vec3 wanted = pos + cam.right() * r;
    if (!chest) {
        cam.setPosition(wanted);
        return;
    }
    const glm::vec3 from = chest->position();
    const float full = glm::length(wanted - from);
    if (full < 1e-5f) {
        cam.setPosition(wanted);
        return;
    }
    const float room = roomTowards(sweeps ? &*sweeps : nullptr, from, wanted);
    // In at once when a wall comes between, back out gently when it has gone.
    if (!(pulledIn >= 0.0f) || room <= pulledIn) {
        pulledIn = room;
    } else {
        pulledIn += (room - pulledIn) * std::min(1.0f, kEaseOutRate * dt);
    }
    pulledIn = std::min(pulledIn, full);
    cam.setPosition(from + (wanted - from) / full * pulledIn);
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
