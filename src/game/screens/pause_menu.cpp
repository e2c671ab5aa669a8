/*
 * Freezes and resumes a level, and lets Escape or a lost window focus work the same buttons a tap
 * would. Pressed_PauseButton and PauseMenu_Exit are a pair: what the first switches off, the
 * second or its caller Pressed_PauseMenuExit brings back. canPuase is the gate between them,
 * closed by the pause and opened again by the exit. PauseShortcut reads that gate to decide which
 * button an event should press.
 */
#include "game/screens/pause_menu.hpp"

#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/scenehelpers/shown.hpp"

namespace game {

engine::Ref<PauseMenu> PauseMenu::_instance;

namespace {

// An unset or vanished reference is skipped, so a scene without one of these behaviours can still
// pause.
template <class T> void setOn(const engine::Ref<T>& behaviour, bool on) {
    if (T* b = behaviour.get()) {
        b->setEnabled(on);
    }
}

// The CharController on the level's character.
CharController* characterController(const Objects& hub) {
    engine::GameObject* character = hub._character.get();
    return character ? character->getComponent<CharController>() : nullptr;
}

} // namespace

void PauseMenu::start() {
    if (!_instance) {
        _instance = this;
    }
    canPuase = true;
}

void PauseMenu::Pressed_PauseButton() {
    if (!canPuase) {
        return;
    }
    // Closed before anything else changes, so a second press returns at the check above and cannot
    // repeat the steps below.
    canPuase = false;
    engine::time().timeScale = 0.0f;

    Objects* hub = Objects::instance.get();
    if (hub) {
        setShown(hub->Joystick, false);
    }
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }
    if (hub) {
        // Both sets of controls are hidden whichever view is on; Pressed_PauseMenuExit works out
        // again which one to show.
        setShown(hub->birdController, false);
        if (CharController* controller = characterController(*hub)) {
            controller->setEnabled(false);
        }
    }
    setOn(_camController, false);
    setOn(_timeR, false);
}

void PauseMenu::Pressed_PauseMenuExit() {
    // Resuming comes first, so time runs again even when there is no Objects hub and the method
    // returns early.
    PauseMenu_Exit();
    Objects* hub = Objects::instance.get();
    if (!hub) {
        return;
    }
    // The bird is out only while the view from above is on.
    const engine::GameObject* bird = hub->_bird.get();
    // activeInHierarchy also counts the parents: a bird that is active itself under an inactive
    // parent is not out, and the stick is shown. With no bird at all the stick is shown too.
    const bool birdView = bird && bird->activeInHierarchy();
    setShown(hub->Joystick, !birdView);
    setShown(hub->birdController, birdView);
}

void PauseMenu::PauseMenu_Exit() {
    engine::time().timeScale = 1.0f;
    if (Objects* hub = Objects::instance.get()) {
        if (CharController* controller = characterController(*hub)) {
            controller->setEnabled(true);
        }
    }
    setOn(_camController, true);
    setOn(_timeR, true);
    // The lose and win flags are left alone here; Off_All_PressButton clears those as well.
    pressed_PauseMenu_To_Restart = false;
    pressed_PauseMenu_To_Menu = false;
    canPuase = true;
}

void PauseMenu::Press_MainMenuButton() {
    pressed_PauseMenu_To_Menu = true;
}

void PauseMenu::Press_Restartbutton() {
    pressed_PauseMenu_To_Restart = true;
}

void PauseMenu::Off_All_PressButton() {
    pressed_PauseMenu_To_Restart = false;
    pressed_PauseMenu_To_Menu = false;
    pressed_LoseMenu_To_Restart = false;
    pressed_LoseMenu_To_Menu = false;
    pressed_WinMenu_To_Restart = false;
    pressed_WinMenu_To_Menu = false;
}

// ---------------------------------------------------------------------------

namespace {

// A button the player could tap now: on screen and taking presses.
engine::Button* tappable(const engine::Ref<engine::Button>& ref) {
    engine::Button* b = ref.get();
    return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}

} // namespace

void PauseShortcut::update() {
    const bool focusLost = engine::Window::focusLost();
    // True only on the frame the focus goes: for focusLost of false, true, true it gives false,
    // true, false.
    const bool lostNow = focusLost && !focusWasLost_;
    // Must stay above the early return, or a quiet frame would leave the old state behind and a
    // later loss of focus could be missed.
    focusWasLost_ = focusLost;
    const bool escape = engine::input().getKeyDown(engine::Key::Escape);
    if (!escape && !lostNow) {
        return;
    }
    const PauseMenu* menu = PauseMenu::_instance.get();
    // While paused canPuase is false, so a pause button still on screen is passed over and Escape
    // reaches the Continue button below.
    if (engine::Button* pause = tappable(pauseButton); pause && menu && menu->canPuase) {
        pause->click();
        return;
    }
    // Escape again while paused: Continue. Losing the focus never resumes.
    if (escape) {
        if (engine::Button* resume = tappable(continueButton)) {
            resume->click();
        }
    }
}

} // namespace game
