// The camera-drag field of the arena's touch controls: per-frame finger movement,
// two fingers at once (one steering, one turning the camera), and the mouse.

#include "arena.hpp"

#include "engine/core/log.hpp"
#include "game/character/fixed_touch_field.hpp"

#include <algorithm>

namespace {

using chartest::ArenaTest;
using game::FixedTouchField;

class TouchField : public ArenaTest {
protected:
    void SetUp() override {
        ArenaTest::SetUp();
        field = FixedTouchField::instance.get();
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(&field->gameObject(), find("TouchField"));
    }
    FixedTouchField* field = nullptr;
};

TEST_F(TouchField, MeasuresTheFingersMovementEachFrame) {
    engine::log::startCapture();
    touchDown(5, kFieldAt);
    frame();
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(field->Pressed);
    EXPECT_EQ(field->PointerId, 0);
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));
    const auto start =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.text == "Start"; });
    ASSERT_NE(start, lines.end());
    EXPECT_EQ(start->level, engine::log::Level::Info);

    touchMove(5, kFieldAt + glm::vec2(30, -10));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(30, -10));
    EXPECT_EQ(field->PointerOld, kFieldAt + glm::vec2(30, -10));

    frame(); // the finger rests
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));

    touchMove(5, kFieldAt + glm::vec2(-20, 40));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(-50, 50));

    touchUp(5, kFieldAt + glm::vec2(-20, 40));
    frame();
    EXPECT_FALSE(field->Pressed);
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));
}

TEST_F(TouchField, TwoFingersOneStickOneField) {
    touchDown(1, kStickAt); // finger 0: the stick
    frame();
    touchDown(2, kFieldAt); // finger 1: the camera
    frame();
    EXPECT_TRUE(stick->pressed);
    EXPECT_TRUE(field->Pressed);
    EXPECT_EQ(field->PointerId, 1);

    // Both move in the same frame: each goes to its own element.
    touchMove(1, kStickAt + glm::vec2(0, 60));
    touchMove(2, kFieldAt + glm::vec2(25, 5));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(25, 5));
    EXPECT_FLOAT_EQ(stick->Vertical(), 0.5f);

    // Only the stick finger moves: the camera reads no movement.
    touchMove(1, kStickAt + glm::vec2(60, 60));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.5f);

    touchMove(2, kFieldAt + glm::vec2(-15, 5));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(-40, 0));
    EXPECT_TRUE(state->Moving);
}

// Two thumbs from a script: the stick's finger lands first and lifts while the
// other thumb drags the camera. The field keeps following its own finger (now the
// only one in the touch list) and never jumps.
TEST_F(TouchField, TheStickFingerLiftingLeavesTheCameraWithItsOwnFinger) {
    installScript("at 0.05 touch 1 down 200 600\n"
                  "at 0.10 touch 2 down 800 900\n"
                  "at 0.20 touch 2 move 830 900\n"
                  "at 0.30 touch 1 up\n"
                  "at 0.40 touch 2 move 850 890\n"
                  "at 0.50 touch 2 move 840 890\n"
                  "at 0.60 touch 2 up\n");
    glm::vec2 total{0.0f};
    for (int i = 0; i < 45; ++i) {
        frame();
        total += field->TouchDist;
        EXPECT_LE(glm::length(field->TouchDist), 31.0f) << "a jump at frame " << i;
    }
    EXPECT_FALSE(stick->pressed);
    EXPECT_FALSE(field->Pressed);
    // The finger went from (800, 900) to (840, 890): the field measured all of it,
    // the moves after the stick's lift included.
    EXPECT_EQ(total, glm::vec2(40, -10));
}

TEST_F(TouchField, TheMousePointerIsNoTouchIndexSoTheFieldFollowsTheMouse) {
    mouse(engine::InputEvent::Kind::MouseDown, kFieldAt);
    frame();
    EXPECT_TRUE(field->Pressed);
    EXPECT_EQ(field->PointerId, -1);

    mouse(engine::InputEvent::Kind::MouseMove, kFieldAt + glm::vec2(12, 7));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(12, 7));

    // A finger somewhere else on the screen does not take over.
    touchDown(3, kStickAt);
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));
    mouse(engine::InputEvent::Kind::MouseMove, kFieldAt + glm::vec2(2, 7));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(-10, 0));

    mouse(engine::InputEvent::Kind::MouseUp, kFieldAt + glm::vec2(2, 7));
    frame();
    EXPECT_FALSE(field->Pressed);
}

} // namespace
