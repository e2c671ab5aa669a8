/*
 * Sorts what the character runs into and passes the result on to the stored totals, GameManager's
 * counters, the screens and the character's other components. Trigger entries go by tag to one
 * handler, so untagging a spent pickup is what keeps it from matching again. Keys_Stuff compares
 * keys with currentLevelKeys, which is why CheckKeys runs before it at the end door. Both ways of
 * finishing a level stop the stick, camera, body, controller and countdown. A manager or component
 * that is not there is skipped.
 */
#include "game/character/char_collision.hpp"

#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_dash.hpp"
#include "game/character/char_health.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <cmath>
#include <string>

namespace game {

namespace {

void playSound(const char* name) {
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Play(name);
    }
}

// A spent pickup: its look (child 0) gives way to its taken effect (child 1).
void swapLook(engine::GameObject& pickup) {
    if (engine::GameObject* look = pickup.child(0)) {
        look->setActive(false);
    }
    if (engine::GameObject* effect = pickup.child(1)) {
        effect->setActive(true);
    }
}

// Reads, adds and writes back; defaultValue is the starting total when nothing is stored under the
// key yet.
void addStored(const char* key, std::int32_t defaultValue, std::int32_t amount) {
    SecurePrefs::SetInt(key, SecurePrefs::GetInt(key, defaultValue) + amount);
}

// The key counter panel: child 10 of the in-game screen.
engine::GameObject* keyPanel() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* screen = hub ? hub->InGameCanvas.get() : nullptr;
    return screen ? screen->child(10) : nullptr;
}

// Falls back to the Timer on the hub's own object when no instance is registered, so the countdown
// can still be stopped.
Timer* countdown() {
    if (Timer* t = Timer::instance.get()) {
        return t;
    }
    Objects* hub = Objects::instance.get();
    return hub ? hub->gameObject().getComponent<Timer>() : nullptr;
}

void releaseStick() {
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }
}

void resetStick() {
    if (ResetAll* reset = ResetAll::instance.get()) {
        reset->Joystick_Reset(1);
    }
}

// The character camera's follow behaviour.
void followCharacterCamera(bool on) {
    Objects* hub = Objects::instance.get();
    engine::GameObject* cam = hub ? hub->char_Cam.get() : nullptr;
    if (auto* follow = cam ? cam->getComponent<CameraController>() : nullptr) {
        follow->setEnabled(on);
    }
}

// The character's own component comes first; the shared instance is only the fallback.
CharHealth* healthOf(engine::GameObject& character) {
    if (auto* h = character.getComponent<CharHealth>()) {
        return h;
    }
    return CharHealth::instance.get();
}

// Matches part of a name, so a numbered copy such as "StartPlaceCollider (1)" counts too. A null
// object matches nothing.
bool nameContains(const engine::GameObject* o, const char* part) {
    return o && o->name().find(part) != std::string::npos;
}

} // namespace

void CharCollision::start() {
    if (Objects* hub = Objects::instance.get()) {
        coinSoundParent = hub->coinSoundsParent;
    }
}

void CharCollision::onTriggerEnter(engine::Collider& other) {
    engine::GameObject& o = other.gameObject();
    if (o.compareTag("Coin")) {
        takeCoin(o);
    } else if (o.compareTag("AddTime")) {
        takeTime(o);
    } else if (o.compareTag("AddHint")) {
        takeHint(o);
    } else if (o.compareTag("Heal")) {
        takeHeal(o);
    } else if (o.compareTag("Key")) {
        takeKey(o);
    } else if (o.compareTag("EndDoor")) {
        // The door is stored first because Keys_Stuff hands it to the fade, and CheckKeys
        // refreshes the count that Keys_Stuff then tests.
        door = &o;
        CheckKeys();
        Keys_Stuff();
    } else if (o.compareTag("EndTrigger")) {
        endTrigger();
    }
}

void CharCollision::onTriggerExit(engine::Collider& other) {
    if (other.gameObject().compareTag("EndDoor")) {
        // Leaving the door hides the hint whether or not Keys_Stuff had shown it.
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            setShown(canvas->FindKeyIMG, false);
        }
    }
}

void CharCollision::onCollisionEnter(const engine::Collision& contact) {
    engine::GameObject* o = contact.gameObject.get();
    if (nameContains(o, "StartPlaceCollider")) {
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            setShown(canvas->ReturnToGameAreaIMG, true);
        }
    }
    // Tested apart from the name above, so an object that matches both gets both reactions.
    if (o && o->compareTag("Obstacle")) {
        obstacleHit();
    }
}

void CharCollision::onCollisionExit(const engine::Collision& contact) {
    if (nameContains(contact.gameObject.get(), "StartPlaceCollider")) {
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            setShown(canvas->ReturnToGameAreaIMG, false);
        }
    }
}

void CharCollision::takeCoin(engine::GameObject& pickup) {
    addStored(keys::Coin, keys::CoinDefault, 10);
    playSound("TakeCoin");
    // From here on a new trigger entry finds no matching tag, so the ten coins are credited once
    // even though the object stays in the scene.
    pickup.setTag("Untagged");
    swapLook(pickup);
    GameManager* manager = GameManager::instance.get();
    if (manager) {
        manager->currentCoin += 10;
    }
    if (CanvasController* canvas = CanvasController::_canvasController.get()) {
        canvas->WriteInLevelCoin();
    }
    // The count is passed after this coin was added, so the tenth coin of an attempt that began at
    // 0 passes 100. Without a manager 0 is passed, which makes CoinSoundReset silence the whole
    // group.
    startCoroutine(PlayCoinSound(manager ? static_cast<float>(manager->currentCoin) : 0.0f));
}

void CharCollision::takeTime(engine::GameObject& pickup) {
    addStored(keys::AddTime, keys::AddTimeDefault, 1);
    if (CanvasController* canvas = CanvasController::_canvasController.get()) {
        canvas->SetTimeNoText();
        canvas->CheckRights();
    }
    playSound("TakeTime");
    pickup.setTag("Untagged");
    swapLook(pickup);
    if (GameManager* manager = GameManager::instance.get()) {
        manager->currentTimePower += 1;
    }
}

void CharCollision::takeHint(engine::GameObject& pickup) {
    addStored(keys::Hint, keys::HintDefault, 1);
    if (CanvasController* canvas = CanvasController::_canvasController.get()) {
        canvas->SetHintNoText();
        canvas->CheckRights();
    }
    playSound("TakeHint");
    pickup.setTag("Untagged");
    swapLook(pickup);
    if (GameManager* manager = GameManager::instance.get()) {
        manager->currentHintPower += 1;
    }
}

void CharCollision::takeHeal(engine::GameObject& pickup) {
    // At full health a heal stays in place for later.
    CharHealth* health = healthOf(gameObject());
    // Returns before the tag and look are touched, so the pickup can still be taken once health
    // has dropped below 1.
    if (!health || health->health >= 1.0f) {
        return;
    }
    health->Set_Health("TookHeal");
    swapLook(pickup);
    pickup.setTag("Untagged");
}

void CharCollision::takeKey(engine::GameObject& key) {
    keys += 1;
    key.setTag("Untagged");
    // On a key, child 0 is the taken effect, unlike the other pickups, where child 0 is the look.
    // Only the renderer is switched off below, because deactivating the whole key would hide this
    // effect as well.
    if (engine::GameObject* effect = key.child(0)) {
        effect->setActive(true);
    }
    if (auto* mesh = key.getComponent<engine::Renderer>()) {
        mesh->setEnabled(false);
    }
    playSound("TakeKey");
    // Runs after keys has gone up, since it both prints the new number and compares it with the
    // level's count.
    Skey_text();
}

// Ends the level at once: no key check and no fade, straight from the in-game screen to the win
// menu.
void CharCollision::endTrigger() {
    releaseStick();
    resetStick();
    followCharacterCamera(false);
    if (auto* body = gameObject().getComponent<engine::Rigidbody>()) {
        // A disabled controller no longer sets the velocity, so without this the body would keep
        // its last running speed.
        body->setVelocity(glm::vec3(0.0f));
    }
    if (auto* controller = gameObject().getComponent<CharController>()) {
        controller->setEnabled(false);
    }
    if (Timer* t = countdown()) {
        t->setEnabled(false);
    }
    if (Objects* hub = Objects::instance.get()) {
        setShown(hub->InGameCanvas, false);
        setShown(hub->YOUWINMenu, true);
    }
}

void CharCollision::obstacleHit() {
    CharState* state = gameObject().getComponent<CharState>();
    if (!state) {
        state = CharState::instance.get();
    }
    // SetTrigger sets this flag below, so further contacts during the reaction cause no damage,
    // sound or new trigger until ResetTrigger clears it.
    if (state && state->ReceivingAnUpperCut) {
        return;
    }
    if (auto* animation = gameObject().getComponent<CharAnimation>()) {
        animation->SetTrigger("ReceivingAnUpperCut");
    }
    if (CharHealth* health = healthOf(gameObject())) {
        health->Set_Health("Damage");
    }
    playSound("Hit");
    // Ends a dash in progress; otherwise CharDash::fixedUpdate would go on setting the dash
    // velocity through the hit.
    if (auto* dash = gameObject().getComponent<CharDash>(); dash && dash->dashing) {
        dash->OpenController();
    }
}

void CharCollision::CheckKeys() {
    const std::int32_t level = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
    // Levels share nine key groups in rotation: level 3 and level 12 both use slot 3, while level
    // 9 leaves remainder 0 and uses slot 9. A negative level gives a negative remainder and keeps
    // the previous count, as does a missing group.
    const std::int32_t r = level % 9;
    Objects* hub = Objects::instance.get();
    if (hub && r >= 0) {
        const int slot = r == 0 ? 9 : r;
        if (engine::GameObject* group = hub->slot_Keys_Small_Parent(slot)->get()) {
            currentLevelKeys = static_cast<std::int32_t>(group->childCount());
        }
    }
    if (currentLevelKeys == 0) {
        if (engine::GameObject* panel = keyPanel()) {
            panel->setActive(false);
        }
    }
}

void CharCollision::Skey_text() {
    engine::GameObject* panel = keyPanel();
    engine::GameObject* label = panel ? panel->child(1) : nullptr;
    if (auto* text = label ? label->getComponent<engine::Text>() : nullptr) {
        text->text = std::to_string(keys) + "/" + std::to_string(currentLevelKeys);
    }
    // Needs an exact match, so currentLevelKeys must already have been counted; while both are 0
    // this holds as well.
    if (keys == currentLevelKeys) {
        if (Objects* hub = Objects::instance.get()) {
            hub->CloseKeyBig();
        }
    }
}

void CharCollision::Keys_Stuff() {
    // A level without keys passes straight away, since 0 equals 0. Otherwise only the hint appears
    // and play goes on.
    if (keys != currentLevelKeys) {
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            setShown(canvas->FindKeyIMG, true);
        }
        return;
    }
    releaseStick();
    if (auto* controller = gameObject().getComponent<CharController>()) {
        controller->setEnabled(false);
    }
    followCharacterCamera(false);
    if (Timer* t = countdown()) {
        t->setEnabled(false);
    }
    if (FadeController* fade = FadeController::instance.get()) {
        setShown(fade->FadeIMG, true);
        fade->FadeState = "In";
        fade->Fade_From_To = "EndLevel";
        // The fade gets its direction, its purpose and the door entered, which onTriggerEnter
        // stored just before.
        fade->EndDoor = door;
    }
    resetStick();
    if (auto* body = gameObject().getComponent<engine::Rigidbody>()) {
        body->setVelocity(glm::vec3(0.0f));
    }
}

engine::Task CharCollision::PlayCoinSound(float currentCoin) {
    if (engine::GameObject* group = coinSoundParent.get()) {
        for (engine::GameObject* child : group->children()) {
            if (!child->activeSelf()) {
                child->setActive(true);
                // One coin wakes one child; when all are already active, this coin adds no sound.
                break;
            }
        }
    }
    // The pause lets the child just woken start before the reset may switch it off. currentCoin is
    // a copy, so coins taken meanwhile do not change which reset this one causes.
    co_await engine::seconds(0.03);
    CoinSoundReset(currentCoin);
}

void CharCollision::CoinSoundReset(float currentCoin) {
    engine::GameObject* group = coinSoundParent.get();
    if (!group) {
        return;
    }
    // At 100 the first nine children go silent but a tenth stays on, so coin 11 wakes child 0
    // again. The run thus restarts without cutting off the sound coin 10 has just started.
    if (std::fmod(currentCoin, 100.0f) == 0.0f) {
        for (std::size_t i = 0; i < 9; ++i) {
            if (engine::GameObject* child = group->child(i); child && child->activeSelf()) {
                child->setActive(false);
            }
        }
    }
    // Coin 28 brings 280, which the test above passes over (280 mod 100 is 80), and here the whole
    // group is cleared, later children included. A count of 0 lands here too.
    if (currentCoin < 0.0f || std::fmod(currentCoin, 280.0f) == 0.0f) {
        for (engine::GameObject* child : group->children()) {
            if (child->activeSelf()) {
                child->setActive(false);
            }
        }
    }
}

} // namespace game
