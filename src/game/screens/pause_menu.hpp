#pragma once
// The pause menu of a level scene, and the six "pressed" flags that record which
// menu's Restart or Menu button waits for the confirmation dialog (AreUSureMenu).
//
// Pausing stops game time (time scale 0) and switches off the character's
// controller, the character camera's follow and the countdown, which counts real
// time and so has to be stopped by hand. Continue brings all of it back and shows
// the controls of the view that is on: the touch stick in the character's view, the
// bird-view controls while the bird is out.
//
// The buttons do the showing and hiding of the screens themselves (scene data): the
// pause button also shows the pause panel, Continue hides it, Restart and Menu hide
// their menu and show the dialog.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace engine {
class Button;
}

namespace game {

class CameraController;
class Timer;

class PauseMenu : public engine::Behaviour {
public:
    // Filled on the first frame when empty.
    static engine::Ref<PauseMenu> _instance;

    // A Restart or Menu button was pressed and waits for the dialog's answer.
    bool pressed_PauseMenu_To_Restart = false;
    bool pressed_PauseMenu_To_Menu = false;
    bool pressed_LoseMenu_To_Restart = false;
    bool pressed_LoseMenu_To_Menu = false;
    bool pressed_WinMenu_To_Restart = false;
    bool pressed_WinMenu_To_Menu = false;
    // The pause button is accepted: set on the first frame, cleared while paused.
    bool canPuase = false;
    // Switched off while paused; set in the scene.
    engine::Ref<CameraController> _camController;
    engine::Ref<Timer> _timeR;

    void start() override;

    // Pauses the level (once: a second press while paused does nothing).
    void Pressed_PauseButton();
    // Continue: resumes, then shows the stick or the bird-view controls.
    void Pressed_PauseMenuExit();
    // Resumes without touching the stick and clears both pause-menu flags.
    void PauseMenu_Exit();
    void Press_MainMenuButton();
    void Press_Restartbutton();
    // The dialog's No: all six flags cleared.
    void Off_All_PressButton();
};

// Desktop and focus shortcuts for the pause button: Escape presses the pause button
// while it is on screen and, while the game is paused, the Continue button; losing
// the window's input focus presses the pause button. Pressing goes through the
// buttons themselves, so the panel shows and hides exactly as for a tap.
class PauseShortcut : public engine::Behaviour {
public:
    engine::Ref<engine::Button> pauseButton;
    engine::Ref<engine::Button> continueButton;

    void update() override;

private:
    bool focusWasLost_ = false;
};

} // namespace game
