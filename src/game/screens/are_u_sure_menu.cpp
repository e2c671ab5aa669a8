/*
 * Turns the answer to a confirmation dialog into an action, steered by the flags on the pause
 * menu's shared instance. Yes restarts the level through ResetAll or leaves for the menu scene; No
 * brings the asking menu back and then clears the flags. The flags are tested in a fixed order and
 * the first match decides, so a stale flag can hide a newer request. Without the pause menu's
 * instance neither answer does anything.
 */
#include "game/screens/are_u_sure_menu.hpp"

#include "engine/engine.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/screens/loading_screen.hpp"
#include "game/screens/lose_menu.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/screens/you_win_menu.hpp"

namespace game {

engine::Ref<AreUSureMenu> AreUSureMenu::instance;

namespace {

// Shows the level's loading screen; nullptr when the scene has none.
LoadingScreen* showLoadingScreen() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* screen = hub ? hub->LoadingScreen.get() : nullptr;
    if (!screen) {
        return nullptr;
    }
    // Activated before its component is handed out, so the callers start their progress or load on
    // a screen that is already switched on.
    screen->setActive(true);
    return screen->getComponent<LoadingScreen>();
}

// The loading screen's short fake progress; its end lets the fly-over begin.
void startFakeLoading() {
    if (LoadingScreen* loading = showLoadingScreen()) {
        loading->startFake = true;
    }
}

void restartLevel() {
    if (ResetAll* reset = ResetAll::instance.get()) {
        reset->ResetLevel();
    }
}

// Prefers the registered instance and otherwise searches the hub's LoseMenu object; nullptr when
// neither gives one, and the restart then goes on without closing it.
LoseMenu* loseMenu() {
    if (LoseMenu* m = LoseMenu::instance.get()) {
        return m;
    }
    Objects* hub = Objects::instance.get();
    engine::GameObject* root = hub ? hub->LoseMenu.get() : nullptr;
    return root ? root->getComponentInChildren<LoseMenu>(true) : nullptr;
}

YouWinMenu* winMenu() {
    if (YouWinMenu* m = YouWinMenu::instance.get()) {
        return m;
    }
    Objects* hub = Objects::instance.get();
    engine::GameObject* root = hub ? hub->YOUWINMenu.get() : nullptr;
    return root ? root->getComponentInChildren<YouWinMenu>(true) : nullptr;
}

} // namespace

void AreUSureMenu::start() {
    if (!instance) {
        instance = this;
    }
}

void AreUSureMenu::AreUSure_YesButton() {
    PauseMenu* flags = PauseMenu::_instance.get();
    if (!flags) {
        return;
    }
    if (flags->pressed_PauseMenu_To_Restart) {
        flags->Pressed_PauseMenuExit();
        startFakeLoading();
        restartLevel();
    } else if (flags->pressed_PauseMenu_To_Menu || flags->pressed_LoseMenu_To_Menu ||
               flags->pressed_WinMenu_To_Menu) {
        // Game time returns to normal speed first, so that a slowed or stopped clock does not
        // carry on through the load.
        engine::time().timeScale = 1.0f;
        if (LoadingScreen* loading = showLoadingScreen()) {
            startCoroutine(loading->loadLevel(kMenuScene));
        } else {
            // A scene without a loading screen still gets to the menu, only without the progress
            // display.
            engine::scenes().loadSceneAsync(kMenuScene);
        }
    } else if (flags->pressed_LoseMenu_To_Restart) {
        startFakeLoading();
        if (LoseMenu* lose = loseMenu()) {
            lose->LoseMenuExit();
        }
        restartLevel();
    } else if (flags->pressed_WinMenu_To_Restart) {
        startFakeLoading();
        if (YouWinMenu* win = winMenu()) {
            win->WinMenuExit();
        }
        restartLevel();
        // The behaviour sits on a child of the dialog's root.
        engine::GameObject* root = gameObject().parent();
        (root ? *root : gameObject()).setActive(false);
    }
}

void AreUSureMenu::AreUSure_NoButton() {
    PauseMenu* flags = PauseMenu::_instance.get();
    if (!flags) {
        return;
    }
    Objects* hub = Objects::instance.get();
    if (flags->pressed_PauseMenu_To_Menu || flags->pressed_PauseMenu_To_Restart) {
        if (CanvasController* screen = CanvasController::_canvasController.get()) {
            setShown(screen->PauseMenu, true);
        }
    } else if (flags->pressed_LoseMenu_To_Restart || flags->pressed_LoseMenu_To_Menu) {
        if (hub) {
            setShown(hub->LoseMenu, true);
        }
    } else if (flags->pressed_WinMenu_To_Restart || flags->pressed_WinMenu_To_Menu) {
        if (hub) {
            setShown(hub->YOUWINMenu, true);
        }
    }
    // Runs even when the menu to show was missing. A pressed_PauseMenu_To_Restart left set would
    // win over a later request from the lose menu.
    flags->Off_All_PressButton();
}

} // namespace game
