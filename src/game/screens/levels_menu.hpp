#pragma once
// The home screen's level pages. LevelsMenu sits above the level buttons (the
// advert controller finds it from the pressed button). Every child of a page is a level button
// named by its level number ("1" ... "27"); a button's child 3 is its lock overlay.
//
// LevelButton, on the object whose children are the pages, shows the locks of the
// levels above the highest unlocked one on its first frame. LevelsMenu takes the
// presses: an unlocked level of 1 to 3 starts at once; from level 4 on the press asks
// for the short interstitial advert first. Starting a level stores it as the current
// level and loads its level scene behind the home scene's loading screen.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <optional>

namespace game {

// The level scene that holds a level: 3 for 1-9, 4 for 10-18, 5 for 19-27.
std::optional<int> buildIndexOfLevel(std::int32_t level);

class LevelsMenu : public engine::Behaviour {
public:
    // The home scene's loading screen (carries LoadingScreen).
    engine::Ref<engine::GameObject> _loadScreen;
    // Highest unlocked level: stored "Level", read on the first frame.
    std::int32_t saved_Level = 3;
    // The level button pressed last and its level.
    engine::Ref<engine::GameObject> selectedObj;
    std::int32_t selectedObj_Level = 0;

    void start() override;

    // Every level button: the pressed one is the interface's current selection.
    void Pressed_LevelButton();
    // Stores the selected level and loads its scene behind the loading screen (also
    // the advert controller's call once the level's interstitial has ended).
    void Go_Level();

private:
    // Where the advert controller is asked for the "5s" interstitial before a level
    // of 4 and above.
    void askLevelInterstitial(engine::GameObject& button);
};

class LevelButton : public engine::Behaviour {
public:
    std::int32_t saved_Level = 3;

    void start() override;
};

} // namespace game
