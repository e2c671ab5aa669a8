// What a finger would hit, checked at the middle of each menu's main button, tells
// which menu is on screen: only the one that is shown, on top of the level, and none
// while playing.

#include "menu_harness.hpp"

#include "engine/ui/ui.hpp"
#include "game/screens/fade_controller.hpp"

#include <vector>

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

// Mid-fade the cover lies above the whole in-game screen: every button shown is
// drawn before it and a finger at its middle meets the cover.
TEST_F(VisibilityTest, TheViewChangesCoverLiesAboveEveryInGameButton) {
    tap(child(hub->InGameCanvas, "Controls/SwitchCamButton"));
    game::FadeController* fade = game::FadeController::instance.get();
    ASSERT_NE(fade, nullptr);
    engine::GameObject* cover = fade->FadeIMG.get();
    ASSERT_NE(cover, nullptr);
    for (int i = 0; i < 60 && fade->alpha < 0.5f; ++i) {
        frame();
    }
    ASSERT_TRUE(cover->activeInHierarchy());
    ASSERT_EQ(fade->FadeState, "In");
    const std::vector<engine::Graphic*> order = engine::ui::graphicsInDrawOrder(world());
    auto place = [&](const engine::GameObject& o) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (&order[i]->gameObject() == &o) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_GE(place(*cover), 0);
    std::vector<engine::Button*> buttons;
    hub->InGameCanvas->getComponentsInChildren<engine::Button>(buttons);
    int checked = 0;
    for (engine::Button* b : buttons) {
        engine::GameObject& o = b->gameObject();
        if (!o.activeInHierarchy() || !o.getComponent<engine::RectTransform>()) {
            continue;
        }
        ++checked;
        EXPECT_LT(place(o), place(*cover)) << o.name() << " is drawn over the cover";
        const glm::vec2 centre = o.getComponent<engine::RectTransform>()->screenRect().center();
        EXPECT_EQ(engine::ui::elementAt(centre), cover) << o.name() << " can be pressed mid-fade";
    }
    EXPECT_GE(checked, 3) << "the pause, view-switch and dash buttons at least";
}

} // namespace
