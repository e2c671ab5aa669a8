// Every way out of a level scene arrives at a working screen: a confirmed MENU of the
// pause, win and lose menus opens the home screen with the level pages, and Next
// after level 27 opens the title.

#include "home_harness.hpp"

#include "game/level/objects.hpp"
#include "game/screens/level_pages.hpp"

namespace {

using hometest::HomeTest;
namespace keys = game::keys;

TEST_F(HomeTest, MenuFromThePauseMenuOpensTheHomeScreen) {
    store(keys::FirstTutorial, 1);
    load(3);
    // Past the fly-over, the skill shop closed: the attempt is on.
    for (int i = 0; i < 900 && !shown("Shop/CloseButton"); ++i) {
        frame();
    }
    tap("Shop/CloseButton");
    tap("PauseButton");
    tap("PauseMenu/MenuButton");
    tap("AreUSureMenu/Dialog/YesButton");
    ASSERT_TRUE(waitForScene(1));
    frames(2);
    EXPECT_TRUE(shown("Page 1/1"));
    EXPECT_TRUE(shown("SettingsButton"));
}

TEST_F(HomeTest, MenuAfterAWinShowsTheNextLevelUnlocked) {
    store(keys::FirstTutorial, 1);
    store(keys::CurrentLevel, 3);
    load(3);
    frames(2);
    game::Objects* hub = game::Objects::instance.get();
    ASSERT_NE(hub, nullptr);
    hub->InGameCanvas->setActive(false);
    hub->YOUWINMenu->setActive(true); // as the end door shows it
    frame();
    EXPECT_EQ(stored(keys::Level, 3), 4);
    tap("YOUWINMenu/Panel/MenuButton");
    tap("AreUSureMenu/Dialog/YesButton");
    ASSERT_TRUE(waitForScene(1));
    frames(2);
    engine::GameObject* four = find("Page 1/4");
    ASSERT_NE(four, nullptr);
    EXPECT_FALSE(four->child(3)->activeSelf()) << "level 4 still locked";
    EXPECT_TRUE(find("Page 1/5")->child(3)->activeSelf());
    advertsReady();
    tap("Page 1/4");
    EXPECT_TRUE(waitFor(keys::CurrentLevel, 4)) << "after the level's interstitial";
}

TEST_F(HomeTest, NextAfterTheLastLevelOpensTheTitle) {
    store(keys::FirstTutorial, 1);
    store(keys::Level, 27);
    store(keys::CurrentLevel, 27);
    load(5);
    frames(2);
    game::Objects* hub = game::Objects::instance.get();
    ASSERT_NE(hub, nullptr);
    hub->InGameCanvas->setActive(false);
    hub->YOUWINMenu->setActive(true);
    frame();
    tap("YOUWINMenu/Panel/NextButton");
    ASSERT_TRUE(waitForScene(0));
    EXPECT_EQ(stored(keys::CurrentLevel, 1), 28);
    EXPECT_TRUE(shown("TapToPlay"));
    tap("TapToPlay");
    ASSERT_TRUE(waitForScene(1));
    frames(2);
    // Every level open, the last one framed.
    EXPECT_EQ(game::LevelPages::instance->currentPage, 2);
    EXPECT_TRUE(shown("Page 3/27/Current"));
    EXPECT_FALSE(find("Page 3/27")->child(3)->activeSelf());
}

} // namespace

namespace {

TEST_F(HomeTest, TheStoreButtonOpensTheStoreAndItsHomeButtonComesBack) {
    store(game::keys::FirstTutorial, 1);
    load(1);
    tap("StoreButton");
    EXPECT_TRUE(find("LoadingScreen") && find("LoadingScreen")->activeInHierarchy());
    ASSERT_TRUE(waitForScene(2));
    frames(2);
    tap("HomeButton");
    ASSERT_TRUE(waitForScene(1));
    frames(2);
    EXPECT_TRUE(shown("StoreButton"));
}

} // namespace
