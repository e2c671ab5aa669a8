// The lose menu in the first real level scene: after a time-out its advert button
// offers 30 more seconds, one second after a death a new life; each showing plays
// the lose sound, and No to one of its questions shows it again.

#include "menu_harness.hpp"
#include "support/case_name.hpp"

#include "game/screens/lose_menu.hpp"

namespace {

using menutest::MenuTest;

// Plays an attempt of level 1 up to a running countdown, then loses it in one of two ways: by
// emptying the countdown or by three hits on the character. Frames are stepped until the lose menu
// shows, and the tests read its advert label, sounds and the flags behind the confirmation dialog.
// The label depends on the seconds left in the countdown, so the way an attempt was lost decides
// which offer is expected.
class LoseMenuTest : public MenuTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        ASSERT_NO_FATAL_FAILURE(play());
        frames(10);
    }

    engine::GameObject& menuButton(const std::string& name) { return child(hub->LoseMenu, name); }
    std::string adLabel() {
        return menuButton("WatchAdButton").child(0)->getComponent<engine::Text>()->text;
    }

    // Runs frames until the lose menu shows; the number of frames, or -1.
    int framesUntilLost(int limit) {
        // Steps a frame before looking, so a menu that is already open gives 1, never 0, and
        // callers can test for a result above 0.
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (hub->LoseMenu->activeSelf()) {
                return n;
            }
        }
        return -1;
    }

    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void timeOut() {
        countdown->_Time = 0;
        ASSERT_GT(framesUntilLost(40), 0) << "no lose menu after the time-out";
    }
    void die() {
        auto* health = character->getComponent<game::CharHealth>();
        ASSERT_NE(health, nullptr);
        // No frame runs between the hits or after them, so a count of frames started next begins
        // at the moment of death.
        for (int hit = 0; hit < 3; ++hit) {
            health->Set_Health("Damage");
        }
        ASSERT_FALSE(controller->enabled()) << "the character did not die";
    }
};

TEST_F(LoseMenuTest, ATimeOutOffersThirtyMoreSeconds) {
    ASSERT_TRUE(sound("Music").isPlaying());
    ASSERT_NO_FATAL_FAILURE(timeOut());
    EXPECT_TRUE(onScreen(menuButton("WatchAdButton")));
    EXPECT_EQ(adLabel(), "WATCH AD AND EARN +30 SECONDS");
    EXPECT_FALSE(sound("Music").isPlaying());
    EXPECT_TRUE(sound("Lose").isPlaying());
    EXPECT_EQ(world().time().timeScale, 1.0f) << "showing the lose menu does not pause";
}

TEST_F(LoseMenuTest, OneSecondAfterADeathItOffersANewLife) {
    ASSERT_NO_FATAL_FAILURE(die());
    const int frames = framesUntilLost(120);
    // At 60 frames per second one second is 60 frames; the range allows one frame less and two
    // more.
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 62);
    EXPECT_TRUE(onScreen(menuButton("WatchAdButton")));
    EXPECT_EQ(adLabel(), "WATCH AD AND REBORN");
    EXPECT_TRUE(sound("Lose").isPlaying());
}

struct Offer {
    std::int32_t secondsLeft;
    const char* label;
    const char* reward;
};

void PrintTo(const Offer& o, std::ostream* os) {
    *os << o.secondsLeft << " s left";
}

class OfferTest : public LoseMenuTest, public ::testing::WithParamInterface<Offer> {};

TEST_P(OfferTest, TheAdvertButtonFollowsTheCountdown) {
    const Offer o = GetParam();
    // With the countdown off, the value set below stays as it is while the frame runs, and 0 or -2
    // cannot set off a time-out of its own.
    countdown->setEnabled(false);
    countdown->_Time = o.secondsLeft;
    hub->LoseMenu->setActive(true);
    frame();
    EXPECT_EQ(adLabel(), o.label);
    EXPECT_EQ(game::watchAdLabel(o.secondsLeft), o.label);
    EXPECT_EQ(game::watchAdReward(o.secondsLeft), o.reward);
}

// The offer changes between 0 and 1: zero and below sell time, from 1 up a new life.
INSTANTIATE_TEST_SUITE_P(Countdown, OfferTest,
                         ::testing::Values(Offer{0, "WATCH AD AND EARN +30 SECONDS", "Time +30"},
                                           Offer{-2, "WATCH AD AND EARN +30 SECONDS", "Time +30"},
                                           Offer{1, "WATCH AD AND REBORN", "Reborn"},
                                           Offer{75, "WATCH AD AND REBORN", "Reborn"}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // minus of -2 can't go in as it is.
                             return "SecondsLeft" + testsupport::numberName(c.secondsLeft);
                         });

TEST_F(LoseMenuTest, TheAdvertButtonStopsTheLoseSound) {
    ASSERT_NO_FATAL_FAILURE(timeOut());
    ASSERT_TRUE(sound("Lose").isPlaying());
    tap(menuButton("WatchAdButton"));
    EXPECT_FALSE(sound("Lose").isPlaying());
}

TEST_F(LoseMenuTest, NoToARestartQuestionShowsTheMenuAgainAndReplaysTheSound) {
    ASSERT_NO_FATAL_FAILURE(timeOut());
    tap(menuButton("RestartButton"));
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    EXPECT_TRUE(onScreen(dialogButton("No")));
    EXPECT_TRUE(pause->pressed_LoseMenu_To_Restart);
    // Half a second of play puts the sound past 0.4 s, so a position below 0.1 s after No proves
    // that it started again rather than played on.
    frames(30);
    ASSERT_GT(sound("Lose").time(), 0.4f);

    tap(dialogButton("No"));
    EXPECT_FALSE(hub->AreUSureMenu->activeSelf());
    EXPECT_TRUE(onScreen(menuButton("WatchAdButton")));
    EXPECT_FALSE(pause->pressed_LoseMenu_To_Restart);
    EXPECT_TRUE(sound("Lose").isPlaying());
    EXPECT_LT(sound("Lose").time(), 0.1f);
    EXPECT_EQ(adLabel(), "WATCH AD AND EARN +30 SECONDS");
}

TEST_F(LoseMenuTest, NoToAMenuQuestionShowsTheMenuAgain) {
    ASSERT_NO_FATAL_FAILURE(die());
    ASSERT_GT(framesUntilLost(120), 0);
    tap(menuButton("MenuButton"));
    EXPECT_TRUE(pause->pressed_LoseMenu_To_Menu);
    tap(dialogButton("No"));
    EXPECT_FALSE(pause->pressed_LoseMenu_To_Menu);
    EXPECT_TRUE(onScreen(menuButton("WatchAdButton")));
    // The death left time on the countdown, so the menu comes back with the same offer of a new
    // life.
    EXPECT_EQ(adLabel(), "WATCH AD AND REBORN");
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 3);
}

} // namespace
