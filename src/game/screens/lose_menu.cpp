/*
 * Runs the screen shown after a lost attempt, with the countdown's remaining seconds deciding
 * whether it was a time-out or a death. That one value picks the button label, the analytics event
 * and the advert reward, so the three tests have to agree. Restart and Menu presses only raise
 * flags on the shared PauseMenu, and LoseMenuExit later puts the level back into play. Every
 * shared object is looked up at the moment of use and skipped when absent.
 */
#include "game/screens/lose_menu.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/analytic_logs.hpp"

namespace game {

engine::Ref<LoseMenu> LoseMenu::instance;

std::string watchAdLabel(std::int32_t secondsLeft) {
    return secondsLeft <= 0 ? "WATCH AD AND EARN +30 SECONDS" : "WATCH AD AND REBORN";
}

// For whole seconds, below 1 is the same test as the label's 0 or less: 0 gives the time offer and
// "Time +30", 1 gives the rebirth offer and "Reborn". Change both limits together.
std::string watchAdReward(std::int32_t secondsLeft) {
    return secondsLeft < 1 ? "Time +30" : "Reborn";
}

namespace {

// Without a Timer the answer is 0, so the loss is then handled as a time-out.
std::int32_t secondsLeft() {
    const Timer* countdown = Timer::instance.get();
    return countdown ? countdown->_Time : 0;
}

} // namespace

void LoseMenu::start() {
    if (!instance) {
        instance = this;
    }
}

void LoseMenu::onEnable() {
    engine::GameObject* button = gameObject().child(5);
    engine::GameObject* holder = button ? button->child(0) : nullptr;
    engine::Text* label = holder ? holder->getComponent<engine::Text>() : nullptr;
    if (label) {
        label->text = watchAdLabel(secondsLeft());
    } else {
        engine::log::warning("LoseMenu on '" + gameObject().name() +
                             "': child 5 has no child 0 with a Text; the advert button's "
                             "label is left as it is");
    }
    // Runs each time the menu is enabled, so one attempt can send more than one event if the menu
    // is hidden and shown again.
    if (secondsLeft() <= 0) {
        const engine::AnalyticsResult sent =
            sendEvent("LoseTime", {{"CurrentLevel: ", storedCurrentLevel()}});
        engine::log::info(std::string("LoseTime: ") + engine::analyticsResultName(sent));
    } else {
        sendEvent("LoseDie", {{"CurrentLevel: ", storedCurrentLevel()}});
    }

    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Stop("Music");
        sounds->Play("Lose");
    }
}

void LoseMenu::Pressed_WatchAds() {
    // A video watched to the end hands "Time" or "Reborn" to GameManager's
    // WatchedAds_Continue; CurrentAd lets the connection retry replay this request.
    if (AdsManager* ads = AdsManager::instance.get()) {
        // The reward and CurrentAd are written before the play call, so both are already in place
        // when it runs. The seconds are read again here, at the press, not remembered from
        // onEnable.
        ads->reward = watchAdReward(secondsLeft());
        ads->CurrentAd = "RewardedVideo";
        ads->PlayRewardedVideo();
    }
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Stop("Lose");
    }
}

void LoseMenu::LoseMenuExit() {
    engine::time().timeScale = 1.0f;
    if (Objects* hub = Objects::instance.get()) {
        if (engine::GameObject* screen = hub->InGameCanvas.get()) {
            screen->setActive(true);
        }
        if (engine::GameObject* cam = hub->char_Cam.get()) {
            if (auto* follow = cam->getComponent<CameraController>()) {
                follow->setEnabled(true);
            }
        }
    }
    // Only the restart flag is lowered; pressed_LoseMenu_To_Menu keeps its value.
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_LoseMenu_To_Restart = false;
    }
}

void LoseMenu::Pressed_RestartButton() {
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_LoseMenu_To_Restart = true;
    }
}

void LoseMenu::Pressed_MenuButton() {
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_LoseMenu_To_Menu = true;
    }
}

void LoseMenu::Pressed_ReplayButton() {
    std::string error;
    // On failure the reason is only logged and this menu stays up.
    if (!ReplayControls::playLastAttempt(ReplayControls::End::BackToMenu, error)) {
        engine::log::info("replay: " + error);
    }
}

} // namespace game
