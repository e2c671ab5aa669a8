#pragma once
// The win menu of a level scene. It sits on a child of the menu's root object;
// hiding the win menu hides that root.
//
// Each time it is shown it fills in the attempt's figures, plays the win sound and
// unlocks the next level when the finished one was the highest unlocked. Next moves
// on: inside the scene through the loading screen's short fake progress and a new
// level reset, after the ninth level of a scene through a scene load.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace engine {
class Text;
}

namespace game {

// The build index loaded after finishing the last level of a scene: 4 after level
// 9, 5 after level 18, and the build's first scene (0) after level 27.
int sceneAfterLevel(std::int32_t level);

class YouWinMenu : public engine::Behaviour {
public:
    // Filled on the first frame when empty.
    static engine::Ref<YouWinMenu> instance;

    engine::Ref<engine::Text> timeText;
    engine::Ref<engine::Text> hintText;
    engine::Ref<engine::Text> timePowerText;
    engine::Ref<engine::Text> coinText;

    void start() override;
    // The menu is shown: figures, sounds, unlock.
    void onEnable() override;

    // Next: the next level, in this scene or the next one.
    void Press_NextLevelButton();
    // The dialog's Yes to a restart asked here: back into play.
    void WinMenuExit();
    void Pressed_RestartButton();
    void Pressed_MenuButton();
    // REPLAY: plays the attempt just made; its end is this menu again.
    void Pressed_ReplayButton();

private:
    void hideMenu();
};

} // namespace game
