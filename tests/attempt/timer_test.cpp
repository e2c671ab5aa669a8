// The countdown on real frames: one tick per real second from the shop's close,
// the label, its colour, the time-out and extra-time charges.

#include "attempt_harness.hpp"

#include "game/level/timer.hpp"

namespace attempttest {
namespace {

using game::SecurePrefs;

struct LabelCase {
    int seconds;
    const char* text;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.seconds << " s as " << c.text;
}

class CountdownLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CountdownLabel, ShowsMinutesAndSecondsWithTwoDigits) {
    EXPECT_EQ(game::countdownText(GetParam().seconds), GetParam().text);
}

// The values sit at the edges of the format: 299 is 4 x 60 + 59, 9 needs padding in both halves,
// and 619 is 10 x 60 + 19, where the minutes reach two digits by themselves.
INSTANTIATE_TEST_SUITE_P(Seconds, CountdownLabel,
                         ::testing::Values(LabelCase{299, "04:59"}, LabelCase{60, "01:00"},
                                           LabelCase{9, "00:09"}, LabelCase{0, "00:00"},
                                           LabelCase{619, "10:19"}, LabelCase{3599, "59:59"}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Seconds" + std::to_string(c.seconds);
                         });

class Countdown : public AttemptTest {
protected:
    // Flies over and closes the shop: the countdown runs from the level's length.
    void startPlay(int level = 1) {
        load(level);
        flyOver();
        closeShop();
    }
    engine::Text& label() { return *timer().timer_Text; }
};

TEST_F(Countdown, ShopCloseStartsItAndTheFirstTickShows0459) {
    startPlay(1);
    EXPECT_TRUE(timer().enabled());
    EXPECT_EQ(timer()._Time, 300);
    EXPECT_EQ(label().color, engine::Color::white());
    // At 60 frames a second the tick is due around frame 60. Checking after 58 and again after 60
    // allows for a frame's difference in when the wait began and still ties the tick to one
    // second.
    frames(58);
    EXPECT_EQ(timer()._Time, 300);
    frames(2);
    EXPECT_EQ(timer()._Time, 299);
    EXPECT_EQ(label().text, "04:59");
    frames(60);
    EXPECT_EQ(label().text, "04:58");
}

TEST_F(Countdown, TurnsRedForTheLast30Seconds) {
    startPlay(1);
    // Writing _Time skips ahead to the edge. The tick already waiting goes on and takes one off
    // the value it then finds.
    timer()._Time = 32;
    frame();
    EXPECT_EQ(label().color, engine::Color::white());
    framesUntil([&] { return timer()._Time == 31; });
    // The colour is read one frame after the tick, so that the label has been updated with the new
    // value. White at 31 and red at 30 fix the limit as 30 inclusive.
    frame();
    EXPECT_EQ(label().color, engine::Color::white()) << "31 seconds left";
    framesUntil([&] { return timer()._Time == 30; });
    frame();
    EXPECT_EQ(label().color, engine::Color::red()) << "30 seconds left";
    EXPECT_EQ(label().text, "00:30");
}

TEST_F(Countdown, ExtraTimeAt25SecondsGives55AndTurnsTheLabelWhite) {
    startPlay(1);
    SecurePrefs::SetInt(game::keys::AddTime, 1);
    timer()._Time = 25;
    frame();
    ASSERT_EQ(label().color, engine::Color::red());
    // One charge is worth 30 seconds: 25 + 30 = 55, which is back above the red limit, and the
    // stored count goes from 1 to 0.
    timer().AddTime();
    EXPECT_EQ(timer()._Time, 55);
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::AddTime, 0), 0);
    frame();
    EXPECT_EQ(label().color, engine::Color::white());
}

TEST_F(Countdown, ExtraTimeAt9m50sShows1019AfterTheNextTick) {
    startPlay(1);
    SecurePrefs::SetInt(game::keys::AddTime, 2);
    timer()._Time = 590;
    timer().AddTime();
    EXPECT_EQ(timer()._Time, 620);
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::AddTime, 0), 1);
    // 590 + 30 = 620, and the label is compared only once the next tick has made that 619.
    framesUntil([&] { return timer()._Time == 619; });
    EXPECT_EQ(label().text, "10:19");
}

TEST_F(Countdown, ExtraTimeWithoutAChargeLeavesTheTimeAlone) {
    startPlay(1);
    timer()._Time = 100;
    timer().AddTime();
    EXPECT_EQ(timer()._Time, 100);
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::AddTime, 0), 0);
}

TEST_F(Countdown, TimeOutShowsTheLoseMenuOnce03SecondsLater) {
    startPlay(1);
    timer()._Time = 2;
    // Two ticks need about 120 frames, so 400 is just a bound on the wait. The assertion that
    // follows catches a timer that never stopped.
    framesUntil([&] { return !timer().enabled(); }, 400);
    ASSERT_FALSE(timer().enabled());
    EXPECT_EQ(timer()._Time, 0);
    EXPECT_EQ(label().text, "00:00");
    EXPECT_FALSE(inGame().activeSelf());
    EXPECT_FALSE(character().getComponent<game::CharController>()->enabled());
    EXPECT_TRUE(timer().changedColor);

    engine::GameObject& lose = *hub().LoseMenu;
    const double outAt = world().time().time;
    // 0.3 seconds are 18 frames, and half a frame of tolerance admits only the frame nearest to
    // that moment.
    const int n = framesUntil([&] { return lose.activeSelf(); }, 100);
    EXPECT_NEAR(world().time().time - outAt, 0.3, 0.5 * kFrame + 1e-9) << n << " frames";

    // Once: hidden again, it stays hidden.
    lose.setActive(false);
    frames(120);
    EXPECT_FALSE(lose.activeSelf());
}

TEST_F(Countdown, KeepsCountingWhileTheGameIsPaused) {
    startPlay(1);
    // Game time stands still from here on, so the two ticks can only come from real time. The 121
    // frames below are two seconds and one frame to spare.
    world().time().timeScale = 0.0f;
    const int before = timer()._Time;
    frames(121);
    EXPECT_EQ(timer()._Time, before - 2);
}

TEST_F(Countdown, SwitchedOffNoNewTickStartsButAWaitingOneCompletes) {
    startPlay(1);
    frames(30); // a tick is half way through its second
    timer().setEnabled(false);
    // 30 + 40 = 70 frames, which is past the 60 that the waiting tick needs. The 200 after that
    // would have room for three more ticks.
    frames(40);
    EXPECT_EQ(timer()._Time, 299) << "the waiting tick completes";
    frames(200);
    EXPECT_EQ(timer()._Time, 299) << "no new tick";
}

TEST_F(Countdown, ShopCloseSetsTheLevelsOwnTimeOverAnEarlierValue) {
    load(2);
    flyOver();
    timer()._Time = 300; // the win menu's Next sets 300 before the show
    closeShop();
    EXPECT_EQ(timer()._Time, levelSeconds(2));
}

} // namespace
} // namespace attempttest
