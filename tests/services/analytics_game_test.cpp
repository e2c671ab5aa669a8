// The events the screens send in the real level scenes, with real frames and taps:
// the fly-over's "currentLevel", the win menu's figures, exactly one lose event per
// showing of the lose menu, and the power-use counters that start again at every
// fly-over.

#include "services_harness.hpp"

#include "game/character/char_health.hpp"
#include "game/screens/you_win_menu.hpp"

namespace {

using servicetest::ServiceTest;

class Events : public ServiceTest {};

TEST_F(Events, TheEndOfTheFlyOverSendsTheCurrentLevel) {
    ASSERT_NO_FATAL_FAILURE(load(4, 14));
    // Loading alone must send nothing, so the one event found after play() can only come from
    // play().
    EXPECT_TRUE(events("currentLevel").empty());
    ASSERT_NO_FATAL_FAILURE(play());
    const auto sent = events("currentLevel");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params, (engine::EventParams{{"CurrentLevel", 14}}));
    EXPECT_EQ(sent[0].result, "Ok");
}

TEST_F(Events, AWinWith45SecondsLeftInLevelSevenSendsLevelAndTime) {
    ASSERT_NO_FATAL_FAILURE(load(3, 7));
    ASSERT_NO_FATAL_FAILURE(play());
    countdown->_Time = 45;
    // The capture spans win() alone, so the line searched for below was logged by this win and not
    // by loading or play().
    engine::log::startCapture();
    win();
    const auto lines = engine::log::stopCapture();
    const auto sent = events("EndOfTheLevel");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params, (engine::EventParams{{"Level: ", 7}, {"Time: ", 45}}));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& l) { return l.text == "EndOfTheLevel: Ok"; }));
}

// One way to lose: byTime picks the emptied countdown over three hits, sent must arrive once, and
// notSent is the other kind's event, which must stay absent.
struct LossEvent {
    bool byTime;
    const char* sent;
    const char* notSent;
};
void PrintTo(const LossEvent& l, std::ostream* os) {
    *os << l.sent;
}

class LossEvents : public ServiceTest, public ::testing::WithParamInterface<LossEvent> {};

TEST_P(LossEvents, TheLoseMenuSendsExactlyOneEventOfItsKind) {
    ASSERT_NO_FATAL_FAILURE(load(3, 5));
    ASSERT_NO_FATAL_FAILURE(play());
    // With 40 s on the clock, a lack of time does not open the menu in the death case; the timed
    // case overwrites it with 0 at once.
    countdown->_Time = 40;
    if (GetParam().byTime) {
        countdown->_Time = 0;
    } else {
        auto* health = character->getComponent<game::CharHealth>();
        for (int hit = 0; hit < 3; ++hit) {
            health->Set_Health("Damage");
        }
    }
    // Stops at the first frame with the menu open; after 120 frames without it the assertion below
    // fails instead of the test hanging.
    for (int i = 0; i < 120 && !hub->LoseMenu->activeSelf(); ++i) {
        frame();
    }
    ASSERT_TRUE(hub->LoseMenu->activeSelf());
    // The menu stays open for 60 more frames, so a send repeated on each frame would leave more
    // than one event.
    frames(60);
    const auto sent = events(GetParam().sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params, (engine::EventParams{{"CurrentLevel: ", 5}}));
    EXPECT_TRUE(events(GetParam().notSent).empty());
}

INSTANTIATE_TEST_SUITE_P(Losses, LossEvents,
                         ::testing::Values(LossEvent{true, "LoseTime", "LoseDie"},
                                           LossEvent{false, "LoseDie", "LoseTime"}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return std::string(c.sent);
                         });

TEST_F(Events, PowerUsesAreCountedFromOneInEveryLevel) {
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    ASSERT_NO_FATAL_FAILURE(play());
    // Four covers the three taps here and the one in the next level.
    game::SecurePrefs::SetInt(game::keys::AddTime, 4);
    engine::GameObject& timeButton = child(hub->InGameCanvas, "Controls/TimeButton");
    for (int i = 0; i < 3; ++i) {
        tap(timeButton);
        // The hint button's use is counted the same way.
        game::AnalyticLogs::countHintPower();
    }
    tap(child(hub->InGameCanvas, "Controls/SwitchCamButton"));
    frames(90);

    // Collects one parameter from each event of a name in stored order, so a comparison checks
    // number, values and sequence together. A missing key adds a failure and puts -1 in the list.
    auto counts = [](const std::string& name, const std::string& key) {
        std::vector<std::int32_t> out;
        for (const auto& e : events(name)) {
            out.push_back(param(e, key));
        }
        return out;
    };
    EXPECT_EQ(counts("PressedTimePower", "TimePowerCount: "), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(counts("PressedHintPower", "HintPowerCount: "), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(counts("PressedBirdButton", "PressedBirdButtonCount: "),
              (std::vector<std::int32_t>{1}));
    EXPECT_EQ(counts("PressedTimePower", "CurrentLevel: "), (std::vector<std::int32_t>{1, 1, 1}));

    // The next level: a new fly-over, the counts start again.
    tap(child(hub->InGameCanvas, "Controls/SwitchCamButton"));
    frames(90);
    win();
    tap(child(hub->YOUWINMenu, "Panel/NextButton"));
    ASSERT_NO_FATAL_FAILURE(play());
    // This is the reference found in level 1, so the button object has to live on across the
    // change of level.
    tap(timeButton);
    game::AnalyticLogs::countHintPower();
    // The first level's events are still stored, so the new count shows up as another 1 after 1,
    // 2, 3.
    EXPECT_EQ(counts("PressedTimePower", "TimePowerCount: "),
              (std::vector<std::int32_t>{1, 2, 3, 1}));
    EXPECT_EQ(counts("PressedHintPower", "HintPowerCount: ").back(), 1);
    // The count in this event is 1, so the 2 at index 1 is the level, which also fixes its place
    // as the second parameter.
    EXPECT_EQ(events("PressedTimePower").back().params[1].second, 2) << "in level 2";
}

} // namespace
