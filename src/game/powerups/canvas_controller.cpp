#include "game/powerups/canvas_controller.hpp"

#include "engine/ui.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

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
    const bool none = text->text == "0";
    text->gameObject().setActive(!none);
    if (engine::GameObject* b = badgeObject.get()) {
        if (auto* image = b->getComponent<engine::Image>()) {
            image->sprite = none ? more : orange;
        }
    }
}

} // namespace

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

} // namespace game
