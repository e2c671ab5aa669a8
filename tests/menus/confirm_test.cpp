// The confirmation dialog in the first real level scene: Yes to a restart from the
// pause, lose or win menu restarts behind the loading screen's fake progress, Yes to
// a menu request loads the menu scene, No goes back to the asking menu.

#include "menu_harness.hpp"

#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/state/secure_prefs.hpp"

#include "engine/anim/animation.hpp"

namespace {

using menutest::MenuTest;

enum class Asker { Pause, Lose, Win };

void PrintTo(Asker a, std::ostream* os) {
    *os << (a == Asker::Pause ? "pause menu" : a == Asker::Lose ? "lose menu" : "win menu");
}

class ConfirmTest : public MenuTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        start = character->position();
        ASSERT_NO_FATAL_FAILURE(play());
        frames(10);
    }

    // Opens the asking menu and presses its Restart or Menu button, which shows the
    // dialog.
    void ask(Asker who, const std::string& button) {
        switch (who) {
        case Asker::Pause:
            tap(pauseButton());
            tap(child(pausePanel().ref(), button));
            break;
        case Asker::Lose:
            countdown->_Time = 0;
            frames(30);
            ASSERT_TRUE(hub->LoseMenu->activeSelf());
            tap(child(hub->LoseMenu, button));
            break;
        case Asker::Win:
            win();
            tap(child(hub->YOUWINMenu, "Panel/" + button));
            break;
        }
        ASSERT_TRUE(onScreen(dialogButton("Yes")));
    }

    bool anyFlag() const {
        return pause->pressed_PauseMenu_To_Restart || pause->pressed_PauseMenu_To_Menu ||
               pause->pressed_LoseMenu_To_Restart || pause->pressed_LoseMenu_To_Menu ||
               pause->pressed_WinMenu_To_Restart || pause->pressed_WinMenu_To_Menu;
    }

    // After Yes to a restart: the dialog gone, the fake progress running and the
    // level reset, the character back at the start and in control.
    void expectRestarted() {
        EXPECT_FALSE(hub->AreUSureMenu->activeSelf());
        EXPECT_FALSE(anyFlag());
        EXPECT_EQ(world().time().timeScale, 1.0f);
        EXPECT_TRUE(onScreen(*hub->LoadingScreen));
        EXPECT_TRUE(loading->startFake);
        EXPECT_EQ(hub->timer, 0.0f);
        EXPECT_TRUE(hub->Showed_Level) << "the fly-over waits for the loading bar";
        EXPECT_FLOAT_EQ(character->position().x, start.x);
        EXPECT_FLOAT_EQ(character->position().z, start.z);
        EXPECT_TRUE(controller->enabled());
        EXPECT_TRUE(hub->char_Cam->getComponent<game::CameraController>()->enabled());
        EXPECT_TRUE(hub->InGameCanvas->activeSelf());
        EXPECT_TRUE(hub->Joystick->activeSelf());

        // The loading bar ends and the new fly-over runs to the shop.
        for (int i = 0; i < 200 && hub->LoadingScreen->activeSelf(); ++i) {
            frame();
        }
        EXPECT_FALSE(hub->LoadingScreen->activeSelf());
        for (int i = 0; i < 600 && !hub->InGameSkillMenu->activeSelf(); ++i) {
            frame();
        }
        EXPECT_TRUE(hub->InGameSkillMenu->activeSelf());
    }

    glm::vec3 start{0.0f};
};

TEST_F(ConfirmTest, YesToAPauseRestartResumesAndRestarts) {
    character->setPosition(start + glm::vec3(6, 0, 6));
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "RestartButton"));
    EXPECT_FALSE(pausePanel().activeSelf());
    EXPECT_TRUE(pause->pressed_PauseMenu_To_Restart);
    EXPECT_EQ(world().time().timeScale, 0.0f);

    tap(dialogButton("Yes"));
    EXPECT_TRUE(pause->canPuase);
    // The new attempt's countdown waits for the shop to close.
    EXPECT_FALSE(countdown->enabled());
    expectRestarted();
}

// With 4 s left a restart from the pause menu is a whole new attempt: the fly-over
// and the shop take longer than that, and the countdown starts from the level's
// time when the shop closes.
TEST_F(ConfirmTest, ARestartWithFourSecondsLeftStartsTheNewAttemptWithTheLevelsTime) {
    const std::int32_t levelTime = countdown->_Time;
    ASSERT_GT(levelTime, 10);
    countdown->_Time = 4;
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "RestartButton"));
    tap(dialogButton("Yes"));
    int frameCount = 0;
    for (; frameCount < 1500 && !hub->InGameSkillMenu->activeSelf(); ++frameCount) {
        frame();
        ASSERT_FALSE(hub->LoseMenu->activeSelf()) << "the attempt was lost at frame " << frameCount;
    }
    ASSERT_TRUE(hub->InGameSkillMenu->activeSelf());
    EXPECT_GT(frameCount, 4 * 60) << "the restart took less than the time that was left";
    frames(60); // a second in the shop
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    EXPECT_FALSE(countdown->enabled());
    auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
    ASSERT_NE(shop, nullptr);
    shop->Close();
    frame();
    EXPECT_TRUE(countdown->enabled());
    EXPECT_EQ(countdown->_Time, levelTime);
}

// The music of a new attempt follows the stored switch: off stays off, on plays.
TEST_F(ConfirmTest, ARestartKeepsTheMusicTheWayThePlayerSwitchedIt) {
    for (const std::int32_t state : {0, 1}) {
        game::SecurePrefs::SetInt("MusicState", state);
        ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "RestartButton"));
        tap(dialogButton("Yes"));
        frames(10);
        EXPECT_TRUE(sound("Music").isPlaying()) << "MusicState " << state;
        EXPECT_EQ(sound("Music").mute, state == 0) << "MusicState " << state;
        ASSERT_NO_FATAL_FAILURE(play());
    }
}

// A restart asked for from the view from above comes back in the character's view:
// the next press of the view switch goes up again, the marker is small.
TEST_F(ConfirmTest, ARestartFromTheViewFromAboveReturnsToTheCharactersView) {
    tap(child(hub->InGameCanvas, "Controls/SwitchCamButton"));
    frames(120);
    auto* cameraSwitch = game::CanvasController::_canvasController.get();
    ASSERT_NE(cameraSwitch, nullptr);
    ASSERT_TRUE(cameraSwitch->switchCamLevel);
    ASSERT_TRUE(hub->bird_Cam->activeSelf());
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "RestartButton"));
    tap(dialogButton("Yes"));
    for (int i = 0; i < 200 && hub->LoadingScreen->activeSelf(); ++i) {
        frame();
    }
    for (int i = 0; i < 900 && !hub->InGameSkillMenu->activeSelf(); ++i) {
        frame();
    }
    auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
    ASSERT_NE(shop, nullptr);
    shop->Close();
    frames(30);
    EXPECT_FALSE(cameraSwitch->switchCamLevel);
    EXPECT_TRUE(hub->char_Cam->activeSelf());
    EXPECT_EQ(character->child(1)->localScale(), glm::vec3(1.0f));
    // One press of the switch goes to the view from above.
    tap(child(hub->InGameCanvas, "Controls/SwitchCamButton"));
    frames(120);
    EXPECT_TRUE(cameraSwitch->switchCamLevel);
    EXPECT_TRUE(hub->bird_Cam->activeSelf());
    EXPECT_EQ(character->child(1)->localScale(), glm::vec3(2.0f));
}

TEST_F(ConfirmTest, YesToALoseRestartLeavesTheMenuHiddenAndRestarts) {
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Lose, "RestartButton"));
    EXPECT_TRUE(pause->pressed_LoseMenu_To_Restart);
    tap(dialogButton("Yes"));
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    expectRestarted();
}

TEST_F(ConfirmTest, YesToAWinRestartLeavesTheWinMenuAndRestarts) {
    character->setPosition(start + glm::vec3(6, 0, 6));
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Win, "RestartButton"));
    EXPECT_TRUE(pause->pressed_WinMenu_To_Restart);
    auto* animator = character->getComponentInChildren<engine::Animator>(true);
    ASSERT_NE(animator, nullptr);
    animator->setEnabled(false);

    tap(dialogButton("Yes"));
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    EXPECT_TRUE(character->activeSelf());
    EXPECT_TRUE(animator->enabled());
    expectRestarted();
}

class MenuRequestTest : public ConfirmTest, public ::testing::WithParamInterface<Asker> {};

TEST_P(MenuRequestTest, YesToAMenuRequestLoadsTheMenuScene) {
    ASSERT_NO_FATAL_FAILURE(ask(GetParam(), "MenuButton"));
    EXPECT_TRUE(anyFlag());
    tap(dialogButton("Yes"));
    EXPECT_EQ(world().time().timeScale, 1.0f);
    EXPECT_TRUE(onScreen(*hub->LoadingScreen));
    EXPECT_FALSE(loading->startFake);
    ASSERT_TRUE(waitForScene(1)) << "still in build " << eng.scenes().activeSceneIndex();
    EXPECT_EQ(game::Objects::instance.get(), nullptr) << "the level scene is gone";
    EXPECT_EQ(storedCurrentLevel(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuRequestTest, ::testing::Values(Asker::Pause, Asker::Lose, Asker::Win),
    [](const auto& param) {
        const auto& c = param.param;
        return std::string(c == Asker::Pause ? "Pause" : c == Asker::Lose ? "Lose" : "Win");
    });

TEST_F(ConfirmTest, NoToAPauseQuestionShowsThePausePanelAgainStillPaused) {
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "MenuButton"));
    tap(dialogButton("No"));
    EXPECT_FALSE(hub->AreUSureMenu->activeSelf());
    EXPECT_TRUE(onScreen(*pausePanel().find("ContinueButton")));
    EXPECT_FALSE(anyFlag());
    EXPECT_EQ(world().time().timeScale, 0.0f);
    EXPECT_FALSE(pause->canPuase);
}

TEST_F(ConfirmTest, NoClearsEveryFlag) {
    ASSERT_NO_FATAL_FAILURE(ask(Asker::Pause, "RestartButton"));
    pause->pressed_LoseMenu_To_Menu = true;
    pause->pressed_WinMenu_To_Restart = true;
    tap(dialogButton("No"));
    EXPECT_FALSE(anyFlag());
    // The pause menu asked first: only its panel comes back.
    EXPECT_TRUE(pausePanel().activeSelf());
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
}

TEST_F(ConfirmTest, YesWithNothingAskedDoesNothing) {
    hub->AreUSureMenu->setActive(true);
    frame();
    const glm::vec3 at = character->position();
    tap(dialogButton("Yes"));
    frames(10);
    EXPECT_FALSE(hub->LoadingScreen->activeSelf());
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 3);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    EXPECT_GT(hub->timer, 2.75f) << "no reset";
    EXPECT_FLOAT_EQ(character->position().x, at.x);
}

} // namespace
