// The input service's frame picture: touches, mouse, keys and axes, from queued
// platform events over real frames.

#include "input_harness.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Key;
using engine::TouchPhase;
using Kind = engine::InputEvent::Kind;

// Checks what the input service reports for each frame. Tests queue events through the harness
// helpers or in.queue(), and frame() turns them into the touches, buttons, keys and axes that are
// then read from `in`. Began, Ended, down and up each show for a single frame, so the number of
// frame() calls between two checks matters as much as the events do.
class InputFrames : public inputtest::UiWorld {};

TEST_F(InputFrames, ATouchGoesThroughItsPhasesWithPerFrameDeltas) {
    struct Step {
        const char* action; // "down", "move", "up", ""
        glm::vec2 at;
        TouchPhase phase;
        glm::vec2 delta;
    };
    // Each delta is measured from the position of the frame before: 110 - 100 = 10 and 195 - 200 =
    // -5. The empty step keeps the finger where it was, so the next move counts from 110 and gives
    // 20. The up carries a last bit of movement of its own, 131 - 130 = 1.
    const std::vector<Step> steps = {
        {"down", {100, 200}, TouchPhase::Began, {0, 0}},
        {"move", {110, 195}, TouchPhase::Moved, {10, -5}},
        {"", {0, 0}, TouchPhase::Stationary, {0, 0}},
        {"move", {130, 195}, TouchPhase::Moved, {20, 0}},
        {"up", {131, 196}, TouchPhase::Ended, {1, 1}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Step& s = steps[i];
        if (std::string(s.action) == "down") {
            touchDown(5, s.at);
        } else if (std::string(s.action) == "move") {
            touchMove(5, s.at);
        } else if (std::string(s.action) == "up") {
            touchUp(5, s.at);
        }
        frame();
        ASSERT_EQ(in.touchCount(), 1);
        // The platform's id 5 is not passed on; the finger gets number 0 and keeps it through all
        // its phases.
        EXPECT_EQ(in.touch(0).fingerId, 0);
        EXPECT_EQ(in.touch(0).phase, s.phase);
        EXPECT_EQ(in.touch(0).deltaPosition, s.delta);
    }
    // An ended touch stays in the list for the frame that reports it and is dropped in the next.
    frame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(InputFrames, SeveralMovesInOneFrameAddUpToOneDelta) {
    touchDown(1, {0, 0});
    frame();
    touchMove(1, {5, 0});
    touchMove(1, {9, 3});
    // The delta runs from the last frame's (0, 0) to the final (9, 3). Counting only the last move
    // would give (4, 3).
    frame();
    EXPECT_EQ(in.touch(0).position, glm::vec2(9, 3));
    EXPECT_EQ(in.touch(0).deltaPosition, glm::vec2(9, 3));
}

TEST_F(InputFrames, FingersTakeTheLowestFreeNumberAndAreListedByIt) {
    touchDown(100, {1, 1});
    touchDown(200, {2, 2});
    frame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).fingerId, 0);
    EXPECT_EQ(in.touch(1).fingerId, 1);

    touchUp(100, {1, 1});
    frame(); // finger 0 ends
    frame(); // and is gone
    ASSERT_EQ(in.touchCount(), 1);
    // The index in the list is not the finger number: with finger 0 gone, finger 1 sits at index 0
    // and keeps its number.
    EXPECT_EQ(in.touch(0).fingerId, 1);
    EXPECT_EQ(in.touch(0).position, glm::vec2(2, 2));

    touchDown(300, {3, 3}); // takes the freed 0 and comes first in the list
    frame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).fingerId, 0);
    EXPECT_EQ(in.touch(0).position, glm::vec2(3, 3));
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(1).phase, TouchPhase::Stationary);
}

TEST_F(InputFrames, ATapInsideOneFrameIsSeenLandingThenLifting) {
    touchDown(1, {10, 10});
    touchUp(1, {12, 10});
    // Both events wait for the same frame. The lift is held back to the next one, so that a quick
    // tap still shows a Began before its Ended.
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    frame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(InputFrames, EventsTakenBetweenFramesAreHandedOverAndNotProcessed) {
    int polls = 0;
    in.setPlatformPoll([&] {
        ++polls;
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = engine::Key::Space;
        in.queue(e);
        in.setPlatformPoll({});
    });
    touchDown(1, {10, 10});
    // takeQueued() runs the platform poll before it empties the queue, so the touch queued earlier
    // comes first and the polled Space second.
    const std::vector<engine::InputEvent> taken = in.takeQueued();
    EXPECT_EQ(polls, 1); // the platform was asked for its events
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, engine::InputEvent::Kind::TouchDown);
    EXPECT_EQ(taken[1].key, engine::Key::Space);
    // The taken events have left the queue, so this frame has nothing to apply and neither the
    // finger nor the key shows up.
    frame();
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_FALSE(in.getKey(engine::Key::Space));
    EXPECT_TRUE(in.takeQueued().empty());
}

TEST_F(InputFrames, KeysAreDownHeldAndUpInTheirFrames) {
    key(Kind::KeyDown, Key::W);
    frame();
    EXPECT_TRUE(in.getKeyDown(Key::W));
    EXPECT_TRUE(in.getKey(Key::W));
    // With no new event the key stays held, but getKeyDown() is true only in the frame of the
    // press.
    frame();
    EXPECT_FALSE(in.getKeyDown(Key::W));
    EXPECT_TRUE(in.getKey(Key::W));
    key(Kind::KeyDown, Key::W); // a repeated down changes nothing
    frame();
    EXPECT_FALSE(in.getKeyDown(Key::W));
    key(Kind::KeyUp, Key::W);
    frame();
    EXPECT_TRUE(in.getKeyUp(Key::W));
    EXPECT_FALSE(in.getKey(Key::W));
    frame();
    EXPECT_FALSE(in.getKeyUp(Key::W));
    EXPECT_FALSE(in.getKey(Key::A));

    // Down and up between two frames: down in one, up in the next.
    key(Kind::KeyDown, Key::C);
    key(Kind::KeyUp, Key::C);
    frame();
    EXPECT_TRUE(in.getKeyDown(Key::C));
    EXPECT_FALSE(in.getKeyUp(Key::C));
    frame();
    EXPECT_TRUE(in.getKeyUp(Key::C));
    EXPECT_FALSE(in.getKey(Key::C));
}

TEST_F(InputFrames, MouseButtonsAndMouseXAxis) {
    // Gives the mouse a known starting point, so that the next event is a move of exactly (30,
    // -10).
    mouseMove({100, 100});
    frame();
    mouseDown({130, 90}, 0);
    frame();
    EXPECT_TRUE(in.getMouseButtonDown(0));
    EXPECT_FALSE(in.getMouseButtonDown(1));
    EXPECT_EQ(in.mousePosition(), glm::vec2(130, 90));
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 3.0f); // 30 px x 0.1
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), -1.0f);
    frame();
    EXPECT_TRUE(in.getMouseButton(0));
    // The axis gives the movement of one frame and not a position, so it falls back to zero while
    // the button is still held.
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 0.0f);
    mouseUp({130, 90}, 0);
    frame();
    EXPECT_TRUE(in.getMouseButtonUp(0));
    EXPECT_FALSE(in.getMouseButton(0));
}

TEST_F(InputFrames, MouseXFollowsTheFirstTouchWhenTheMouseIsStill) {
    touchDown(1, {500, 500});
    frame();
    touchMove(1, {480, 500});
    frame();
    // The finger went 20 px to the left, and -20 x 0.1 = -2.
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), -2.0f);
    mouseMove({10, 0}); // the mouse, when it moves, wins
    touchMove(1, {400, 500});
    frame();
    // The mouse moved 10 px, which gives 1. The finger's 80 px to the left would have given -8.
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 1.0f);
}

TEST_F(InputFrames, UnknownAxisReadsZero) {
    EXPECT_EQ(in.getAxis("Horizontal"), 0.0f);
}

TEST_F(InputFrames, LosingFocusReleasesKeysButtonsAndCancelsTouches) {
    key(Kind::KeyDown, Key::Space);
    mouseDown({1, 1});
    touchDown(1, {5, 5});
    frame();
    queue(Kind::FocusLost, {0, 0});
    frame();
    // The key and the button got no up event of their own; losing focus reports them as released
    // in this frame. The touch ends as Canceled and not as Ended, which keeps it apart from a real
    // lift.
    EXPECT_TRUE(in.getKeyUp(Key::Space));
    EXPECT_TRUE(in.getMouseButtonUp(0));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputFrames, ScreenSizeDefaultsToPortraitAndFollowsEvents) {
    // Creating a second service makes it the one engine::input() returns. The ScreenSize event
    // below goes to the fixture's own `in`, the one that frame() steps.
    engine::Input fresh;
    EXPECT_EQ(fresh.screenWidth(), 1080);
    EXPECT_EQ(fresh.screenHeight(), 1920);
    EXPECT_EQ(&engine::input(), &fresh); // the newest is current
    engine::InputEvent e;
    e.kind = Kind::ScreenSize;
    e.width = 2400;
    e.height = 1080;
    in.queue(e);
    frame();
    EXPECT_EQ(in.screenWidth(), 2400);
    EXPECT_EQ(in.screenHeight(), 1080);
}

TEST(InputKeys, NamesRoundTrip) {
    // Value 0 is left out, and Count ends the loop, so a key added before Count is covered without
    // touching the test.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_EQ(engine::keyFromName(engine::keyName(k)), k) << engine::keyName(k);
    }
    // The loop tries only the spelling keyName() gives, so the other accepted forms are checked
    // here: lower case, and Enter as a second name for Return.
    EXPECT_EQ(engine::keyFromName("escape"), Key::Escape);
    EXPECT_EQ(engine::keyFromName("Enter"), Key::Return);
    EXPECT_FALSE(engine::keyFromName("Unknown"));
}

} // namespace
