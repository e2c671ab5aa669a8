#pragma once
// The menus' REPLAY over real frames: the attempt recorded as the game records it
// (into a library in a temporary folder), played through the platform's event queue
// (a finger closes the skill shop, a thumb runs the stick), and the replay's frames
// driven by the engine's own frame.

#include "menu_harness.hpp"

#include "engine/scene/scene_file.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/state/replay.hpp"
#include "support/end_trigger.hpp"
#include "support/kept_replays.hpp"
#include "support/steer.hpp"

#include <gtest/gtest.h>

#include "engine/replay.hpp"
#include "engine/services/analytics.hpp"
#include "engine/ui/ui.hpp"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace replaytest {

using game::ReplayControls;
using game::ReplayPlayer;

class ReplayMenus : public menutest::MenuTest {
protected:
    // While a replay plays, the engine's own frame (the replay's frame source gives
    // each recorded duration).
    void step() { eng.frame(); }
    void tapLive(const engine::GameObject& element) {
        testsupport::tap(eng.input(), element, [this] { step(); });
    }
    // Frames until the replay has handed the world back; false when it never does.
    bool playToTheEnd(int limit = 20000) {
        for (int i = 0; i < limit && ReplayPlayer::shared().playing(); ++i) {
            step();
        }
        step(); // the controls see the end
        return !ReplayPlayer::shared().playing();
    }
    engine::GameObject& control(const std::string& name) {
        ReplayControls* controls = ReplayControls::instance.get();
        if (!controls) {
            throw std::runtime_error("no replay controls");
        }
        engine::GameObject* found = controls->gameObject().find("ReplayStrip/" + name);
        if (!found) {
            throw std::runtime_error("no '" + name + "' on the replay controls");
        }
        return *found;
    }
    float progress() { return control("ReplayProgress").getComponent<engine::Slider>()->value; }

    // What the attempt left in the stored settings and analytics.
    struct Stored {
        int coin, level, currentLevel, hint;
        std::size_t events;
        bool operator==(const Stored&) const = default;
    };
    Stored stored() {
        return {menutest::MenuTest::stored(game::keys::Coin, 0), storedLevel(),
                storedCurrentLevel(), menutest::MenuTest::stored(game::keys::Hint, 0),
                eng.analytics().storedEvents(std::nullopt).size()};
    }

    // The attempt ran out of time: its lose menu is open.
    void loseLevel2() {
        startAttempt(2);
        ASSERT_TRUE(testsupport::framesUntil([this] { frame(); },
                                             [this] { return hub->LoseMenu->activeSelf(); },
                                             60 * 80) < 60 * 80)
            << "the countdown never ran out";
        frame();
    }

    testsupport::KeptReplays kept_{eng, "replay-menus"};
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
        return testsupport::activeEndTrigger(hub->gameObject());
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

} // namespace replaytest
