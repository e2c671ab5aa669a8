// The win menu in the real level scenes: what it shows and unlocks each time it
// opens, and its Next button inside a scene (fake progress, a new reset and
// fly-over) and across scenes (build indexes 4, 5 and 0 after levels 9, 18 and 27).

#include "menu_harness.hpp"

#include "engine/core/text.hpp"
#include "engine/services/adverts.hpp"
#include "game/screens/you_win_menu.hpp"
#include "game/state/game_manager.hpp"

namespace {

using menutest::MenuTest;

// Drives the win menu through real frames: a test loads a level by build index and level number,
// wins it, then reads the menu's labels, the stored keys and the active objects. What the menu
// does on opening hangs on it becoming active, so tests hide and show it again to tell a first
// opening from a repeat. Next is followed along two paths, a fake loading bar inside the same
// scene and a real scene load after a scene's last level. The two parameterized fixtures inherit
// the same helpers and run one body over a table of levels.
class WinMenuTest : public MenuTest {
protected:
    engine::GameObject& panelButton(const std::string& name) {
        return child(hub->YOUWINMenu, "Panel/" + name);
    }
    // A row holds its text in a child named Value, so "CoinRow" reads the element at
    // "Panel/CoinRow/Value".
    std::string label(const std::string& id) {
        return child(hub->YOUWINMenu, "Panel/" + id + "/Value").getComponent<engine::Text>()->text;
    }
    // The level object of the holder named with this number.
    engine::GameObject* levelObject(int number) {
        // The result is a raw pointer and is null when the holder has no child of that name, so
        // check it where the level may be missing.
        return hub->gameObject().find(std::to_string(number));
    }
    // Frames until the loading screen hides itself (at most 400).
    int framesUntilLoaded() {
        int n = 0;
        // The limit keeps a screen that never hides from hanging the test. In that case 400 comes
        // back and nothing fails here, so the caller has to judge the count.
        while (hub->LoadingScreen->activeSelf() && n < 400) {
            frame();
            ++n;
        }
        return n;
    }
};

TEST_F(WinMenuTest, ShowsTheAttemptsFiguresAndPlaysTheWinSound) {
    // An ASSERT inside a helper only leaves that helper. This wrapper also ends the test, which
    // would otherwise go on with pointers a failed load never set.
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    ASSERT_NO_FATAL_FAILURE(play());
    frames(70);
    auto* manager = game::GameManager::instance.get();
    manager->currentCoin = 30;
    manager->currentHintPower = 2;
    manager->currentTimePower = 1;
    ASSERT_TRUE(sound("Music").isPlaying());
    // Read before the win, so the menu's time row is compared with what the player last saw. The
    // check against "00:00" keeps an empty clock from passing as a match.
    const std::string shown = countdown->timer_Text->text;
    ASSERT_NE(shown, "00:00");

    win();
    EXPECT_TRUE(onScreen(panelButton("NextButton")));
    EXPECT_EQ(label("TimeRow"), "TIME " + shown);
    EXPECT_EQ(label("HintRow"), "X2");
    EXPECT_EQ(label("TimePowerRow"), "X1");
    EXPECT_EQ(label("CoinRow"), "30");
    EXPECT_FALSE(sound("Music").isPlaying());
    EXPECT_TRUE(sound("Win").isPlaying());
    EXPECT_EQ(world().time().timeScale, 1.0f) << "showing the win menu does not pause";
}

TEST_F(WinMenuTest, FinishingTheHighestUnlockedLevelUnlocksTheNextOnlyOnce) {
    ASSERT_NO_FATAL_FAILURE(load(3, 3));
    win();
    EXPECT_EQ(storedLevel(), 4);

    // Level 2 finished afterwards leaves it.
    hub->YOUWINMenu->setActive(false);
    // The current level is changed while the menu is hidden, so the next activation handles a win
    // of level 2 with 4 already stored. The stored value must not drop to 3.
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, 2);
    hub->YOUWINMenu->setActive(true);
    frame();
    EXPECT_EQ(storedLevel(), 4);
}

// One win: the scene and level played, the Level key beforehand and the value expected after it.
// With no key written, winning level 1 or level 2 both end at 3, and winning level 3 ends at 4.
struct Unlock {
    int build;
    int stored; // 0: never written
    int current;
    int expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const Unlock& u, std::ostream* os) {
    *os << "build " << u.build << ", Level " << u.stored << ", CurrentLevel " << u.current;
}

class UnlockTest : public WinMenuTest, public ::testing::WithParamInterface<Unlock> {};

TEST_P(UnlockTest, StoredLevelAfterTheWin) {
    const Unlock u = GetParam();
    // Zero leaves the key absent rather than storing a 0, so those rows exercise the default.
    if (u.stored != 0) {
        game::SecurePrefs::SetInt(game::keys::Level, u.stored);
    }
    ASSERT_NO_FATAL_FAILURE(load(u.build, u.current));
    win();
    EXPECT_EQ(storedLevel(), u.expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, UnlockTest,
                         ::testing::Values(Unlock{3, 0, 3, 4}, Unlock{3, 0, 2, 3},
                                           Unlock{3, 0, 1, 3}, Unlock{3, 4, 2, 4},
                                           Unlock{4, 12, 12, 13}, Unlock{5, 27, 27, 28}),
                         [](const auto& param) {
                             // Test names must be unique within the suite. This one is built from
                             // stored and current only, as in "Level4_Playing2", so two rows that
                             // differ just in build would clash.
                             const auto& c = param.param;
                             return "Level" + std::to_string(c.stored) + "_Playing" +
                                    std::to_string(c.current);
                         });

TEST_F(WinMenuTest, NoToARestartQuestionShowsTheMenuAgainWithoutASecondUnlock) {
    ASSERT_NO_FATAL_FAILURE(load(3, 3));
    win();
    ASSERT_EQ(storedLevel(), 4);

    tap(panelButton("RestartButton"));
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    EXPECT_TRUE(onScreen(dialogButton("No")));
    EXPECT_TRUE(pause->pressed_WinMenu_To_Restart);
    frames(30);
    // The sound has to be well past its start here, or the later check for less than 0.1 could not
    // tell a restarted sound from one that kept running.
    ASSERT_GT(sound("Win").time(), 0.4f);
    // Changed while the menu is hidden, so a label of "50" can only come from the texts being
    // filled in again.
    game::GameManager::instance->currentCoin = 50;

    tap(dialogButton("No"));
    EXPECT_FALSE(hub->AreUSureMenu->activeSelf());
    EXPECT_TRUE(onScreen(panelButton("NextButton")));
    EXPECT_FALSE(pause->pressed_WinMenu_To_Restart);
    // Shown again: texts, sound, but no second unlock.
    EXPECT_EQ(label("CoinRow"), "50");
    EXPECT_TRUE(sound("Win").isPlaying());
    EXPECT_LT(sound("Win").time(), 0.1f);
    EXPECT_EQ(storedLevel(), 4);
}

TEST_F(WinMenuTest, NoToAMenuQuestionShowsTheMenuAgain) {
    ASSERT_NO_FATAL_FAILURE(load(3, 5));
    win();
    tap(panelButton("MenuButton"));
    EXPECT_TRUE(pause->pressed_WinMenu_To_Menu);
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    tap(dialogButton("No"));
    EXPECT_FALSE(pause->pressed_WinMenu_To_Menu);
    EXPECT_TRUE(onScreen(panelButton("NextButton")));
    // Still in the level's scene: answering No drops the request to leave.
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 3);
}

TEST_F(WinMenuTest, NextInsideTheSceneRunsTheFakeProgressThenANewFlyOver) {
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    ASSERT_NO_FATAL_FAILURE(play());
    win();
    tap(panelButton("NextButton"));

    EXPECT_EQ(storedCurrentLevel(), 2);
    EXPECT_EQ(stored(game::keys::InGameShowAds, 0), 1);
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    EXPECT_TRUE(hub->LoadingScreen->activeSelf());
    EXPECT_TRUE(loading->startFake);
    EXPECT_TRUE(levelObject(2)->activeSelf());
    EXPECT_FALSE(levelObject(1)->activeSelf());
    EXPECT_TRUE(hub->InGameCanvas->activeSelf());
    EXPECT_TRUE(controller->enabled());
    EXPECT_TRUE(hub->char_Cam->getComponent<game::CameraController>()->enabled());
    EXPECT_EQ(countdown->_Time, 300);
    // The new reset: the level's own start, the fly-over prepared and waiting.
    EXPECT_FLOAT_EQ(character->position().x, hub->level2_StartPos.x);
    EXPECT_FLOAT_EQ(character->position().z, hub->level2_StartPos.z);
    EXPECT_TRUE(hub->bird_Cam->activeSelf());
    EXPECT_TRUE(hub->Showed_Level);

    frames(60);
    EXPECT_EQ(hub->timer, 0.0f) << "the fly-over waits for the loading bar";
    // Counts from the tap on Next: the bounds of 135 and 147 leave 73 to 85 frames for the loop. A
    // screen that never hides gives 60 + 2 + 400 = 462 and fails the upper bound.
    const int waited = 60 + 2 + framesUntilLoaded(); // two frames of the tap
    EXPECT_GE(waited, 135);
    EXPECT_LE(waited, 147);
    EXPECT_FALSE(loading->startFake);
    // Progress and slider are back at zero, so the next fake load starts from an empty bar.
    EXPECT_EQ(loading->fakeI, 0.0f);
    EXPECT_EQ(loading->_loadingSlider->value, 0.0f);
    EXPECT_EQ(stored(game::keys::InGameShowAds, 0), 1) << "no advert below level 4";

    frames(5);
    EXPECT_GT(hub->timer, 0.0f) << "the fly-over runs";
    for (int i = 0; i < 600 && !hub->InGameSkillMenu->activeSelf(); ++i) {
        frame();
    }
    EXPECT_TRUE(hub->InGameSkillMenu->activeSelf()) << "the new attempt reaches the shop";
}

TEST_F(WinMenuTest, NextFromLevelFourSpendsTheAdvertFlagWhenTheProgressEnds) {
    ASSERT_NO_FATAL_FAILURE(load(3, 4));
    ASSERT_NO_FATAL_FAILURE(play());
    win();
    tap(panelButton("NextButton"));
    EXPECT_EQ(storedCurrentLevel(), 5);
    EXPECT_EQ(stored(game::keys::InGameShowAds, 0), 1);
    framesUntilLoaded();
    // The flag was 1 after the tap, so it is spent as the progress ends and not when Next is
    // pressed.
    EXPECT_EQ(stored(game::keys::InGameShowAds, 0), 0);
    // The short interstitial the flag asked for plays before the fly-over.
    ASSERT_NE(engine::adverts().showing(), nullptr);
    EXPECT_EQ(engine::adverts().showing()->placement, "video");
    for (int n = 0; engine::adverts().showing() && n < 400; ++n) {
        frame();
    }
    EXPECT_EQ(engine::adverts().showing(), nullptr);
    frames(5);
    EXPECT_GT(hub->timer, 0.0f) << "the fly-over runs";
}

// A scene's last level and the build that follows it. A nextBuild of 0 marks the row whose next
// scene is not checked for a level object.
struct Crossing {
    int build;
    int level;
    const char* background; // of the finished level's scene
    int nextBuild;
};

void PrintTo(const Crossing& c, std::ostream* os) {
    *os << "level " << c.level << " in build " << c.build;
}

class NextSceneTest : public WinMenuTest, public ::testing::WithParamInterface<Crossing> {};

TEST_P(NextSceneTest, TheLastLevelOfASceneLoadsTheNextScene) {
    const Crossing c = GetParam();
    // Stored as the highest level so that the win is a first finish: 9 becomes 10.
    game::SecurePrefs::SetInt(game::keys::Level, c.level);
    ASSERT_NO_FATAL_FAILURE(load(c.build, c.level));
    win();
    EXPECT_EQ(storedLevel(), c.level + 1);
    tap(panelButton("NextButton"));
    EXPECT_EQ(storedCurrentLevel(), c.level + 1);
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    EXPECT_TRUE(onScreen(*hub->LoadingScreen));
    EXPECT_EQ(loading->background->sprite, c.background);
    // The fake bar must stay off, since this loading screen covers a real scene load.
    EXPECT_FALSE(loading->startFake);

    ASSERT_TRUE(waitForScene(c.nextBuild)) << "still in build " << eng.scenes().activeSceneIndex();
    frame();
    if (c.nextBuild != 0) {
        // The new scene opens on the next level.
        game::Objects* next = game::Objects::instance.get();
        // Fetched through instance after the switch, because the objects of the finished level
        // belong to the previous scene.
        ASSERT_NE(next, nullptr);
        engine::GameObject* shown = next->gameObject().find(std::to_string(c.level + 1));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->activeSelf());
    }
    // Checked again after the load, so a new scene that rewrote the key would be caught. After
    // level 27 it holds 28 even though build 0 opens.
    EXPECT_EQ(storedCurrentLevel(), c.level + 1);
}

INSTANTIATE_TEST_SUITE_P(Scenes, NextSceneTest,
                         ::testing::Values(Crossing{3, 9, "loading-meadow", 4},
                                           Crossing{4, 18, "loading-desert", 5},
                                           Crossing{5, 27, "loading-snow", 0}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Level" + std::to_string(c.level);
                         });

// Needs no scene or fixture, as the mapping is a plain function. Both 27 and 36 lead to build 0.
TEST(SceneAfterLevel, LastLevelsOfTheScenes) {
    EXPECT_EQ(game::sceneAfterLevel(9), 4);
    EXPECT_EQ(game::sceneAfterLevel(18), 5);
    EXPECT_EQ(game::sceneAfterLevel(27), 0);
    EXPECT_EQ(game::sceneAfterLevel(36), 0);
}

} // namespace
