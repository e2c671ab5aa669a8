#include "game/screens/you_win_menu.hpp"

#include "engine/anim/animation.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/screens/loading_screen.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/services/analytic_logs.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <string>

namespace game {

engine::Ref<YouWinMenu> YouWinMenu::instance;

int sceneAfterLevel(std::int32_t level) {
    if (level == 9) {
        return 4;
    }
    if (level == 18) {
        return 5;
    }
    // After level 27 the game starts over from the build's first scene; so does
    // any other stored level, which no level scene holds.
    return 0;
}

namespace {

void setText(const engine::Ref<engine::Text>& label, std::string text) {
    if (engine::Text* t = label.get()) {
        t->text = std::move(text);
    }
}

// The character back in control, with the character camera following it.
void characterInControl(Objects& hub, bool animation) {
    if (engine::GameObject* character = hub._character.get()) {
        character->setActive(true);
        if (auto* controller = character->getComponent<CharController>()) {
            controller->setEnabled(true);
        }
        if (animation) {
            if (auto* animator = character->getComponentInChildren<engine::Animator>(true)) {
                animator->setEnabled(true);
            }
        }
    }
    if (engine::GameObject* cam = hub.char_Cam.get()) {
        if (auto* follow = cam->getComponent<CameraController>()) {
            follow->setEnabled(true);
        }
    }
}

// Shows the level's loading screen; nullptr when the scene has none.
LoadingScreen* showLoadingScreen(Objects& hub) {
    engine::GameObject* screen = hub.LoadingScreen.get();
    if (!screen) {
        return nullptr;
    }
    screen->setActive(true);
    return screen->getComponent<LoadingScreen>();
}

} // namespace

void YouWinMenu::start() {
    if (!instance) {
        instance = this;
    }
}

void YouWinMenu::onEnable() {
    Timer* countdown = Timer::instance.get();
    const engine::Text* shownTime = countdown ? countdown->timer_Text.get() : nullptr;
    setText(timeText, "TIME " + (shownTime ? shownTime->text : std::string()));
    if (const GameManager* manager = GameManager::instance.get()) {
        setText(hintText, "X" + std::to_string(manager->currentHintPower));
        setText(timePowerText, "X" + std::to_string(manager->currentTimePower));
        setText(coinText, std::to_string(manager->currentCoin));
    }

    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Stop("Music");
        sounds->Play("Win");
    }

    // The finished level was the highest unlocked one: the next one opens.
    const std::int32_t unlocked = SecurePrefs::GetInt(keys::Level, keys::LevelDefault);
    const std::int32_t current = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
    if (unlocked == current) {
        SecurePrefs::SetInt(keys::Level, unlocked + 1);
    }

    const engine::AnalyticsResult sent = sendEvent(
        "EndOfTheLevel", {{"Level: ", current}, {"Time: ", countdown ? countdown->_Time : 0}});
    engine::log::info(std::string("EndOfTheLevel: ") + engine::analyticsResultName(sent));
}

void YouWinMenu::Press_NextLevelButton() {
    const std::int32_t n = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
    Objects* hub = Objects::instance.get();

    if (n % 9 != 0) {
        // The next level is in this scene.
        SecurePrefs::SetInt(keys::CurrentLevel, n + 1);
        if (hub) {
            if (LoadingScreen* loading = showLoadingScreen(*hub)) {
                loading->startFake = true;
            }
        }
        if (GameManager* manager = GameManager::instance.get()) {
            manager->Levels_Off();
        }
        if (hub) {
            characterInControl(*hub, false);
            setShown(hub->InGameCanvas, true);
            hub->Reset_Level();
        }
        if (Timer* countdown = Timer::instance.get()) {
            // Replaced by the level's own length when the skill shop closes.
            countdown->_Time = 300;
        }
        // The interstitial that the end of the fake progress asks for.
        SecurePrefs::SetInt(keys::InGameShowAds, 1);
    } else {
        // The last level of this scene: the next scene loads. The loading screen
        // picks its background from the level just finished.
        LoadingScreen* loading = hub ? showLoadingScreen(*hub) : nullptr;
        if (loading) {
            startCoroutine(loading->loadLevel(sceneAfterLevel(n)));
        } else {
            // A scene without a loading screen still moves on.
            engine::scenes().loadSceneAsync(sceneAfterLevel(n));
        }
        SecurePrefs::SetInt(keys::CurrentLevel, n + 1);
    }
    hideMenu();
}

void YouWinMenu::WinMenuExit() {
    engine::time().timeScale = 1.0f;
    if (Objects* hub = Objects::instance.get()) {
        setShown(hub->InGameCanvas, true);
        characterInControl(*hub, true);
    }
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_WinMenu_To_Restart = false;
    }
    hideMenu();
}

void YouWinMenu::Pressed_RestartButton() {
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_WinMenu_To_Restart = true;
    }
}

void YouWinMenu::Pressed_MenuButton() {
    if (PauseMenu* flags = PauseMenu::_instance.get()) {
        flags->pressed_WinMenu_To_Menu = true;
    }
}

void YouWinMenu::Pressed_ReplayButton() {
    std::string error;
    if (!ReplayControls::playLastAttempt(ReplayControls::End::BackToMenu, error)) {
        engine::log::info("replay: " + error);
    }
}

void YouWinMenu::hideMenu() {
    // The behaviour sits on a child of the menu's root.
    engine::GameObject* root = gameObject().parent();
    (root ? *root : gameObject()).setActive(false);
}

} // namespace game
