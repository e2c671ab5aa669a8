/*
 * Keeps the current level's path and lights it one piece per press. GetHints fills
 * currentLevel_Hints a real second after awake, Show_Hint walks it from the front, and ResetHints
 * puts the pieces back. A piece's shared material is the record of whether it is lit, so there is
 * no separate progress counter to keep in step.
 */
#include "game/powerups/hint.hpp"

#include "engine/render/render.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/analytic_logs.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<Hint> Hint::instance;
namespace {

// True says that the request was passed on, not that the advert was watched.
bool askHintAdvert(engine::GameObject* inGameScreen) {
    if (!AdsManager::instance) {
        return false;
    }
    AdsManager::askRewarded("Hint +1", inGameScreen);
    return true;
}

} // namespace

std::function<bool(engine::GameObject*)> Hint::requestAdvert = askHintAdvert;
std::function<void()> Hint::countPress = AnalyticLogs::countHintPower;

void Hint::awake() {
    if (!instance) {
        instance = this;
    }
    startCoroutine(GetHints());
}

engine::Task Hint::GetHints() {
    // Levels map to nine slots, with remainder 0 using slot 9: level 12 gives slot 3, level 18
    // gives slot 9.
    s = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    co_await engine::realSeconds(1.0);
    Objects* hub = Objects::instance.get();
    if (!hub || s < 0) {
        co_return;
    }
    if (const auto* list = hub->slot_Hints(s == 0 ? 9 : s)) {
        currentLevel_Hints = *list;
    }
}

void Hint::Show_Hint() {
    const std::int32_t stored = SecurePrefs::GetInt(keys::Hint, keys::HintDefault);
    if (stored >= 1) {
        changed = false;
        if (countPress) {
            countPress();
        }
        // Finds the first piece not yet lit. When the list is empty or all of it is lit, the loop
        // ends without lowering the stored count.
        for (const engine::Ref<engine::GameObject>& ref : currentLevel_Hints) {
            engine::GameObject* piece = ref.get();
            auto* look = piece ? piece->getComponent<engine::Renderer>() : nullptr;
            // A piece without a look of its own cannot be lit; it is passed over.
            if (!look || !hint_shader || look->sharedMaterial() == hint_shader) {
                continue;
            }
            if (SoundManager* sounds = SoundManager::Instance()) {
                sounds->Play("TakeHint");
            }
            changed = true;
            look->setSharedMaterial(hint_shader);
            if (engine::GameObject* marker = piece->child(0)) {
                marker->setActive(true);
            }
            SecurePrefs::SetInt(keys::Hint, SecurePrefs::GetInt(keys::Hint, keys::HintDefault) - 1);
            if (CanvasController* canvas = CanvasController::_canvasController.get()) {
                canvas->CheckRights();
            }
            // One piece per press; without this the loop would light the rest of the path and
            // spend a hint for each.
            break;
        }
        return;
    }

    CanvasController* canvas = CanvasController::_canvasController.get();
    // The function object is tested first because calling an empty one throws, as with countPress
    // above.
    if (!requestAdvert || !requestAdvert(canvas ? &canvas->gameObject() : nullptr)) {
        return;
    }
    Objects* hub = Objects::instance.get();
    if (engine::GameObject* screen = hub ? hub->InGameCanvas.get() : nullptr) {
        screen->setActive(false);
    }
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }
    if (ResetAll* reset = ResetAll::instance.get()) {
        reset->Joystick_Reset(1);
    }
}

void Hint::ResetHints() {
    for (const engine::Ref<engine::GameObject>& ref : currentLevel_Hints) {
        engine::GameObject* piece = ref.get();
        if (!piece) {
            continue;
        }
        // Replacing the lit material is also what lets Show_Hint choose this piece again.
        if (auto* look = piece->getComponent<engine::Renderer>(); look && normal_Shader) {
            look->setSharedMaterial(normal_Shader);
        }
        if (engine::GameObject* marker = piece->child(0)) {
            marker->setActive(false);
        }
    }
}

void setBirdRim(float value) {
    // One write on the shared material reaches every renderer that uses it; without a Hint or its
    // material nothing happens.
    const Hint* hints = Hint::instance.get();
    if (hints && hints->normal_Shader) {
        hints->normal_Shader->setFloat("BirdRim", value);
    }
}

} // namespace game
