// Input scripts that tap interface elements by name or path, where the element is
// on screen when the tap comes due.

#include "input_harness.hpp"

#include <gtest/gtest.h>

namespace {

using inputtest::call;

// Plays input scripts whose taps name an interface element and checks which button they press. The
// fixture builds one canvas with a play button and two menus that each hold a RestartButton, all
// with logs. A test installs its script with play_(), steps the world with until(), and then reads
// the logs and in.scriptError(). An element is looked up when its tap comes due, so changes made
// to the scene between two until() calls count.
class TapScript : public inputtest::UiWorld {
protected:
    TapScript() : root(canvas("Home")) {
        panel = &element("Panel", root, {0, 0}, {1080, 1920}, false);
        play = &element("PlayButton", *panel, {100, 200}, {300, 100});
        log = &logOn(*play, "play");
        play->addComponent<engine::Button>().onClick.push_back(call(*play, "Press"));
        // Two buttons of the same name in different menus, one of them hidden.
        float x = 100;
        for (const char* menu : {"WinMenu", "LoseMenu"}) {
            engine::GameObject& m = element(menu, root, {0, 0}, {1080, 1920}, false);
            // The two buttons sit side by side, at x 100 to 300 and 500 to 700, so a tap on one
            // cannot press the other.
            engine::GameObject& b = element("RestartButton", m, {x, 1500}, {200, 100});
            x += 400;
            auto& l = logOn(b, menu);
            b.addComponent<engine::Button>().onClick.push_back(call(b, "Press"));
            (std::string(menu) == "WinMenu" ? win : lose) = &l;
        }
    }

    void play_(const std::string& text) {
        // The file name is only a label; it comes back at the front of the error messages.
        auto r = engine::parseInputScript(text, "taps.txt");
        ASSERT_TRUE(r.script) << r.error;
        in.installScript(std::move(*r.script));
    }
    void until(double seconds) {
        // `seconds` is a point on the world's clock, not a span, so later calls must name later
        // times. The small slack keeps a rounding error in the clock from costing one more frame.
        while (world.time().realtimeSinceStartup < seconds - 1e-9) {
            frame();
        }
    }

    engine::GameObject& root;
    engine::GameObject* panel = nullptr;
    engine::GameObject* play = nullptr;
    inputtest::PointerLog* log = nullptr;
    inputtest::PointerLog* win = nullptr;
    inputtest::PointerLog* lose = nullptr;
};

TEST_F(TapScript, TapLandsOnTheCentreOfTheElementWhereItIsWhenDue) {
    play_("at 0.5 tap PlayButton\n");
    until(0.25);
    // The button moves after the script was read; the tap follows it.
    play->getComponent<engine::RectTransform>()->anchoredPosition = {500, 900};
    until(0.6);
    ASSERT_EQ(log->pressed, 1);
    ASSERT_FALSE(log->events.empty());
    // The centre at the new place is 500 + 300 / 2 = 650 and 900 + 100 / 2 = 950. The old place
    // would have given (250, 250).
    EXPECT_EQ(log->events.front().position, glm::vec2(650, 950));
    EXPECT_TRUE(in.scriptError().empty());
}

TEST_F(TapScript, APathPicksOneOfTwoElementsOfTheSameName) {
    play_("at 0.1 tap Home/LoseMenu/RestartButton\n"
          "at 0.3 tap RestartButton\n");
    until(0.2);
    EXPECT_EQ(lose->pressed, 1);
    EXPECT_EQ(win->pressed, 0);
    // A plain name takes the first live one in hierarchy order.
    until(0.4);
    EXPECT_EQ(win->pressed, 1);
    EXPECT_EQ(lose->pressed, 1);
}

TEST_F(TapScript, APlainNameSkipsHiddenElementsOfThatName) {
    // `win` is the log on the button itself, so its parent is WinMenu. Hiding the menu hides the
    // button, which stays active in its own right.
    win->gameObject().parent()->setActive(false);
    play_("at 0.1 tap RestartButton\n");
    until(0.2);
    EXPECT_EQ(lose->pressed, 1);
    EXPECT_EQ(win->pressed, 0);
}

// One way for a tap to fail. `name` also tells the test how to prepare the scene and `error` is
// compared word for word.
struct Unreachable {
    const char* name;
    const char* script;
    const char* error;
};

// GoogleTest finds this by its name and argument type and prints the case name in place of the
// struct's bytes.
void PrintTo(const Unreachable& c, std::ostream* os) {
    *os << c.name;
}

class TapNotOnScreen : public TapScript, public ::testing::WithParamInterface<Unreachable> {};

TEST_P(TapNotOnScreen, StopsTheScriptWithAnErrorNamingLineAndReason) {
    const Unreachable c = GetParam();
    if (std::string(c.name) == "Hidden") {
        panel->setActive(false);
    }
    if (std::string(c.name) == "OffScreen") {
        // The button is 300 x 100, so its centre moves to (1350, 250), past the right edge at
        // 1080. The error counts y from the top, where 1920 - 250 = 1670.
        play->getComponent<engine::RectTransform>()->anchoredPosition = {1200, 200};
    }
    play_(std::string("at 0.1 touch 1 down 10 10\n") + c.script + "at 0.5 key C\n");
    until(0.3);
    EXPECT_EQ(in.scriptError(), c.error);
    EXPECT_FALSE(in.scriptRunning());
    // Runs past 0.5, when the key would have been pressed.
    until(0.6);
    // Nothing after the failed tap is played.
    EXPECT_FALSE(in.getKey(engine::Key::C));
    EXPECT_EQ(log->pressed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapNotOnScreen,
    ::testing::Values(
        Unreachable{"Unknown", "at 0.2 tap PlayButon\n",
                    "taps.txt:2: tap PlayButon: no interface element is named 'PlayButon'"},
        Unreachable{"Hidden", "at 0.2 tap Home/Panel/PlayButton\n",
                    "taps.txt:2: tap Home/Panel/PlayButton: 'Home/Panel/PlayButton' is hidden"},
        Unreachable{"OffScreen", "at 0.2 tap PlayButton\n",
                    "taps.txt:2: tap PlayButton: the centre of 'PlayButton' (1350, 1670 from the "
                    "top left) is off the 1080x1920 screen"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TapScriptParse, TapNeedsAName) {
    // The missing name is found while parsing, so no script comes back and no world is needed.
    auto r = engine::parseInputScript("at 1 tap\n", "taps.txt");
    EXPECT_FALSE(r.script);
    EXPECT_EQ(r.error, "taps.txt:1: expected 'at TIME tap NAME' or 'at TIME tap PATH/TO/ELEMENT'");
}

} // namespace
