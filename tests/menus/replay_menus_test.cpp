// REPLAY on the win and lose menus over real frames: an attempt played through the
// platform's event queue, then the menu's REPLAY tapped by name. The replay plays under
// its controls, the player's own taps reach only them, and the end is the same menu
// again with the stored settings and analytics as the attempt left them.

#include "replay_harness.hpp"

namespace {

using game::ReplayControls;
using game::ReplayPlayer;
using replaytest::ReplayMenus;

// Both menus: REPLAY shows the attempt under the controls, the player's taps on the
// game's own buttons do nothing to it, and its end is the same menu with the stored
// settings and analytics as the attempt left them.
struct MenuCase {
    const char* name;
    bool won;
};

class ReplayFromTheMenu : public ReplayMenus, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ReplayFromTheMenu, ShowsTheAttemptAndEndsOnTheSameMenu) {
    const bool won = GetParam().won;
    if (won) {
        winLevel2();
    } else {
        loseLevel2();
    }
    if (HasFatalFailure()) {
        return;
    }
    engine::GameObject* menu = won ? hub->YOUWINMenu.get() : hub->LoseMenu.get();
    ASSERT_TRUE(menu->activeInHierarchy());
    ASSERT_NE(game::AttemptRecorder::shared().lastAttempt(), nullptr);
    const Stored before = stored();
    const std::string recorded = game::AttemptRecorder::shared().lastAttempt()->note("line");

    engine::GameObject* replay = menu->find(won ? "Panel/ReplayButton" : "ReplayButton");
    ASSERT_NE(replay, nullptr);
    tap(*replay);
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    ASSERT_NE(ReplayControls::instance.get(), nullptr);

    // Under way: the level plays again from its start, the controls on top of it,
    // until the attempt's own run begins (the game's pause button is there).
    const auto gamePause = []() -> engine::GameObject* {
        game::Objects* now = game::Objects::instance.get();
        return now ? now->InGameCanvas->find("PauseButton") : nullptr;
    };
    for (int i = 0; i < 1500 && !(gamePause() && onScreen(*gamePause())); ++i) {
        step();
    }
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    hub = game::Objects::instance.get();
    ASSERT_NE(gamePause(), nullptr);
    ASSERT_TRUE(onScreen(*gamePause()));
    EXPECT_FALSE(hub->YOUWINMenu->activeInHierarchy());
    EXPECT_FALSE(hub->LoseMenu->activeInHierarchy());
    EXPECT_TRUE(onScreen(control("ReplayPause")));
    EXPECT_TRUE(onScreen(control("ReplayExit")));
    EXPECT_EQ(control("ReplayLabel").getComponent<engine::Text>()->text, "REPLAY");
    const float early = progress();
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 1.0f);

    // The player taps the game's own pause button: the replay is not the player's game.
    tapLive(*gamePause());
    EXPECT_FALSE(game::CanvasController::_canvasController->PauseMenu->activeInHierarchy());
    EXPECT_EQ(engine::time().timeScale, 1.0f);
    for (int i = 0; i < 20; ++i) {
        step();
    }
    EXPECT_GT(progress(), early);

    ASSERT_TRUE(playToTheEnd());
    EXPECT_TRUE(ReplayPlayer::shared().finished());
    EXPECT_EQ(ReplayPlayer::shared().divergence(), "");
    EXPECT_EQ(ReplayPlayer::shared().resultLine(), recorded);
    hub = game::Objects::instance.get();
    menu = won ? hub->YOUWINMenu.get() : hub->LoseMenu.get();
    EXPECT_TRUE(menu->activeInHierarchy()) << "the replay's end is not the menu";
    EXPECT_EQ(ReplayControls::instance.get(), nullptr);
    step();
    EXPECT_EQ(world().findObject("ReplayControls"), nullptr);
    EXPECT_EQ(stored(), before);

    // The menu works as before: its REPLAY again.
    replay = menu->find(won ? "Panel/ReplayButton" : "ReplayButton");
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(onScreen(*replay));
}

INSTANTIATE_TEST_SUITE_P(Menus, ReplayFromTheMenu,
                         ::testing::Values(MenuCase{"Win", true}, MenuCase{"Lose", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// After a replay the menu is the attempt's own again: a restart from it is recorded, and
// REPLAY then shows that newer attempt to its end (not the one replayed before).
TEST_F(ReplayMenus, ARestartAfterAReplayIsTheAttemptTheNextReplayShows) {
    loseLevel2();
    if (HasFatalFailure()) {
        return;
    }
    const auto first = game::AttemptRecorder::shared().lastAttempt();
    tap(*hub->LoseMenu->find("ReplayButton"));
    ASSERT_TRUE(playToTheEnd());
    hub = game::Objects::instance.get();
    ASSERT_TRUE(hub->LoseMenu->activeInHierarchy());

    tap(*hub->LoseMenu->find("RestartButton"));
    tap(*hub->AreUSureMenu->find("Dialog/YesButton"));
    ASSERT_LT(testsupport::framesUntil([this] { frame(); },
                                       [this] { return hub->InGameSkillMenu->activeInHierarchy(); },
                                       2000),
              2000);
    frames(5);
    tap(child(hub->InGameSkillMenu, "Shop/CloseButton"));
    ASSERT_LT(testsupport::framesUntil([this] { frame(); },
                                       [this] { return hub->LoseMenu->activeSelf(); }, 60 * 80),
              60 * 80);
    frames(3);
    const auto second = game::AttemptRecorder::shared().lastAttempt();
    ASSERT_NE(second, first) << "the attempt after a replay was not recorded";

    tap(*hub->LoseMenu->find("ReplayButton"));
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    EXPECT_EQ(ReplayPlayer::shared().frameCount(), second->frames.size());
    // The recording holds the replayed attempt and the restart's: the show starts at
    // the restarted attempt, with the progress bar measuring it alone.
    const std::uint64_t from = ReplayPlayer::shared().attemptStartFrame();
    EXPECT_GT(from, first->frames.size());
    step();
    step();
    EXPECT_GE(ReplayPlayer::shared().framesPlayed(), from);
    EXPECT_LT(progress(), 0.05f);
    ASSERT_TRUE(playToTheEnd());
    EXPECT_EQ(ReplayPlayer::shared().divergence(), "");
    hub = game::Objects::instance.get();
    EXPECT_TRUE(hub->LoseMenu->activeInHierarchy());
}

} // namespace
