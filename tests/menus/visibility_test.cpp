// What a finger would hit, checked at the middle of each menu's main button, tells
// which menu is on screen: only the one that is shown, on top of the level, and none
// while playing.

#include "menu_harness.hpp"

namespace {

using menutest::MenuTest;

class VisibilityTest : public MenuTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        ASSERT_NO_FATAL_FAILURE(play());
    }

    // Which of the menus' main buttons are on screen, as "pause win lose dialog"
    // flags.
    std::string shown() {
        std::string s;
        s += onScreen(*pausePanel().find("ContinueButton")) ? "pause " : "- ";
        s += onScreen(child(hub->YOUWINMenu, "Panel/NextButton")) ? "win " : "- ";
        s += onScreen(child(hub->LoseMenu, "WatchAdButton")) ? "lose " : "- ";
        s += onScreen(dialogButton("Yes")) ? "dialog" : "-";
        return s;
    }
};

TEST_F(VisibilityTest, PauseMenuAndItsDialog) {
    EXPECT_EQ(shown(), "- - - -");
    EXPECT_TRUE(onScreen(pauseButton()));
    tap(pauseButton());
    EXPECT_EQ(shown(), "pause - - -");
    tap(*pausePanel().find("MenuButton"));
    EXPECT_EQ(shown(), "- - - dialog");
    tap(dialogButton("No"));
    EXPECT_EQ(shown(), "pause - - -");
    tap(*pausePanel().find("ContinueButton"));
    EXPECT_EQ(shown(), "- - - -");
    EXPECT_TRUE(onScreen(pauseButton()));
}

TEST_F(VisibilityTest, WinMenuAndItsDialog) {
    win();
    EXPECT_EQ(shown(), "- win - -");
    EXPECT_FALSE(onScreen(pauseButton()));
    tap(child(hub->YOUWINMenu, "Panel/RestartButton"));
    EXPECT_EQ(shown(), "- - - dialog");
    tap(dialogButton("No"));
    EXPECT_EQ(shown(), "- win - -");
    tap(child(hub->YOUWINMenu, "Panel/NextButton"));
    EXPECT_EQ(shown(), "- - - -");
    EXPECT_TRUE(onScreen(*hub->LoadingScreen));
}

TEST_F(VisibilityTest, LoseMenuAndItsDialog) {
    countdown->_Time = 0;
    frames(30);
    EXPECT_EQ(shown(), "- - lose -");
    EXPECT_FALSE(onScreen(pauseButton()));
    tap(child(hub->LoseMenu, "RestartButton"));
    EXPECT_EQ(shown(), "- - - dialog");
    tap(dialogButton("Yes"));
    EXPECT_EQ(shown(), "- - - -");
    EXPECT_TRUE(onScreen(*hub->LoadingScreen));
}

} // namespace
