// REPLAY on the win and lose menus over real frames: an attempt played through the
// platform's event queue (a finger closes the skill shop, a thumb runs the stick),
// then the menu's REPLAY tapped by name. The replay plays under its controls, the
// player's own taps reach only them, and the end is the same menu again with the
// stored settings as the attempt left them.

#include "menu_harness.hpp"

#include "engine/scene/scene_file.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/state/replay.hpp"
#include "support/steer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using game::ReplayControls;
using game::ReplayPlayer;

class ReplayMenus : public menutest::MenuTest {
protected:
    // The attempt starts as a player starts it: the fly-over to the skill shop, and a
    // tap on its Close button.
    void startAttempt(int level) {
        load(3, level);
        ASSERT_TRUE(testsupport::framesUntil(
                        [this] { frame(); },
                        [this] { return hub->InGameSkillMenu->activeInHierarchy(); }, 900) < 900)
            << "the fly-over never opened the skill shop";
        frames(5);
        tap(child(hub->InGameSkillMenu, "Shop/CloseButton"));
        ASSERT_FALSE(hub->InGameSkillMenu->activeInHierarchy()) << "the shop did not close";
    }

    // The end trigger of the level on show.
    engine::GameObject* endTrigger() {
        std::function<engine::GameObject*(engine::GameObject&)> find =
            [&](engine::GameObject& o) -> engine::GameObject* {
            if (o.tag() == "EndTrigger" && o.activeInHierarchy()) {
                return &o;
            }
            for (engine::GameObject* c : o.children()) {
                if (engine::GameObject* f = find(*c)) {
                    return f;
                }
            }
            return nullptr;
        };
        return find(hub->gameObject());
    }

    // Level 2's way out, from the start (S) two tiles up, two left and two down into
    // the end trigger (E):  #.#.#  /  #E#S#.
    std::vector<glm::vec3> wayOutOfLevel2() {
        const glm::vec3 start = character->position();
        const glm::vec3 end = endTrigger()->position();
        const float up = -std::abs(end.x - start.x); // rows up run towards -z
        return {{start.x, start.y, start.z + up},
                {end.x, start.y, start.z + up},
                {end.x, start.y, end.z}};
    }

    void winLevel2() {
        startAttempt(2);
        ASSERT_NE(endTrigger(), nullptr);
        testsupport::Thumb thumb(eng.input());
        ASSERT_TRUE(thumb.run(
            wayOutOfLevel2(), [this] { frame(); }, [this] { return hub->YOUWINMenu->activeSelf(); },
            60 * 60))
            << "the character never reached the end trigger; it stands at "
            << character->position().x << ", " << character->position().z;
    }
};

TEST_F(ReplayMenus, Level2CanBeWonThroughTheStick) {
    winLevel2();
}

} // namespace
