#include "game/character/char_dash.hpp"

#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_controller.hpp"
#include "game/level/objects.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace game {

namespace {

// How far below the character the ground probe looks.
constexpr float kGroundProbeLength = 1.0f;
// The refill step grows by this much every call.
constexpr float kRefillGrowth = 0.00001f;
// A repeating call with a period below one frame runs once per frame.
constexpr double kEveryFrame = 0.0001;

// The dash cooldown ring: child 0 of child 3 of child 5 of the in-game screen.
engine::Image* cooldownRing() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* screen = hub ? hub->InGameCanvas.get() : nullptr;
    engine::GameObject* buttons = screen ? screen->child(5) : nullptr;
    engine::GameObject* dash = buttons ? buttons->child(3) : nullptr;
    engine::GameObject* ring = dash ? dash->child(0) : nullptr;
    return ring ? ring->getComponent<engine::Image>() : nullptr;
}

} // namespace

void CharDash::start() {
    _rigidBody = gameObject().getComponent<engine::Rigidbody>();
    dash_CoolDown_Image = cooldownRing();
}

float CharDash::verticalVelocity() const {
    const engine::Rigidbody* body = _rigidBody.get();
    return body ? body->velocity().y : 0.0f;
}

void CharDash::update() {
    if (!engine::input().getKeyDown(engine::Key::C)) {
        return;
    }
    if (auto* animation = gameObject().getComponent<CharAnimation>()) {
        animation->SetTrigger("Dash");
    }
    if (engine::Image* ring = dash_CoolDown_Image.get()) {
        ring->fillAmount = 0.0f;
    }
    CoolDown();
    start_Velocity_y = verticalVelocity();
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Play("Dash");
    }
}

void CharDash::fixedUpdate() {
    if (!dashing) {
        return;
    }
    engine::Rigidbody* body = _rigidBody.get();
    if (!body) {
        return;
    }
    engine::GameObject& self = gameObject();
    if (const engine::PhysicsWorld* physics = engine::PhysicsWorld::of(world())) {
        engine::RaycastHit hit;
        // The character's own layer ("Ignore Raycast") is left out, as by default.
        if (physics->raycast(self.position(), {0.0f, -1.0f, 0.0f}, kGroundProbeLength, hit,
                             {.layerMask = engine::kDefaultRaycastLayers}) &&
            hit.gameObject && hit.gameObject->compareTag("Ground")) {
            normalVec = hit.normal;
        }
    }
    const glm::vec3 f = self.forward();
    perpendecularDir = f - normalVec * glm::dot(normalVec, f);
    const float h = world().time().fixedDeltaTime;
    velocity_ = {perpendecularDir.x * dash_Speed * h, start_Velocity_y,
                 perpendecularDir.z * dash_Speed * h};
    body->setVelocity(velocity_);
}

void CharDash::showEffect(bool shown) {
    if (engine::GameObject* effect = gameObject().child(4)) {
        effect->setActive(shown);
    }
}

void CharDash::Started_Dash() {
    showEffect(true);
    dashing = true;
    start_Velocity_y = verticalVelocity();
}

void CharDash::OpenController() {
    dashing = false;
    showEffect(false);
    if (engine::Rigidbody* body = _rigidBody.get()) {
        body->setVelocity({0.0f, body->velocity().y, 0.0f});
    }
    if (auto* controller = gameObject().getComponent<CharController>()) {
        controller->setEnabled(true);
    }
}

void CharDash::CoolDown() {
    // A refill already under way starts over: one refill at a time.
    cancelInvoke();
    coolDown_Amont_F = 0.0f;
    invokeRepeating([this] { Cooldown_Amount(); }, 0.0, kEveryFrame);
}

void CharDash::Cooldown_Amount() {
    engine::Image* ring = dash_CoolDown_Image.get();
    if (ring && ring->fillAmount < 1.0f) {
        coolDown_Amont_F += kRefillGrowth;
        // A fill never goes past full.
        ring->fillAmount = std::min(ring->fillAmount + coolDown_Amont_F, 1.0f);
    } else {
        cancelInvoke();
        coolDown_Amont_F = 0.0f;
    }
}

} // namespace game
