// The prize wheel on the store scene, spun as a player spins it: the five-second
// turn at any frame rate, the reward from the sector the pointer's 2D trigger
// entered, the ten-minute wait on a clock the test moves, and the extra spin.

#include "store_harness.hpp"

#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "game/audio/sound_manager.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

using engine::DateTime;
using engine::GameObject;
using game::SecurePrefs;
namespace keys = game::keys;

// The wheel's sectors clockwise from the top, and the outcome each index aims at.
const std::array<const char*, 8> kOutcomeSector = {"C5", "T1", "C9", "H1", "H2", "T2", "H3", "T3"};

// Adds the wheel's components and a hand-moved clock to the store fixture. Time runs on two
// separate tracks: frames of length dt drive the turn, while the wait between spins follows clock,
// which stands still until a test moves it. Tests that change dt, the screen or the stored prefs
// do so before openWheel().
class WheelTest : public storetest::StoreTest {
protected:
    // Opens the wheel from the store's top bar, on a clock the test sets.
    void openWheel() {
        // Installed before the scene loads, so its first frame already reads the test's time. The
        // function holds this fixture's address; the base fixture's destructor takes it out again,
        // so no later test calls into a dead object.
        game::setWallClock([this] { return clock; });
        loadStore();
        tap("Spin");
        spin = named("Wheel").getComponent<game::Spin>();
        wait = named("SpinWheel").getComponent<game::SpinTime>();
        handle = named("Pointer").getComponent<game::SpinHandle>();
        ASSERT_TRUE(spin && wait && handle);
        ASSERT_TRUE(named("SpinWheel").activeInHierarchy());
    }
    std::string label() { return named("_time").getComponent<engine::Text>()->text; }
    bool shownNamed(const std::string& n) { return named(n).activeInHierarchy(); }
    // Euler angles wrap at 360, so tests that compare two positions take the difference through
    // std::remainder, which turns 359 into -1.
    float wheelAngle() { return named("Wheel").localEulerAngles().z; }
    // A tick is 100 ns, so one second adds 10,000,000 of them. Negative seconds set the clock
    // back.
    void advanceClock(std::int64_t seconds) { clock.ticks += seconds * DateTime::TicksPerSecond; }

    // Taps the spin button and runs frames until the turn is over; the frames it took.
    int spinToTheEnd() {
        tap("SpinButton");
        int n = 2; // the tap's two frames
        // The cap ends the loop if a turn never finishes. If the press did not start one, the loop
        // is skipped and the result is just the tap's 2.
        while (spin->m_spinning && n < 100000) {
            frame();
            ++n;
        }
        return n;
    }

    // Every outcome index aims at the same target: the next spin lands on it.
    void aimAt(int index) {
        // Read before the loop, which overwrites it along with the others. The draw still happens,
        // but each index now leads to this angle. The original targets are lost, so a test that
        // aims more than once has to put them back first.
        const float target = spin->angles[static_cast<std::size_t>(index)];
        for (float& a : spin->angles) {
            a = target;
        }
    }

    // A fixed start keeps the results independent of the machine's clock.
    DateTime clock{DateTime::UnixEpochTicks + 1'800'000'000LL * DateTime::TicksPerSecond};
    // These three belong to the scene and stay null until openWheel() has found them.
    game::Spin* spin = nullptr;
    game::SpinTime* wait = nullptr;
    game::SpinHandle* handle = nullptr;
};

TEST_F(WheelTest, AFreshInstallOffersASpin) {
    openWheel();
    EXPECT_EQ(label(), "Spin!");
    EXPECT_TRUE(shownNamed("_Star"));
    EXPECT_FALSE(shownNamed("more_Spin"));
    EXPECT_TRUE(onScreen(named("SpinButton")));
    EXPECT_TRUE(onScreen(named("CloseButton")));
    // With nothing stored the count reads as 0, and 0 is what marks a spin as available.
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
}

class WheelFrameRate : public WheelTest, public ::testing::WithParamInterface<double> {};

TEST_P(WheelFrameRate, ATurnLastsFiveSecondsAndEndsInTheWait) {
    dt = GetParam();
    openWheel();
    tap("SpinButton");
    const std::uint64_t pressed = world().time().frameCount; // the lift's frame starts it
    EXPECT_TRUE(spin->m_spinning);
    EXPECT_FALSE(shownNamed("SpinButton"));
    EXPECT_FALSE(shownNamed("CloseButton"));
    while (spin->m_spinning && world().time().frameCount - pressed < 100000) {
        // The spin is used up only when the turn ends, so the count must stay 0 on each frame
        // before that.
        EXPECT_EQ(stored(keys::SpinRewardCount), 0);
        frame();
    }
    const double lasted = static_cast<double>(world().time().frameCount - pressed) * dt;
    // The turn can only end on a frame, so it may miss five seconds by one frame either way: at dt
    // 0.1 that is 49 to 51 frames. The 1e-9 absorbs floating-point rounding.
    EXPECT_GE(lasted, 5.0 - dt - 1e-9);
    EXPECT_LE(lasted, 5.0 + dt + 1e-9);
    EXPECT_EQ(stored(keys::SpinRewardCount), 1);
    EXPECT_TRUE(shownNamed("SpinButton"));
    EXPECT_TRUE(shownNamed("CloseButton"));
    EXPECT_TRUE(shownNamed("more_Spin"));
    EXPECT_FALSE(shownNamed("_Star"));
    frame();
    EXPECT_EQ(label(), "00:10:00");
    // A press while waiting does nothing.
    const float angle = wheelAngle();
    // The button is visible again during the wait, so the refusal has to come from the press
    // itself. Exact equality is right for the angle, since nothing may move the wheel at all.
    tap("SpinButton");
    frames(10);
    EXPECT_FALSE(spin->m_spinning);
    EXPECT_EQ(wheelAngle(), angle);
}

INSTANTIATE_TEST_SUITE_P(Rates, WheelFrameRate,
                         ::testing::Values(1.0 / 60.0, 1.0 / 144.0, 1.0 / 24.0, 0.1),
                         [](const auto& param) {
                             const auto& c = param.param;
                             // Rounded because 1 / (1.0 / 144.0) need not come out as exactly 144;
                             // the names become "60Fps", "144Fps" and so on.
                             return std::to_string(std::lround(1.0 / c)) + "Fps";
                         });

struct Screen {
    int width;
    int height;
};

// gtest finds this through the namespace of Screen and prints "540x960" in a failure message
// instead of the raw bytes.
void PrintTo(const Screen& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class WheelScreens : public WheelTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(WheelScreens, EverySectorPaysWhatItsNameSaysWhenThePointerStopsOnIt) {
    dt = 0.1;
    // Set before the wheel opens, so the interface is laid out for this screen when the pointer
    // and the sectors meet. The prize comes from that contact, which must work in upright and
    // sideways shapes alike.
    eng->input().setScreenSize(GetParam().width, GetParam().height);
    openWheel();
    struct Pay {
        const char* key;
        int amount;
    };
    // The expected prize for each sector name. The keys are the constants themselves because the
    // checks below compare pointers, not text; an equal string written out here might not match.
    const std::map<std::string, Pay> table = {
        {"C5", {keys::Coin, 5}},    {"C9", {keys::Coin, 9}},   {"H1", {keys::Hint, 1}},
        {"H2", {keys::Hint, 2}},    {"H3", {keys::Hint, 3}},   {"T1", {keys::AddTime, 1}},
        {"T2", {keys::AddTime, 2}}, {"T3", {keys::AddTime, 3}}};
    const std::vector<float> angles = spin->angles;
    for (int index = 0; index < 8; ++index) {
        // aimAt() left all eight entries equal in the previous round, so the real targets come
        // back before the next index is picked.
        spin->angles = angles;
        aimAt(index);
        // Prizes pile up in the prefs over the eight spins, so each round compares against the
        // totals before it. The two kinds the sector does not pay must stay unchanged.
        const int coins = stored(keys::Coin), hints = stored(keys::Hint),
                  times = stored(keys::AddTime);
        spinToTheEnd();
        ASSERT_TRUE(handle->reward_Obj) << index;
        const std::string sector = handle->reward_Obj->name();
        EXPECT_EQ(sector, kOutcomeSector[static_cast<std::size_t>(index)]) << index;
        const Pay pay = table.at(sector);
        EXPECT_EQ(stored(keys::Coin) - coins, pay.key == keys::Coin ? pay.amount : 0) << sector;
        EXPECT_EQ(stored(keys::Hint) - hints, pay.key == keys::Hint ? pay.amount : 0) << sector;
        EXPECT_EQ(stored(keys::AddTime) - times, pay.key == keys::AddTime ? pay.amount : 0)
            << sector;
        // The pointer really is on that sector's picture: the wheel rests at the target,
        // short of it by what the last frames left (which the next spin carries on).
        EXPECT_NEAR(std::remainder(wheelAngle() - spin->angles[0], 360.0f), 0.0f, 2.0f) << sector;
        wait->ADS_Spin(); // the next spin at once
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, WheelScreens,
                         ::testing::Values(Screen{540, 960}, Screen{1080, 2400}, Screen{1280, 720}),
                         [](const auto& c) {
                             return std::to_string(c.param.width) + "x" +
                                    std::to_string(c.param.height);
                         });

TEST_F(WheelTest, TwoSpinsWithTheSameIndexTurnThreeWholeTurns) {
    dt = 1.0 / 30.0;
    openWheel();
    aimAt(3);
    spinToTheEnd();
    wait->ADS_Spin();
    float turned = 0.0f;
    // Read before the tap and not updated during it, so the first step in the loop also covers the
    // frames the tap ran.
    float last = wheelAngle();
    tap("SpinButton");
    while (spin->m_spinning) {
        frame();
        // Adding up small steps counts whole turns, which the end angles alone would hide. It
        // works while a frame turns the wheel by less than 180 degrees; 1080 degrees over about
        // 150 frames average 7.2.
        turned += std::remainder(wheelAngle() - last, 360.0f);
        last = wheelAngle();
    }
    EXPECT_NEAR(turned, 1080.0f, 0.5f);
}

TEST_F(WheelTest, SeededDrawsFallInTheThreeBandsAtTheirShares) {
    openWheel();
    // A fixed seed makes the 40000 draws the same on each run, so the test cannot fail by chance
    // now and then.
    engine::random().seed(20240601);
    std::map<float, int> byAngle;
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        spin->Luck();
        // No frame runs between draws. Stopping the started turn and clearing the flag puts the
        // wheel back at rest, so the next Luck() is not taken for a press during a spin.
        spin->stopAllCoroutines();
        spin->m_spinning = false;
        // Counts by the exact float, which works because the drawn target is one of the entries of
        // angles, unchanged, and the eight entries differ.
        ++byAngle[spin->_maxAngle];
    }
    // The bands hold 71/101, 20/101 and 10/101 of the draws, split evenly over 2, 2 and 4 indices;
    // together the eight shares make 1.
    const double shares[8] = {71.0 / 202, 71.0 / 202, 10.0 / 101, 10.0 / 101,
                              10.0 / 404, 10.0 / 404, 10.0 / 404, 10.0 / 404};
    for (std::size_t i = 0; i < 8; ++i) {
        const double p = shares[i];
        const double seen = byAngle[spin->angles[i]] / static_cast<double>(draws);
        // The standard deviation of a share over this many draws. For index 0, p is about 0.3515
        // and sd about 0.0024, so the share seen may differ by about 0.011.
        const double sd = std::sqrt(p * (1 - p) / draws);
        EXPECT_NEAR(seen, p, 4.5 * sd) << "index " << i;
    }
}

TEST_F(WheelTest, TenMinutesAfterASpinTheLabelReachesZeroAndASecondLaterTheWheelIsFree) {
    dt = 0.1;
    openWheel();
    spinToTheEnd();
    frame();
    EXPECT_EQ(label(), "00:10:00");
    advanceClock(1);
    frame();
    EXPECT_EQ(label(), "00:09:59");
    advanceClock(599);
    frame();
    // At exactly 600 seconds the label is at zero but the spin is still used up; only the 601st
    // second frees the wheel.
    EXPECT_EQ(label(), "00:00:00");
    EXPECT_EQ(stored(keys::SpinRewardCount), 1);
    advanceClock(1);
    frames(2);
    EXPECT_EQ(label(), "Spin!");
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
    EXPECT_TRUE(shownNamed("_Star"));
    EXPECT_FALSE(shownNamed("more_Spin"));
    spinToTheEnd();
    EXPECT_EQ(stored(keys::SpinRewardCount), 1) << "free again";
}

// The time of day alone is just five minutes later, which would look like a wait still running.
// The whole day has to count for the spin to be free.
TEST_F(WheelTest, ASpinADayAndFiveMinutesAgoIsFreeAtOnce) {
    SecurePrefs::SetInt(keys::SpinRewardCount, 1);
    DateTime then = clock;
    then.ticks -= (86'400 + 300) * DateTime::TicksPerSecond;
    SecurePrefs::SetString(keys::spinRewardTime, std::to_string(then.toBinary()));
    openWheel();
    frames(2);
    EXPECT_EQ(label(), "Spin!");
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
}

TEST_F(WheelTest, AClockSetBackShowsMoreThanTenMinutesAndCountsDownFromThere) {
    dt = 0.1;
    openWheel();
    spinToTheEnd();
    advanceClock(-3600);
    frame();
    // The time set back is added to the wait: 600 + 3600 = 4200 seconds, or 01:10:00.
    EXPECT_EQ(label(), "01:10:00");
    advanceClock(1);
    frame();
    EXPECT_EQ(label(), "01:09:59");
    advanceClock(-2 * 86'400); // days count too
    frame();
    // 4199 seconds were left, and two days add 172800, which makes 176999. The hours run on past
    // 24 instead of dropping the days.
    EXPECT_EQ(label(), "49:09:59");
    EXPECT_EQ(stored(keys::SpinRewardCount), 1);
}

TEST_F(WheelTest, AWatchedExtraSpinOffersASpinAtOnceAndItsSpinStartsANewWait) {
    dt = 0.1;
    openWheel();
    spinToTheEnd();
    advanceClock(120);
    frame();
    EXPECT_EQ(label(), "00:08:00");
    wait->ADS_Spin(); // the advert controller, after a watched "Spin +1" video
    EXPECT_EQ(label(), "Spin!");
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
    EXPECT_FALSE(shownNamed("more_Spin"));
    EXPECT_TRUE(shownNamed("_Star"));
    // The last spin is still only two minutes old on the clock, so these frames check that the
    // countdown does not come back and take the extra spin away.
    frames(3);
    EXPECT_EQ(label(), "Spin!");
    spinToTheEnd();
    frame();
    EXPECT_EQ(label(), "00:10:00");
    EXPECT_EQ(stored(keys::SpinRewardCount), 1);
}

TEST_F(WheelTest, TheMoreSpinButtonsWatchedVideoOffersASpinAtOnce) {
    dt = 0.1;
    openWheel();
    ASSERT_TRUE(rewardedReady());
    // The clock stands still from here on, so the spin offered at the end can only come from the
    // video and not from a wait that ran out.
    spinToTheEnd();
    frame();
    ASSERT_TRUE(onScreen(named("more_Spin")));
    tap("more_Spin");
    ASSERT_NE(engine::adverts().showing(), nullptr);
    ASSERT_TRUE(watchToTheEnd());
    frame();
    EXPECT_EQ(label(), "Spin!");
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
    EXPECT_FALSE(shownNamed("more_Spin"));
    EXPECT_TRUE(shownNamed("_Star"));
}

TEST_F(WheelTest, AStoredTimeThatDoesNotReadBackCountsAsLongAgo) {
    // A count of 1 starts the wheel in its waiting state; the unreadable time must then free it,
    // not lock it for good.
    SecurePrefs::SetInt(keys::SpinRewardCount, 1);
    SecurePrefs::SetString(keys::spinRewardTime, "not a time");
    openWheel();
    frames(2);
    EXPECT_EQ(label(), "Spin!");
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
}

TEST_F(WheelTest, TheStoredTimeIsTheSerializedLocalMomentOfTheSpinsEnd) {
    dt = 0.1;
    openWheel();
    spinToTheEnd();
    const auto binary = std::stoll(storedText(keys::spinRewardTime));
    EXPECT_LT(binary, 0);
    // The mask keeps the low 62 bits, which hold the ticks; the kind of time sits in the two bits
    // above and makes the number negative for a local time. The clock has not moved since the
    // spin, so the match is exact.
    EXPECT_EQ(binary & 0x3FFFFFFFFFFFFFFFLL, clock.ticks);
}

TEST_F(WheelTest, ClosingThePanelStopsTheCountdownAndOpeningItAgainPicksItUp) {
    dt = 0.1;
    openWheel();
    spinToTheEnd();
    tap("CloseButton");
    EXPECT_FALSE(named("SpinWheel").activeSelf());
    advanceClock(300);
    frames(3);
    EXPECT_EQ(label(), "00:10:00") << "nothing counts while it is closed";
    tap("Spin");
    frame();
    // The remaining time is worked out from the stored moment, 600 - 300 seconds, so the time
    // spent closed counts even though no label was updated.
    EXPECT_EQ(label(), "00:05:00");
}

TEST_F(WheelTest, AWheelWithTooFewTargetsSaysSoAndUsesNothingUp) {
    openWheel();
    spin->angles.clear(); // no draw has anywhere to aim
    // Captures only around the tap, so the warning found must come from this press and not from
    // loading the scene.
    engine::log::startCapture();
    tap("SpinButton");
    const auto lines = engine::log::stopCapture();
    const bool warned = std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.text.find("Spin on 'Wheel': angles has no entry") != std::string::npos;
    });
    EXPECT_TRUE(warned);
    EXPECT_FALSE(spin->m_spinning);
    EXPECT_EQ(stored(keys::SpinRewardCount), 0);
    EXPECT_TRUE(shownNamed("SpinButton"));
    EXPECT_TRUE(shownNamed("CloseButton"));
}

TEST_F(WheelTest, ASpinPlaysTheSpinSound) {
    openWheel();
    game::SoundManager* sounds = game::SoundManager::Instance();
    ASSERT_NE(sounds, nullptr);
    tap("SpinButton");
    // Stays false when no sound has this name or it has no source, so a missing entry fails the
    // test as well as a silent one.
    bool playing = false;
    for (const auto& s : sounds->sounds) {
        if (s && s->name == "DoSpin" && s->source) {
            playing = s->source->isPlaying();
        }
    }
    EXPECT_TRUE(playing);
}

} // namespace
