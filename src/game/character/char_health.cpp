/*
 * Keeps health as the fill of a bar, lowers or raises it in fixed steps, and turns a fatal hit
 * into a ragdoll and a delayed lose menu. GetImages picks the bar in use and keeps its two images;
 * Set_Health needs them, sets health as the new target and starts a repeating call that moves the
 * images towards it. Both animations share whiteBar, the growing step, and each ends by cancelling
 * the calls. CharRagdoll swaps the animated body for its physical limbs.
 */
#include "game/character/char_health.hpp"

#include "engine/anim/animation.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"

namespace game {

engine::Ref<CharHealth> CharHealth::instance;

namespace {

constexpr float kSmallStep = 0.33f;
constexpr float kBigStep = 0.16f;

engine::Image* imageOf(engine::GameObject* bar, std::size_t child) {
    engine::GameObject* c = bar ? bar->child(child) : nullptr;
    return c ? c->getComponent<engine::Image>() : nullptr;
}

bool shown(const engine::Ref<engine::GameObject>& o) {
    return o && o->activeSelf();
}

void playSound(const char* name) {
    if (SoundManager* s = SoundManager::instance.get()) {
        s->Play(name);
    }
}

} // namespace

void CharHealth::awake() {
    if (!instance) {
        instance = this;
    }
}

void CharHealth::start() {
    charControl = gameObject().getComponent<CharController>();
    // The stick's picture shows as opaque white (its alpha of 100 clamps to 1).
    if (Objects* hub = Objects::instance.get()) {
        engine::GameObject* stick = hub->Joystick.get();
        engine::GameObject* a = stick ? stick->child(0) : nullptr;
        engine::GameObject* b = a ? a->child(0) : nullptr;
        engine::GameObject* c = b ? b->child(0) : nullptr;
        if (auto* img = c ? c->getComponent<engine::Image>() : nullptr) {
            img->color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
        }
    }
}

void CharHealth::GetImages(std::string whichOne) {
    engine::Ref<engine::GameObject>* show = nullptr;
    engine::Ref<engine::GameObject>* hide = nullptr;
    if (whichOne == "Small") {
        show = &smallBar;
        hide = &bigBar;
    } else if (whichOne == "Big") {
        show = &bigBar;
        hide = &smallBar;
    } else {
        return;
    }
    if (engine::GameObject* s = show->get()) {
        s->setActive(true);
    }
    if (engine::GameObject* h = hide->get()) {
        h->setActive(false);
    }
    // Looked up again on each switch, because Set_Health and both animations work only through
    // these two images; if either comes back null, Set_Health does nothing.
    healthImage = imageOf(show->get(), 3);
    whiteImage = imageOf(show->get(), 2);
}

// Refills the bar in use and the big bar as well, even while the small one is showing, so a later
// switch to the big bar finds it full.
void CharHealth::Reset_Health() {
    if (healthImage) {
        healthImage->fillAmount = 1.0f;
    }
    if (whiteImage) {
        whiteImage->fillAmount = 1.0f;
    }
    health = 1.0f;
    if (auto* img = imageOf(bigBar.get(), 3)) {
        img->fillAmount = 1.0f;
    }
    if (auto* img = imageOf(bigBar.get(), 2)) {
        img->fillAmount = 1.0f;
    }
}

void CharHealth::tint(const engine::Color& c) {
    costume_R = c;
    engine::GameObject* body = gameObject().child(0);
    if (auto* skin = body ? body->getComponent<engine::Renderer>() : nullptr) {
        skin->material().setColor("Color_A5BA270C", c);
    }
}

// Set_Health turns the body red but does not turn it back; this does, to the black that costume_R
// starts with.
void CharHealth::char_costumColorReset() {
    tint(*engine::parseHtmlColor("#000000"));
}

void CharHealth::Set_Health(std::string state) {
    if (!healthImage || !whiteImage) {
        return;
    }
    if (state == "Damage") {
        // The new target is counted from the fill on screen, not from the old health: a full bar
        // goes to 0.67 on the small bar and to 0.84 on the big one.
        if (shown(smallBar)) {
            health = healthImage->fillAmount - kSmallStep;
        }
        if (shown(bigBar)) {
            health = healthImage->fillAmount - kBigStep;
        }
        healthImage->fillAmount = health;
        tint(*engine::parseHtmlColor("#FF0000"));
        invokeRepeating([this] { WhiteBar_Damage(); }, 0.0, 0.0001);

        // The last hit does not reach zero: three small steps leave 1 - 3 * 0.33 = 0.01 and six
        // big ones 1 - 6 * 0.16 = 0.04. The hits before them leave 0.34 and 0.20, so 0.1 separates
        // the two cases on both bars.
        if (health <= 0.1f) {
            if (auto* ragdoll = gameObject().getComponent<CharRagdoll>()) {
                ragdoll->RagdollActived();
            }
            if (auto* animator = gameObject().getComponent<engine::Animator>()) {
                animator->resetTrigger("ReceivingAnUpperCut");
            }
            if (CharState* st = CharState::instance.get()) {
                st->ReceivingAnUpperCut = false;
            }
            if (charControl) {
                charControl->setEnabled(false);
            }
            Objects* hub = Objects::instance.get();
            if (hub && hub->char_Cam) {
                if (auto* cc = hub->char_Cam->getComponent<CameraController>()) {
                    cc->setEnabled(false);
                }
            }
            if (Timer* t = Timer::instance.get()) {
                t->setEnabled(false);
            }
            startCoroutine(LoseMenuOn());
            if (hub) {
                if (engine::GameObject* stick = hub->Joystick.get()) {
                    stick->setActive(false);
                }
                if (engine::GameObject* canvas = hub->InGameCanvas.get()) {
                    canvas->setActive(false);
                }
            }
        } else if (Objects* hub = Objects::instance.get(); hub && hub->char_Cam) {
            // Only a hit the character survives shakes the camera.
            if (auto* shake = hub->char_Cam->getComponent<CameraShake>()) {
                shake->startPos = hub->char_Cam->localPosition();
                shake->_shake = true;
            }
        }
    } else if (state == "TookHeal") {
        // A heal is a whole step or nothing: from 0.34 the small bar goes to 0.67, but from 1.0
        // the sum is 1.33, and neither the sound nor the refill starts.
        if (shown(smallBar) && healthImage->fillAmount + kSmallStep <= 1.0f) {
            playSound("Heal");
            health = healthImage->fillAmount + kSmallStep;
            invokeRepeating([this] { Heal(); }, 0.0, 0.0001);
        }
        if (shown(bigBar) && healthImage->fillAmount + kBigStep <= 1.0f) {
            playSound("Heal");
            health = healthImage->fillAmount + kBigStep;
            invokeRepeating([this] { Heal(); }, 0.0, 0.0001);
        }
    }
}

// The step grows by 0.0002 a call, so after n calls the bar has dropped 0.0001 * n * (n + 1): a
// lag of 0.33 closes in about 57 calls, slowly at first and then faster.
void CharHealth::WhiteBar_Damage() {
    if (!whiteImage) {
        cancelInvoke();
        return;
    }
    if (whiteImage->fillAmount > health) {
        whiteBar += 0.0002f;
        whiteImage->fillAmount -= whiteBar;
    } else {
        // Either bar animation reaching its target stops both.
        cancelInvoke();
        whiteBar = 0.0f;
    }
}

// Both bars rise by the same growing step, and the white one decides when to stop.
void CharHealth::Heal() {
    if (!whiteImage || !healthImage) {
        cancelInvoke();
        return;
    }
    if (whiteImage->fillAmount < health) {
        whiteBar += 0.0002f;
        healthImage->fillAmount += whiteBar;
        whiteImage->fillAmount += whiteBar;
    } else {
        cancelInvoke();
        whiteBar = 0.0f;
        // The last step can overshoot, so both bars are set to the exact target.
        healthImage->fillAmount = health;
        whiteImage->fillAmount = health;
    }
}

engine::Task CharHealth::LoseMenuOn() {
    co_await engine::seconds(1.0);
    // The hub is fetched after the wait rather than held across it.
    if (Objects* hub = Objects::instance.get()) {
        if (engine::GameObject* menu = hub->LoseMenu.get()) {
            menu->setActive(true);
        }
    }
}

namespace {

// The character's own body: its rigid body, capsule and animation controller.
void body(engine::GameObject& character, bool ragdoll) {
    // The body and its limbs take opposite states: with the ragdoll on, the capsule no longer
    // collides, physics stops moving the root, and the animator stops posing the limbs that
    // physics now drives.
    if (auto* capsule = character.getComponent<engine::CapsuleCollider>()) {
        capsule->setEnabled(!ragdoll);
    }
    if (auto* rb = character.getComponent<engine::Rigidbody>()) {
        rb->setKinematic(ragdoll);
    }
    if (auto* animator = character.getComponent<engine::Animator>()) {
        animator->setEnabled(!ragdoll);
    }
    if (auto* rb = character.getComponent<engine::Rigidbody>()) {
        rb->setContinuous(true);
    }
}

// Pass collider as false for a list whose colliders must keep their enabled state; the rigid
// bodies beside them are switched all the same.
template <class C> void limbs(std::vector<engine::Ref<C>>& list, bool ragdoll, bool collider) {
    for (auto& ref : list) {
        C* c = ref.get();
        if (!c) {
            continue;
        }
        if (collider) {
            c->setEnabled(ragdoll);
        }
        if (auto* rb = c->gameObject().template getComponent<engine::Rigidbody>()) {
            rb->setKinematic(!ragdoll);
        }
    }
}

} // namespace

void CharRagdoll::RagdollActived() {
    body(gameObject(), true);
    limbs(_capsuleColliders, true, true);
    limbs(_sphereColliders, true, false); // their colliders are left as they are
    limbs(_boxColliders, true, true);
}

void CharRagdoll::RagdollDisabled() {
    body(gameObject(), false);
    limbs(_capsuleColliders, false, true);
    limbs(_sphereColliders, false, false);
    limbs(_boxColliders, false, true);
}

} // namespace game
