// A level's best attempt on the home screen's level pages, over real frames: a level
// won once shows the round play badge on its button (and no other level does); tapping
// the badge by name plays the attempt under the replay controls, and both its end and
// the controls' exit come back to the level pages with nothing stored changed.

#include "menus/replay_harness.hpp"

#include "game/screens/level_replays.hpp"

namespace {

using game::LevelReplays;
using game::ReplayControls;
using game::ReplayPlayer;

class BestReplays : public replaytest::ReplayMenus {
protected:
    ~BestReplays() override { LevelReplays::useLibrary(nullptr); }

    // The home scene (past its first run's tutorial) with the attempts kept so far.
    void openHome() {
        kept_.library->waitForWrites();
        LevelReplays::useLibrary(kept_.library.get());
        game::SecurePrefs::SetInt(game::keys::FirstTutorial, 1);
        ASSERT_TRUE(eng.scenes().loadScene(1)) << eng.scenes().lastError();
        step();
        pages = world().findComponent<LevelReplays>();
        ASSERT_NE(pages, nullptr);
    }

    bool backHome() {
        for (int i = 0; i < 3000 && eng.scenes().activeSceneIndex() != 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step();
        }
        step();
        return eng.scenes().activeSceneIndex() == 1 && !ReplayPlayer::shared().playing() &&
               ReplayControls::instance.get() == nullptr;
    }

    LevelReplays* pages = nullptr;
};

TEST_F(BestReplays, TheBadgeOfAWonLevelPlaysItsBestAttemptAndComesBackToThePages) {
    winLevel2();
    if (HasFatalFailure()) {
        return;
    }
    frames(5);
    openHome();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(pages->shownLevels(), std::vector<std::int32_t>{2});
    engine::GameObject* badge = pages->badgeOf(2);
    ASSERT_NE(badge, nullptr);
    const Stored before = stored();

    // Exit part way: back to the pages at once.
    tapLive(*badge);
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    ASSERT_NE(ReplayControls::instance.get(), nullptr);
    EXPECT_EQ(ReplayControls::instance->end(), ReplayControls::End::BackToLevels);
    for (int i = 0; i < 120; ++i) {
        step();
    }
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 3) << "the replay's level scene";
    ASSERT_TRUE(onScreen(control("ReplayExit")));
    tapLive(control("ReplayExit"));
    ASSERT_TRUE(backHome()) << "the exit did not come back to the level pages";
    EXPECT_EQ(stored(), before);

    // Played to its end: back to the pages by itself.
    pages = world().findComponent<LevelReplays>();
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(pages->badgeOf(2), nullptr);
    EXPECT_TRUE(pages->badgeOf(2)->activeSelf());
    tapLive(*pages->badgeOf(2));
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    ASSERT_TRUE(playToTheEnd());
    EXPECT_TRUE(ReplayPlayer::shared().finished());
    EXPECT_EQ(ReplayPlayer::shared().divergence(), "");
    ASSERT_TRUE(backHome()) << "the end did not come back to the level pages";
    EXPECT_EQ(stored(), before);
}

} // namespace
