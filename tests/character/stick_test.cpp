// The floating touch stick on the arena's touch controls, driven by real fingers
// through the platform's event queue: where the ring appears, how a finger's offset
// becomes the stick's input (radius, interface scale, dead zone, clamping, axis
// options, snapping), the gates in front of the drag, and the movement record it
// writes.

#include "arena.hpp"
#include "support/case_name.hpp"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace {

using chartest::ArenaTest;
using game::AxisOptions;

class Stick : public ArenaTest {
protected:
    engine::GameObject& ring() { return stick->background->gameObject(); }
    // Measured in screen pixels, so it can be compared directly with the position of a touch.
    glm::vec2 ringCentre() { return stick->background->screenRect().center(); }
};

TEST_F(Stick, TheRingAppearsUnderTheFingerAndGoesWithIt) {
    EXPECT_FALSE(ring().activeSelf()); // hidden from the first frame on
    EXPECT_TRUE(state->Idle);
    EXPECT_FALSE(state->Moving);

    // Touches are only queued here; the stick sees them when the next frame runs. This is why the
    // tests pair each step with a frame.
    touchDown(1, kStickAt);
    frame();
    EXPECT_TRUE(ring().activeSelf());
    EXPECT_NEAR(ringCentre().x, kStickAt.x, 1e-3);
    EXPECT_NEAR(ringCentre().y, kStickAt.y, 1e-3);
    EXPECT_TRUE(stick->pressed);
    EXPECT_FALSE(state->Idle);
    EXPECT_TRUE(state->Moving);
    EXPECT_EQ(state->MovementSpeed, 0.0f);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));

    // 60 pixels up over a radius of 120 gives 0.5. The vertical input becomes the z part of the
    // movement, with y left at zero.
    touchMove(1, kStickAt + glm::vec2(0, 60));
    frame();
    EXPECT_FLOAT_EQ(state->MovementSpeed, 0.5f);
    EXPECT_EQ(stick->movement, glm::vec3(0.0f, 0.0f, 0.5f));

    // Lifting the finger undoes the whole press: ring, input, knob and movement record go back to
    // rest.
    touchUp(1, kStickAt + glm::vec2(0, 60));
    frame();
    EXPECT_FALSE(ring().activeSelf());
    EXPECT_FALSE(stick->pressed);
    EXPECT_TRUE(state->Idle);
    EXPECT_FALSE(state->Moving);
    EXPECT_EQ(state->MovementSpeed, 0.0f);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_EQ(stick->handle->anchoredPosition, glm::vec2(0.0f));

    // The next touch lands somewhere else: the ring follows it there.
    touchDown(2, {350, 1500});
    frame();
    EXPECT_NEAR(ringCentre().x, 350.0f, 1e-3);
    EXPECT_NEAR(ringCentre().y, 1500.0f, 1e-3);
}

// The expected input is the offset divided by the radius of 120, before dead zone and clamping:
// {30, -45} gives {0.25, -0.375}.
struct DragCase {
    const char* what;
    glm::vec2 offset; // pixels from where the finger landed
    float deadZone;
    float handleRange;
    glm::vec2 input;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.what;
}

class StickDrag : public Stick, public ::testing::WithParamInterface<DragCase> {};

TEST_P(StickDrag, OffsetOverRadiusWithDeadZoneAndClamp) {
    const DragCase& c = GetParam();
    // Set before the finger lands, so the whole drag runs with the values of the case.
    stick->deadZone = c.deadZone;
    stick->handleRange = c.handleRange;
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + c.offset);
    frame();
    EXPECT_NEAR(stick->input.x, c.input.x, 1e-5) << c.what;
    EXPECT_NEAR(stick->input.y, c.input.y, 1e-5) << c.what;
    EXPECT_NEAR(stick->Horizontal(), c.input.x, 1e-5) << c.what;
    EXPECT_NEAR(stick->Vertical(), c.input.y, 1e-5) << c.what;
    // The knob is drawn at input x radius x handle range.
    const glm::vec2 knob = c.input * kRadius * c.handleRange;
    // With the short travel an input of 0.5 puts the knob at 0.5 x 120 x 0.5 = 30 units. The
    // handle range changes the drawing, not the input.
    EXPECT_NEAR(stick->handle->anchoredPosition.x, knob.x, 1e-3) << c.what;
    EXPECT_NEAR(stick->handle->anchoredPosition.y, knob.y, 1e-3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickDrag,
    ::testing::Values(
        DragCase{"half right", {60, 0}, 0.1f, 1.0f, {0.5f, 0.0f}},
        DragCase{"diagonal", {30, -45}, 0.1f, 1.0f, {0.25f, -0.375f}},
        DragCase{"beyond the ring is clamped", {0, -480}, 0.1f, 1.0f, {0, -1}},
        DragCase{"beyond diagonally", {240, 240}, 0.1f, 1.0f, {0.70710678f, 0.70710678f}},
        DragCase{"inside the dead zone", {6, 6}, 0.1f, 1.0f, {0, 0}},
        DragCase{"exactly on the dead zone", {12, 0}, 0.1f, 1.0f, {0, 0}},
        DragCase{"just past the dead zone", {12.5f, 0}, 0.1f, 1.0f, {12.5f / 120.0f, 0}},
        DragCase{"short knob travel", {60, 60}, 0.0f, 0.5f, {0.5f, 0.5f}}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST_F(Stick, OffsetsAreMeasuredInInterfaceUnits) {
    // On a half-size screen the canvas scale is 0.5: the ring's 120 units are 60 px.
    in().setScreenSize(540, 960);
    touchDown(1, {100, 300});
    frame();
    // 30 pixels over a radius of 60 pixels gives 0.5. Without the canvas scale it would read 0.25.
    touchMove(1, {130, 300});
    frame();
    EXPECT_NEAR(stick->input.x, 0.5f, 1e-5);
    EXPECT_NEAR(stick->input.y, 0.0f, 1e-5);
}

// Shared by the case names and the printed parameters of the axis and snap tests.
std::string axisName(AxisOptions axis) {
    return axis == AxisOptions::Both         ? "Both"
           : axis == AxisOptions::Horizontal ? "Horizontal"
                                             : "Vertical";
}

struct AxisCase {
    AxisOptions axis;
    glm::vec2 offset;
    glm::vec2 input;
};

void PrintTo(const AxisCase& c, std::ostream* os) {
    *os << axisName(c.axis) << ", offset " << c.offset.x << "," << c.offset.y;
}

class StickAxis : public Stick, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(StickAxis, ASingleAxisZeroesTheOther) {
    const AxisCase& c = GetParam();
    // The axis choice has to be in place before the drag, because it is applied when the offset is
    // turned into input.
    stick->axisOptions = c.axis;
    stick->deadZone = 0.1f;
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + c.offset);
    frame();
    EXPECT_NEAR(stick->input.x, c.input.x, 1e-5);
    EXPECT_NEAR(stick->input.y, c.input.y, 1e-5);
}

// In the third case the drag is 110 pixels long, far outside the dead zone, but dropping the
// vertical part leaves 6 / 120 = 0.05, which is inside it. Applying the dead zone first would give
// 0.05 instead of zero.
INSTANTIATE_TEST_SUITE_P(Cases, StickAxis,
                         ::testing::Values(AxisCase{AxisOptions::Horizontal, {60, 90}, {0.5f, 0}},
                                           AxisCase{AxisOptions::Vertical, {60, 90}, {0, 0.75f}},
                                           // The dead zone applies to what is left of the input.
                                           AxisCase{AxisOptions::Horizontal, {6, 110}, {0, 0}},
                                           AxisCase{AxisOptions::Both, {60, 90}, {0.5f, 0.75f}}),
                         [](const auto& param) {
                             // Axis and offset are both needed for unique names: two cases share
                             // the horizontal axis, and three share the offset {60, 90}.
                             const auto& c = param.param;
                             return axisName(c.axis) + "_" +
                                    testsupport::decimalName(static_cast<double>(c.offset.x)) +
                                    "x" + testsupport::decimalName(static_cast<double>(c.offset.y));
                         });

struct SnapCase {
    AxisOptions axis;
    float degreesFromUp; // clockwise, so positive angles lean right
    float horizontal;
    float vertical;
};

void PrintTo(const SnapCase& c, std::ostream* os) {
    *os << axisName(c.axis) << ", " << c.degreesFromUp << " degrees from up";
}

class StickSnap : public Stick, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(StickSnap, SnappedValuesFollowTheAngleFromStraightUp) {
    const SnapCase& c = GetParam();
    stick->axisOptions = c.axis;
    stick->snapX = true;
    stick->snapY = true;
    // Sine goes to x and cosine to y, so zero degrees points up and positive angles lean right. At
    // 0.6 of the radius the finger is inside the ring and well clear of the dead zone, so the
    // angle alone decides the result.
    const float a = glm::radians(c.degreesFromUp);
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + glm::vec2(std::sin(a), std::cos(a)) * (0.6f * kRadius));
    frame();
    // Snapped values are whole numbers, so they are compared exactly.
    EXPECT_EQ(stick->Horizontal(), c.horizontal) << c.degreesFromUp;
    EXPECT_EQ(stick->Vertical(), c.vertical) << c.degreesFromUp;
    // The movement record gets the snapped vertical value.
    EXPECT_EQ(state->MovementSpeed, c.vertical);
}

// With both axes, the horizontal value is zero near straight up or down (20, 170) and the vertical
// one near sideways (80, 100). In between, as at 30 and 60, both are set, which gives the
// diagonals. At 20 degrees a lone horizontal axis still gives 1 where both axes give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StickSnap,
    ::testing::Values(
        SnapCase{AxisOptions::Both, 20, 0, 1}, SnapCase{AxisOptions::Both, 30, 1, 1},
        SnapCase{AxisOptions::Both, -30, -1, 1}, SnapCase{AxisOptions::Both, 60, 1, 1},
        SnapCase{AxisOptions::Both, 80, 1, 0}, SnapCase{AxisOptions::Both, 100, 1, 0},
        SnapCase{AxisOptions::Both, 120, 1, -1}, SnapCase{AxisOptions::Both, 170, 0, -1},
        SnapCase{AxisOptions::Both, -160, 0, -1},
        // One axis: the value's sign, whatever the angle.
        SnapCase{AxisOptions::Horizontal, 20, 1, 0}, SnapCase{AxisOptions::Vertical, 120, 0, -1}),
    [](const auto& param) {
        const auto& c = param.param;
        return axisName(c.axis) + "_" +
               testsupport::decimalName(static_cast<double>(c.degreesFromUp)) + "Degrees";
    });

TEST_F(Stick, UnsnappedValuesAreExact) {
    // Each axis has its own switch. The offset {30, 60} reads 30 / 120 = 0.25 unsnapped, while the
    // vertical 0.5 becomes 1, because the finger is about 27 degrees from straight up.
    stick->snapX = false;
    stick->snapY = true;
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + glm::vec2(30, 60));
    frame();
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.25f);
    EXPECT_EQ(stick->Vertical(), 1.0f);
}

TEST_F(Stick, ASwitchedOffStickReadsZeroAndCentresTheKnob) {
    holdStick({0.5f, 0.5f});
    // Makes sure that there is an input to clear, so the zero below is a real change.
    ASSERT_NE(stick->input, glm::vec2(0.0f));
    stick->actived = false;
    // The drag after switching off is what brings the input and the knob back to zero.
    touchMove(1, kStickAt + glm::vec2(100, 0));
    frame();
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_EQ(stick->handle->anchoredPosition, glm::vec2(0.0f));
    // Moving is still reported while the finger is on the stick.
    EXPECT_TRUE(state->Moving);
    EXPECT_EQ(state->MovementSpeed, 0.0f);
}

TEST_F(Stick, AfterAnOutsideReleaseDragsAreIgnoredUntilTheNextTouch) {
    holdStick({0.5f, 0.0f});
    // Called directly while finger 1 is still down, so the platform goes on sending its moves. The
    // cleared pressed flag is what makes the stick ignore them. Unlike a lifted finger, this call
    // leaves the last input in place.
    stick->TouchUp(); // as the switch to the view from above does
    EXPECT_FALSE(stick->pressed);
    EXPECT_FALSE(stick->background->gameObject().activeSelf());
    EXPECT_TRUE(state->Idle);
    EXPECT_FALSE(state->Moving);

    touchMove(1, kStickAt + glm::vec2(0, 100));
    frame();
    EXPECT_EQ(stick->input, glm::vec2(0.5f, 0.0f)); // unchanged
    EXPECT_FALSE(state->Moving);                    // and no longer written every frame

    touchUp(1, kStickAt + glm::vec2(0, 100));
    frame();
    // A new touch sets the pressed flag again, and from then on drags count as usual.
    touchDown(2, kStickAt);
    frame();
    touchMove(2, kStickAt + glm::vec2(0, 60));
    frame();
    EXPECT_FLOAT_EQ(stick->input.y, 0.5f);
    EXPECT_TRUE(state->Moving);
}

TEST_F(Stick, TheMousePressesTheStickLikeAFinger) {
    mouse(engine::InputEvent::Kind::MouseDown, kStickAt);
    frame();
    // 60 pixels to the left give -60 / 120 = -0.5, the same scale as for a finger.
    mouse(engine::InputEvent::Kind::MouseMove, kStickAt + glm::vec2(-60, 0));
    frame();
    EXPECT_FLOAT_EQ(stick->Horizontal(), -0.5f);
    EXPECT_TRUE(state->Moving);
    mouse(engine::InputEvent::Kind::MouseUp, kStickAt + glm::vec2(-60, 0));
    frame();
    EXPECT_FALSE(state->Moving);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
}

} // namespace
