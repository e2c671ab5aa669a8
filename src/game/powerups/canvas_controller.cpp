/*
 * Drives the in-game screen's buttons and counters. Charge counts live in SecurePrefs: the skill
 * buttons spend one there and then refresh the labels from the stored value. Skill state is shared
 * through the SkillManager flags, which each skill button tests before spending. Two jobs run over
 * time: CloseMenuSkill watches _isOpen until the menu is closed, and GhostTime repeats until the
 * gauge is empty and then undoes what Pressed_GhostSkill switched on.
 */
#include "game/powerups/canvas_controller.hpp"

#include "engine/anim/animation.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_dash.hpp"
#include "game/character/char_health.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/skill_manager.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace game {

engine::Ref<CanvasController> CanvasController::_canvasController;

std::string chargeCountText(int count) {
    return count >= 10 ? "9+" : std::to_string(count);
}

void CanvasController::start() {
    if (!_canvasController) {
        _canvasController = this;
    }
    _fadeController = world().findComponent<FadeController>(true);
    SetTimeNoText();
    SetHintNoText();
    CheckRights();
}

void CanvasController::SetTimeNoText() {
    if (engine::Text* label = timeNo_Text.get()) {
        label->text = chargeCountText(SecurePrefs::GetInt(keys::AddTime, keys::AddTimeDefault));
    }
}

void CanvasController::SetHintNoText() {
    if (engine::Text* label = hintNo_Text.get()) {
        label->text = chargeCountText(SecurePrefs::GetInt(keys::Hint, keys::HintDefault));
    }
}

namespace {

// A counter reading "0" is hidden and its badge asks for more; any other count is
// shown on the orange badge.
void badge(const engine::Ref<engine::Text>& label,
           const engine::Ref<engine::GameObject>& badgeObject, const std::string& orange,
           const std::string& more) {
    engine::Text* text = label.get();
    if (!text) {
        return;
    }
    // The choice is read back from the label's text, so the count must have been written before
    // this call. "3" and "9+" both count as having charges.
    const bool none = text->text == "0";
    text->gameObject().setActive(!none);
    if (engine::GameObject* b = badgeObject.get()) {
        if (auto* image = b->getComponent<engine::Image>()) {
            image->sprite = none ? more : orange;
        }
    }
}

} // namespace

// Both labels are rewritten before the badges, because badge() decides by their text. Call it
// after a stored hint or time charge changes.
void CanvasController::CheckRights() {
    SetHintNoText();
    SetTimeNoText();
    badge(hintNo_Text, hint_CountIMG, Orange, More);
    badge(timeNo_Text, time_CountIMG, Orange, More);
}

void CanvasController::WriteInLevelCoin() {
    engine::Text* label = _coinText.get();
    GameManager* manager = GameManager::instance.get();
    if (label && manager) {
        label->text = std::to_string(manager->currentCoin);
    }
}

void CanvasController::SwitchCam() {
    // Flipped first, so the direction below describes the view being asked for: from false it
    // becomes true and the fade is "PlayerToLabyrinth".
    switchCamLevel = !switchCamLevel;
    FadeController* fade = FadeController::instance.get();
    if (!fade) {
        fade = _fadeController.get();
    }
    if (!fade) {
        return;
    }
    if (engine::GameObject* cover = fade->FadeIMG.get()) {
        cover->setActive(true);
    }
    fade->FadeState = "In";
    fade->Fade_From_To = switchCamLevel ? "PlayerToLabyrinth" : "LabyrinthToPlayer";
}

namespace {

// The skills menu closes itself after this much game time.
constexpr float kMenuOpenSeconds = 5.0f;
// The Ghost gauge drains by this share per second of game time (100 s in all).
constexpr float kGhostDrainPerSecond = 0.01f;
// A repeating call with a period below one frame runs once per frame.
constexpr double kEveryFrame = 0.0001;

// The stored charges a skill button shows, by the button's name; nothing for a
// child that is not a skill button.
struct SkillCharge {
    const char* key;
    std::int32_t defaultValue;
};
// The names tested here tie a scene child to its stored key, so a button renamed in the scene is
// passed over by CheckSkill.
std::optional<SkillCharge> chargeOf(const std::string& buttonName) {
    if (buttonName == "GhostSkill") {
        return SkillCharge{keys::GhostPower, keys::GhostPowerDefault};
    }
    if (buttonName == "DoubleDash") {
        return SkillCharge{keys::DoubleDashPower, keys::DoubleDashPowerDefault};
    }
    if (buttonName == "HealthBarBig") {
        return SkillCharge{keys::HealthDouble, keys::HealthDoubleDefault};
    }
    return std::nullopt;
}

// Spends one stored charge when there is one; false without.
bool spendCharge(const char* key, std::int32_t defaultValue) {
    // A zero or negative count is refused without a write, so the stored value is not lowered
    // below zero here.
    const std::int32_t stored = SecurePrefs::GetInt(key, defaultValue);
    if (stored <= 0) {
        return false;
    }
    SecurePrefs::SetInt(key, stored - 1);
    return true;
}

engine::GameObject* character() {
    Objects* hub = Objects::instance.get();
    return hub ? hub->_character.get() : nullptr;
}

} // namespace

void CanvasController::Pressed_SkillsMenu() {
    if (engine::GameObject* parent = SkillsParent.get()) {
        // The target state is taken before _isOpen flips, so touch handling, clip names and the
        // refresh agree. Clip numbers start at 1: index 0 plays "Skill1Open" or "Skill1Close".
        const bool opening = !_isOpen;
        const std::vector<engine::GameObject*> buttons = parent->children();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            engine::GameObject* button = buttons[i];
            if (auto* image = button->getComponent<engine::Image>()) {
                image->raycastTarget = opening;
            }
            if (auto* clips = button->getComponent<engine::ClipPlayer>()) {
                clips->play("Skill" + std::to_string(i + 1) + (opening ? "Open" : "Close"));
            }
        }
        if (opening) {
            CheckSkill();
        }
    }
    // _isOpen must be true before the coroutine starts, since CloseMenuSkill ends as soon as it
    // finds it false.
    _isOpen = !_isOpen;
    if (_isOpen) {
        startCoroutine(CloseMenuSkill());
    }
}

engine::Task CanvasController::CloseMenuSkill() {
    float open = 0.0f;
    while (_isOpen) {
        // Game time is summed frame by frame, so the wait stands still while deltaTime is 0.
        open += world().time().deltaTime;
        if (open > kMenuOpenSeconds) {
            // This press runs with _isOpen true, so it takes the closing branch and starts no
            // further coroutine.
            Pressed_SkillsMenu();
            co_return;
        }
        co_await engine::nextFrame();
    }
}

void CanvasController::CheckSkill() {
    engine::GameObject* parent = SkillsParent.get();
    if (!parent) {
        return;
    }
    for (engine::GameObject* button : parent->children()) {
        const std::optional<SkillCharge> charge = chargeOf(button->name());
        if (!charge) {
            continue;
        }
        const std::int32_t stored = SecurePrefs::GetInt(charge->key, charge->defaultValue);
        engine::GameObject* labelObject = button->child(1);
        if (auto* label = labelObject ? labelObject->getComponent<engine::Text>() : nullptr) {
            label->text = chargeCountText(stored);
        }
        if (auto* image = button->getComponent<engine::Image>()) {
            image->color = engine::Color{1.0f, 1.0f, 1.0f, stored > 0 ? 1.0f : 0.3f};
        }
    }
}

void CanvasController::Pressed_GhostSkill() {
    SkillManager* skills = SkillManager::instance.get();
    // The order of the tests matters: spendCharge writes to storage, so it is reached only when
    // Ghost is off, and a press during a running Ghost costs nothing.
    if (!skills || skills->Ghost || !spendCharge(keys::GhostPower, keys::GhostPowerDefault)) {
        return;
    }
    CheckSkill();
    setWallsPassable(true);
    skills->Ghost = true;
    // GhostTime treats an empty gauge as the end, so the gauge must be filled before the repeating
    // call begins.
    if (engine::Image* gauge = ghostCoolDown.get()) {
        gauge->fillAmount = 1.0f;
    }
    setGhostLook(true);
    invokeRepeating([this] { GhostTime(); }, 0.0, kEveryFrame);
}

// Each step takes 0.01 times the frame's duration: a 0.02 s frame removes 0.0002 from the fill.
// The step that reaches 0 still returns early; the next one clears the flag, restores walls and
// look, and stops the repetition. Without a gauge the first step ends Ghost.
void CanvasController::GhostTime() {
    engine::Image* gauge = ghostCoolDown.get();
    if (gauge && gauge->fillAmount > 0.0f) {
        // A fill never goes below empty.
        gauge->fillAmount =
            std::max(gauge->fillAmount - kGhostDrainPerSecond * world().time().deltaTime, 0.0f);
        return;
    }
    if (SkillManager* skills = SkillManager::instance.get()) {
        skills->Ghost = false;
    }
    setWallsPassable(false);
    setGhostLook(false);
    cancelInvoke();
}

void CanvasController::Pressed_DoubleDash() {
    SkillManager* skills = SkillManager::instance.get();
    if (!skills || skills->doubleDash) {
        return;
    }
    if (!spendCharge(keys::DoubleDashPower, keys::DoubleDashPowerDefault)) {
        return;
    }
    // The flag only arms the skill; Pressed_DashButton reads it to grant the extra dash.
    skills->doubleDash = true;
    CheckSkill();
}

void CanvasController::Pressed_HealthBarBig() {
    SkillManager* skills = SkillManager::instance.get();
    if (!skills || skills->healthBarBig) {
        return;
    }
    if (!spendCharge(keys::HealthDouble, keys::HealthDoubleDefault)) {
        return;
    }
    CheckSkill();
    skills->healthBarBig = true;
    if (CharHealth* health = CharHealth::instance.get()) {
        health->GetImages("Big");
    }
}

void CanvasController::Pressed_DashButton() {
    engine::GameObject* buttons = gameObject().child(5);
    engine::GameObject* dash = buttons ? buttons->child(3) : nullptr;
    engine::GameObject* ringObject = dash ? dash->child(0) : nullptr;
    auto* ring = ringObject ? ringObject->getComponent<engine::Image>() : nullptr;
    // Only a completely full ring passes: a fill of 0.99 is rejected, and so is a missing ring.
    if (!ring || ring->fillAmount != 1.0f) {
        return;
    }
    engine::GameObject* runner = character();
    if (!runner) {
        return;
    }
    if (auto* animation = runner->getComponent<CharAnimation>()) {
        animation->SetTrigger("Dash");
    }
    auto* dasher = runner->getComponent<CharDash>();
    if (dasher) {
        const auto* body = runner->getComponent<engine::Rigidbody>();
        dasher->start_Velocity_y = body ? body->velocity().y : 0.0f;
    }
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Play("Dash");
    }
    SkillManager* skills = SkillManager::instance.get();
    // With double dash on and countDoubleDash at 0, the first press raises it to 1 and returns
    // with the ring full. The second press finds 1, runs the cooldown, empties the ring and sets
    // the count back to 0, so the pair can repeat.
    if (skills && skills->doubleDash && skills->countDoubleDash <= 0) {
        skills->countDoubleDash += 1; // the ring stays full for the second dash
        return;
    }
    if (dasher) {
        dasher->CoolDown();
    }
    ring->fillAmount = 0.0f;
    if (skills && skills->doubleDash) {
        skills->countDoubleDash = 0;
    }
}

} // namespace game
