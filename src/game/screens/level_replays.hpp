#pragma once
// The best attempt of each level on the home screen's level pages: a level button
// whose level has a kept best attempt (won with the most time left) shows its replay
// badge, a round play button in its lower corner; tapping the badge plays that attempt
// under the replay controls and comes back to the home scene at its end or on exit.
// Tapping the rest of the button starts the level as always.
//
// Scene layout: the badge is the child named "BestReplay" of a level button (after
// the lock, child 3), hidden in the scene.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace game {

class ReplayLibrary;

class LevelReplays : public engine::Behaviour {
public:
    // The object whose children are the level pages.
    engine::Ref<engine::GameObject> pages;

    void start() override;

    // Every badge: the pressed one is the interface's current selection.
    void Pressed_BestReplay();

    // Where the best attempts are read: the data folder's replays unless set (nullptr
    // goes back to those).
    static void useLibrary(ReplayLibrary* library);
    static ReplayLibrary& library();

    // The badge of a level's button (nullptr when the pages have none).
    engine::GameObject* badgeOf(std::int32_t level) const;
    // The levels whose badges show.
    std::vector<std::int32_t> shownLevels() const;
};

} // namespace game
