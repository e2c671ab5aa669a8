// The pause menu in the first real level scene: the pause button stops game time and
// switches play off, Continue brings it back with the controls of the view that is
// on, and Escape or a lost window focus press the same buttons.

#include "menu_harness.hpp"

#include "engine/platform/window.hpp"

namespace {

using menutest::MenuTest;

// Reaches the window's focus flag, as the desktop window sets it.
struct Focus : engine::Window {
    using engine::Window::setFocusLost;
};

class PauseTest : public MenuTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        ASSERT_NO_FATAL_FAILURE(play());
        frames(70); // a countdown tick has been shown
    }
    void TearDown() override { Focus::setFocusLost(false); }

    engine::GameObject& continueButton() { return *pausePanel().find("ContinueButton"); }
    game::CameraController* follow() {
        return hub->char_Cam->getComponent<game::CameraController>();
    }

    void key(engine::Key k) {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = k;
        eng.input().queue(e);
        frame();
        e.kind = engine::InputEvent::Kind::KeyUp;
        eng.input().queue(e);
        frame();
    }

    void expectPaused() {
        EXPECT_EQ(world().time().timeScale, 0.0f);
        EXPECT_FALSE(pause->canPuase);
        EXPECT_TRUE(onScreen(continueButton()));
        EXPECT_FALSE(onScreen(pauseButton())) << "the panel covers the pause button";
        EXPECT_FALSE(hub->Joystick->activeSelf());
        EXPECT_FALSE(hub->birdController->activeSelf());
        EXPECT_FALSE(controller->enabled());
        EXPECT_FALSE(follow()->enabled());
        EXPECT_FALSE(countdown->enabled());
    }
    void expectRunning() {
        EXPECT_EQ(world().time().timeScale, 1.0f);
        EXPECT_TRUE(pause->canPuase);
        EXPECT_FALSE(pausePanel().activeSelf());
        EXPECT_TRUE(onScreen(pauseButton()));
        EXPECT_TRUE(controller->enabled());
        EXPECT_TRUE(follow()->enabled());
        EXPECT_TRUE(countdown->enabled());
    }
};

TEST_F(PauseTest, ThePauseButtonStopsGameTimeAndPlay) {
    EXPECT_TRUE(onScreen(pauseButton()));
    tap(pauseButton());
    expectPaused();

    // Game time stands still, and the countdown, which counts real time, stops
    // once the tick that was already waiting has ended.
    const double gameTime = world().time().time;
    frames(61);
    const std::int32_t left = countdown->_Time;
    frames(150);
    EXPECT_EQ(world().time().time, gameTime);
    EXPECT_EQ(countdown->_Time, left);
}

TEST_F(PauseTest, ASecondPressWhilePausedDoesNothing) {
    tap(pauseButton());
    // Whatever was switched back on meanwhile stays on: the second press is ignored.
    hub->Joystick->setActive(true);
    controller->setEnabled(true);
    countdown->setEnabled(true);
    pauseButton().getComponent<engine::Button>()->click();
    frame();
    EXPECT_TRUE(hub->Joystick->activeSelf());
    EXPECT_TRUE(controller->enabled());
    EXPECT_TRUE(countdown->enabled());
    EXPECT_FALSE(pause->canPuase);
}

TEST_F(PauseTest, ContinueInTheCharacterViewBringsBackTheStick) {
    tap(pauseButton());
    pause->pressed_PauseMenu_To_Restart = true;
    pause->pressed_PauseMenu_To_Menu = true;
    tap(continueButton());
    expectRunning();
    EXPECT_TRUE(hub->Joystick->activeSelf());
    EXPECT_FALSE(hub->birdController->activeSelf());
    EXPECT_FALSE(pause->pressed_PauseMenu_To_Restart);
    EXPECT_FALSE(pause->pressed_PauseMenu_To_Menu);

    const std::int32_t left = countdown->_Time;
    frames(70);
    EXPECT_EQ(countdown->_Time, left - 1) << "the countdown runs again";
}

TEST_F(PauseTest, ContinueInTheViewFromAboveKeepsTheStickHidden) {
    canvas->SwitchCam();
    for (int i = 0; i < 200 && !hub->_bird->activeInHierarchy(); ++i) {
        frame();
    }
    ASSERT_TRUE(hub->_bird->activeInHierarchy()) << "the view from above never came";
    frames(40); // the cover is gone
    ASSERT_TRUE(hub->birdController->activeSelf());

    tap(pauseButton());
    EXPECT_FALSE(hub->birdController->activeSelf());
    tap(continueButton());
    expectRunning();
    EXPECT_FALSE(hub->Joystick->activeSelf());
    EXPECT_TRUE(hub->birdController->activeSelf());
}

TEST_F(PauseTest, EscapePausesAndEscapeAgainContinues) {
    key(engine::Key::Escape);
    expectPaused();
    key(engine::Key::Escape);
    expectRunning();
    EXPECT_TRUE(hub->Joystick->activeSelf());
}

TEST_F(PauseTest, LosingTheWindowFocusPausesAndRegainingItDoesNot) {
    Focus::setFocusLost(true);
    frame();
    expectPaused();
    Focus::setFocusLost(false);
    frames(3);
    expectPaused();
}

TEST_F(PauseTest, EscapeLeavesTheConfirmationDialogAlone) {
    tap(pauseButton());
    tap(child(pausePanel().ref(), "RestartButton"));
    ASSERT_TRUE(onScreen(dialogButton("Yes")));
    key(engine::Key::Escape);
    EXPECT_EQ(world().time().timeScale, 0.0f);
    EXPECT_TRUE(onScreen(dialogButton("Yes")));
    EXPECT_TRUE(pause->pressed_PauseMenu_To_Restart);
}

// Before the attempt is handed over (fly-over, skill shop) the pause button is not on
// screen, and neither key nor focus pauses: a countdown switched on by Continue then
// would start from nothing.
class PauseBeforePlayTest : public MenuTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(3, 1)); }
    void TearDown() override { Focus::setFocusLost(false); }
};

TEST_F(PauseBeforePlayTest, EscapeAndFocusDoNothingDuringTheFlyOver) {
    frames(30);
    engine::InputEvent e;
    e.kind = engine::InputEvent::Kind::KeyDown;
    e.key = engine::Key::Escape;
    eng.input().queue(e);
    Focus::setFocusLost(true);
    frames(2);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    EXPECT_TRUE(pause->canPuase);
    EXPECT_FALSE(countdown->enabled());
    EXPECT_FALSE(pausePanel().activeSelf());
}

} // namespace
