// Input scripts: the parser's checks and messages, and playing a script through
// real frames into the input service.

#include "input_harness.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>

namespace {

using engine::InputEvent;
using engine::Key;
using engine::TouchPhase;
using Kind = engine::InputEvent::Kind;

// The times, positions and line numbers expected below are those of this fixture, so an edit there
// has to be matched here.
const std::string kWalkthrough = std::string(MAZEWING_TEST_FIXTURES) + "/input/walkthrough.txt";

TEST(InputScriptParse, ReadsEveryCommandOfTheWalkthrough) {
    auto r = engine::loadInputScript(kWalkthrough);
    ASSERT_TRUE(r.script) << r.error;
    const engine::InputScript& s = *r.script;
    ASSERT_TRUE(s.screen);
    EXPECT_EQ(*s.screen, glm::ivec2(1080, 1920));

    struct Expect {
        double time;
        Kind kind;
        int line;
    };
    const std::vector<Expect> expected = {
        {0.5, Kind::TouchDown, 4},  {0.6, Kind::TouchMove, 5},    {1.2, Kind::TouchUp, 6},
        {2.0, Kind::MouseDown, 7},  {2.1, Kind::MouseMove, 8},    {2.4, Kind::MouseUp, 9},
        {2.5, Kind::MouseDown, 10}, {2.6, Kind::MouseUp, 11},     {3.0, Kind::KeyDown, 12},
        {3.0, Kind::KeyUp, 12},     {3.5, Kind::KeyDown, 13},     {3.6, Kind::KeyUp, 14},
        {4.0, Kind::TouchDown, 15}, {4.0, Kind::TouchCancel, 16}, {4.5, Kind::ScreenSize, 17},
    };
    // Stops here on a mismatch, because the loop and the checks after it index the entries by
    // position.
    ASSERT_EQ(s.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        // Times are kept in whole nanoseconds; rounding keeps a product that falls just under a
        // whole number from losing one.
        EXPECT_EQ(s.entries[i].timeNs, std::llround(expected[i].time * 1e9));
        EXPECT_EQ(s.entries[i].event.kind, expected[i].kind);
        EXPECT_EQ(s.entries[i].line, expected[i].line);
    }
    // This is the number written in the script, not the fingerId a touch reports when played,
    // which starts from 0.
    EXPECT_EQ(s.entries[0].event.finger, 1);
    EXPECT_EQ(s.entries[0].event.position, glm::vec2(300, 400));
    // The length of the slide, not its end: starting at 0.6 it runs to 1.1.
    EXPECT_EQ(s.entries[1].overNs, 500'000'000);
    // A lift names no place, so playing it has to use the place the finger has reached.
    EXPECT_FALSE(s.entries[2].hasPosition);
    EXPECT_EQ(s.entries[6].event.button, 1); // right
    EXPECT_TRUE(s.entries[7].hasPosition);
    EXPECT_EQ(s.entries[7].event.position, glm::vec2(30, 40));
    EXPECT_EQ(s.entries[8].event.key, Key::C);
    EXPECT_EQ(s.entries[11].event.key, Key::Space); // names ignore case
    EXPECT_EQ(s.entries[14].event.width, 1920);
}

// One whole script and the exact message it must give.
struct Broken {
    const char* text;
    const char* error;
};

// GoogleTest finds this by its name and argument type. Without it a failing case would be shown as
// the raw bytes of two pointers.
void PrintTo(const Broken& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class InputScriptBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(InputScriptBroken, NamesTheFileLineAndMistake) {
    // The second argument is only the name used in messages; no such file is opened.
    auto r = engine::parseInputScript(GetParam().text, "moves.txt");
    // One bad line gives no script at all, even when the lines before it are good.
    EXPECT_FALSE(r.script);
    EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptBroken,
    ::testing::Values(
        Broken{"tuch 1 down 3 4", "moves.txt:1: unknown command 'tuch' (expected 'at TIME ...', "
                                  "'screen W H' or '#')"},
        Broken{"# fine\nat soon touch 1 down 3 4",
               "moves.txt:2: the time must be a number, got 'soon'"},
        Broken{"at -1 key C", "moves.txt:1: the time must not be negative, got '-1'"},
        Broken{"at 2 key C\nat 1 key D", "moves.txt:2: time 1 comes before the time of line 1"},
        Broken{"at 1 touch 1 move 3 4", "moves.txt:1: touch 1 moves but is not down"},
        Broken{"at 1 touch 1 down 3 4\n\nat 2 touch 1 down 5 6",
               "moves.txt:3: touch 1 is already down (since line 1)"},
        Broken{"at 1 touch 1 up", "moves.txt:1: touch 1 is lifted but is not down"},
        Broken{"at 1 touch one down 3 4",
               "moves.txt:1: the finger must be a whole number, got 'one'"},
        Broken{"at 1 touch 1 down 3", "moves.txt:1: expected 'at TIME touch FINGER down X Y'"},
        Broken{"at 1 touch 1 down 3 y", "moves.txt:1: y must be a number, got 'y'"},
        Broken{"at 1 touch 1 down 3 4\nat 2 touch 1 move 5 6 over 0",
               "moves.txt:2: the slide time must be above 0 (and at most 1000000), got '0'"},
        Broken{"at 1 touch 1 down 3 4\nat 2 touch 1 move 5 6 during 1",
               "moves.txt:2: expected 'at TIME touch FINGER move X Y [over SECONDS]'"},
        Broken{"at 1 touch 1 wiggle",
               "moves.txt:1: unknown touch action 'wiggle' (expected down, move, up or cancel)"},
        Broken{"at 1 mouse up", "moves.txt:1: the left mouse button is released but is not down"},
        Broken{"at 1 mouse down 1 2 middle\nat 2 mouse down 1 2 middle",
               "moves.txt:2: the middle mouse button is already down (since line 1)"},
        Broken{"at 1 key Hyper", "moves.txt:1: unknown key 'Hyper'"},
        Broken{"at 1 key C up", "moves.txt:1: key C is released but is not down"},
        Broken{"at 1 key W down\nat 2 key W", "moves.txt:2: key W is already down (since line 1)"},
        Broken{"at 1 joystick left", "moves.txt:1: unknown input 'joystick' (expected touch, "
                                     "mouse, key, tap or screen)"},
        Broken{"screen 1080", "moves.txt:1: expected 'screen WIDTH HEIGHT'"},
        Broken{"screen 0 1920", "moves.txt:1: the width must be a whole number above 0, got '0'"},
        Broken{"screen 1 2\nscreen 3 4", "moves.txt:2: the screen size is already set on line 1 "
                                         "(use 'at T screen W H' to change it later)"},
        Broken{"at 1", "moves.txt:1: expected 'at TIME touch|mouse|key|tap|screen ...'"}),
    [](const auto& param) {
        const auto& c = param.param;
        // GoogleTest needs a distinct name for each case, and this one is made from the script's
        // text, so no text may appear twice.
        return testsupport::caseName(c.text);
    });

TEST(InputScriptParse, MissingFileIsNamed) {
    // Nothing was read, so the message carries no line number.
    auto r = engine::loadInputScript("/nonexistent/moves.txt");
    EXPECT_FALSE(r.script);
    EXPECT_EQ(r.error, "/nonexistent/moves.txt: cannot read the input script");
}

TEST(InputScriptParse, AFolderIsNamedAsOne) {
    // This folder exists, so the load cannot end in the missing file's message instead.
    const std::string dir = ::testing::TempDir();
    auto r = engine::loadInputScript(dir);
    EXPECT_FALSE(r.script);
    EXPECT_EQ(r.error, std::filesystem::path(dir).string() + ": is a folder, not an input script");
}

// ---------------------------------------------------------------------------
// Playing

class InputScriptPlay : public inputtest::UiWorld {
protected:
    // Runs frames until real time reaches `seconds` (the frame that crosses it runs).
    void until(double seconds) {
        // Summed steps of 1/60 can end a hair below the wanted time; the small allowance stops
        // that from costing an extra frame. A time already reached runs no frame, so calls have to
        // go forward in time.
        while (world.time().realtimeSinceStartup + 1e-9 < seconds) {
            frame();
        }
    }
};

TEST_F(InputScriptPlay, TheWalkthroughDrivesTouchesMouseKeysAndScreen) {
    std::string error;
    // The fixture already set the script's own size, so another one is needed to show that the
    // script changes it.
    in.setScreenSize(10, 10);
    ASSERT_TRUE(engine::loadInputScriptFile(kWalkthrough, error)) << error;
    EXPECT_EQ(in.screenWidth(), 1080); // the script's screen line applies at once
    EXPECT_TRUE(in.scriptRunning());

    // Runs 29 frames, to about 0.483 s, so the next call runs exactly one more: the frame in which
    // the finger lands.
    until(0.48);
    EXPECT_EQ(in.touchCount(), 0);
    until(0.5);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).fingerId, 0); // script finger 1 is the first finger
    EXPECT_EQ(in.touch(0).position, glm::vec2(300, 400));

    // Halfway through the slide (0.6 ... 1.1) the finger is halfway.
    until(0.85);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_NEAR(in.touch(0).position.x, 400.0f, 200.0f / 30.0f); // within one frame's step
    // The slide covers 200 pixels in 0.5 s, which is 30 frames, so each frame moves the finger by
    // 200 / 30, about 6.67.
    EXPECT_NEAR(in.touch(0).deltaPosition.x, 200.0f / 30.0f, 0.01f);

    // The slide ended at 1.1, so by now whole frames have passed without movement.
    until(1.15);
    EXPECT_EQ(in.touch(0).position, glm::vec2(500, 400));
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    // An ended touch is still listed in the frame of its lift and is gone in the next.
    until(1.2);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.touch(0).position, glm::vec2(500, 400)); // lifted where it was
    frame();
    EXPECT_EQ(in.touchCount(), 0);

    until(2.0);
    EXPECT_TRUE(in.getMouseButtonDown(0));
    EXPECT_EQ(in.mousePosition(), glm::vec2(800, 900));
    until(2.3);
    EXPECT_TRUE(in.getMouseButton(0));
    EXPECT_EQ(in.mousePosition(), glm::vec2(900, 900));
    until(2.4);
    EXPECT_TRUE(in.getMouseButtonUp(0));
    until(2.5);
    // The right button goes down after the left was let go, so the two states must not mix.
    EXPECT_TRUE(in.getMouseButtonDown(1));
    EXPECT_FALSE(in.getMouseButton(0));
    until(2.6);
    EXPECT_TRUE(in.getMouseButtonUp(1));
    // This release names its own place, and the pointer goes there.
    EXPECT_EQ(in.mousePosition(), glm::vec2(30, 40));

    // Stops one frame before the tap, to show that the key is not pressed early.
    until(2.98);
    EXPECT_FALSE(in.getKey(Key::C));
    until(3.0);
    EXPECT_TRUE(in.getKeyDown(Key::C)); // a tap: down in one frame ...
    EXPECT_TRUE(in.getKey(Key::C));
    EXPECT_FALSE(in.getKeyUp(Key::C));
    frame();
    EXPECT_TRUE(in.getKeyUp(Key::C)); // ... up in the next
    EXPECT_FALSE(in.getKey(Key::C));
    EXPECT_FALSE(in.getKeyDown(Key::C));
    // Between the press at 3.5 and the release at 3.6, so the key is held.
    until(3.55);
    EXPECT_TRUE(in.getKey(Key::Space));
    until(3.6);
    EXPECT_TRUE(in.getKeyUp(Key::Space));

    // Landing and cancelled in one frame: seen landing, then cancelled next frame.
    until(4.0);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Canceled);

    until(4.5);
    EXPECT_EQ(in.screenWidth(), 1920);
    EXPECT_EQ(in.screenHeight(), 1080);
    // The screen change was the last entry, so nothing is left to play.
    EXPECT_FALSE(in.scriptRunning());
}

TEST_F(InputScriptPlay, ANewActionEndsASlideWhereItHasGot) {
    // The lift comes halfway through a slide from 0 to 100 that should take one second, so the
    // finger ends at 50.
    auto r = engine::parseInputScript("at 0 touch 1 down 0 0\n"
                                      "at 0 touch 1 move 100 0 over 1\n"
                                      "at 0.5 touch 1 up\n",
                                      "slide.txt");
    ASSERT_TRUE(r.script) << r.error;
    in.installScript(std::move(*r.script));
    until(0.5);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    EXPECT_NEAR(in.touch(0).position.x, 50.0f, 1e-3f);
    // Goes on to 1.5 s, past the time at which the slide would have ended.
    frames(60);
    EXPECT_EQ(in.touchCount(), 0); // the slide does not go on after the lift
    EXPECT_FALSE(in.scriptRunning());
}

TEST_F(InputScriptPlay, BrokenFileInstallsNothing) {
    const std::string path = ::testing::TempDir() + "/broken_moves.txt";
    std::ofstream(path) << "at 1 touch 1 down 3 4\nat 2 touch 2 up\n";
    std::string error;
    EXPECT_FALSE(engine::loadInputScriptFile(path, error));
    EXPECT_EQ(error, path + ":2: touch 2 is lifted but is not down");
    // The good first line must not be played either.
    EXPECT_FALSE(in.scriptRunning());
}

} // namespace
