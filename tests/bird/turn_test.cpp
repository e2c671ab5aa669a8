// The bird's banking in a real level scene: swipes on the right half of the screen
// while the bird flies, the asymmetric thresholds, the ease-back and its wait while
// the bird hovers, the value's cap and the animation a frame behind.

#include "bird_view.hpp"

namespace birdtest {
namespace {

constexpr std::int64_t kFly = 1;
constexpr std::int64_t kSwipe = 2;
constexpr glm::vec2 kRight{1400.0f, 600.0f};

class BirdTurnTest : public BirdView {
protected:
    void SetUp() override {
        BirdView::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        holdFly(kFly);
        frame();
        ASSERT_FALSE(state->Idle);
    }
    // A swipe finger lands at `at` and moves by `dx` pixels a frame for `frames` frames.
    glm::vec2 swipe(glm::vec2 at, float dx, int count, bool land = true) {
        if (land) {
            touchDown(kSwipe, at);
            frame();
        }
        for (int i = 0; i < count; ++i) {
            at.x += dx;
            touchMove(kSwipe, at);
            frame();
        }
        return at;
    }
    float step() const { return 0.02f * turn->_speed; }
};

TEST_F(BirdTurnTest, ASwipeOnTheLeftHalfNeverTracks) {
    swipe({300.0f, 600.0f}, 12.0f, 20);
    EXPECT_TRUE(turn->find_Touch);
    EXPECT_EQ(turn->x, 0.0f);
    // Half the width exactly is not the right half.
    swipe({960.0f, 700.0f}, 0.0f, 3);
    EXPECT_TRUE(turn->find_Touch);
}

TEST_F(BirdTurnTest, RightSwipesBankRightHoldingStillEasesBackAtOnce) {
    const glm::vec2 at = swipe(kRight, 10.0f, 5);
    EXPECT_FALSE(turn->find_Touch);
    EXPECT_EQ(turn->finger_ID, 1); // the fly finger landed first, as 0
    EXPECT_NEAR(turn->x, 5 * step(), 1e-5f);
    EXPECT_FALSE(turn->return_To_Idle);
    const float banked = turn->x;
    touchMove(kSwipe, at); // no movement this frame
    frame();
    EXPECT_TRUE(turn->return_To_Idle);
    EXPECT_EQ(turn->x, banked);
    frame();
    EXPECT_NEAR(turn->x, banked - step(), 1e-5f);
    frames(10);
    EXPECT_EQ(turn->x, 0.0f);
    frames(5);
    EXPECT_EQ(turn->x, 0.0f); // straight stays straight while the finger rests
}

TEST_F(BirdTurnTest, TheValueStopsGrowingPastOneButMayEndAboveIt) {
    swipe(kRight, 8.0f, 60);
    const float top = turn->x;
    EXPECT_GE(top, 1.0f);
    EXPECT_LT(top, 1.0f + step());
    swipe(kRight, 8.0f, 10, false);
    EXPECT_EQ(turn->x, top);
    // And to the left down to -1.
    swipe(kRight, -8.0f, 120, false);
    EXPECT_LE(turn->x, -1.0f);
    EXPECT_GT(turn->x, -1.0f - step());
}

TEST_F(BirdTurnTest, TheAnimationGetsTheValueAFrameLate) {
    glm::vec2 at = kRight;
    touchDown(kSwipe, at);
    frame();
    float before = turn->x;
    for (int i = 0; i < 8; ++i) {
        at.x += 6.0f;
        touchMove(kSwipe, at);
        frame();
        EXPECT_FLOAT_EQ(animator->getFloat("X"), before);
        EXPECT_GT(turn->x, before);
        before = turn->x;
    }
}

struct ThresholdCase {
    const char* name;
    float dx;  // pixels a frame
    int sign;  // how x moves
    bool rest; // the ease-back is asked for
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.name;
}

class Threshold : public BirdTurnTest, public testing::WithParamInterface<ThresholdCase> {};

TEST_P(Threshold, DecidesBetweenBankingAndEasingBack) {
    const ThresholdCase& c = GetParam();
    const glm::vec2 at = swipe(kRight, 10.0f, 1); // banking right, no ease-back asked
    ASSERT_FALSE(turn->return_To_Idle);
    const float banked = turn->x;
    swipe(at, c.dx, 1, false);
    const float moved = turn->x - banked;
    EXPECT_EQ((moved > 1e-6f) - (moved < -1e-6f), c.sign) << moved;
    EXPECT_EQ(turn->return_To_Idle, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Bird, Threshold,
                         testing::Values(ThresholdCase{"Right2_5", 2.5f, 1, false},
                                         ThresholdCase{"Right2", 2.0f, 0, true},
                                         ThresholdCase{"Left2", -2.0f, 0, true},
                                         ThresholdCase{"LeftExactly2_5", -2.5f, 0, false},
                                         ThresholdCase{"Left3", -3.0f, -1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BirdTurnTest, TheEaseBackWaitsWhileTheBirdHovers) {
    const glm::vec2 at = swipe(kRight, 10.0f, 6);
    touchMove(kSwipe, at);
    frame();
    ASSERT_TRUE(turn->return_To_Idle);
    const float banked = turn->x;
    releaseFly(kFly);
    frame();
    ASSERT_TRUE(state->Idle);
    frames(20);
    EXPECT_EQ(turn->x, banked);
    holdFly(kFly);
    frame();
    EXPECT_LT(turn->x, banked);
}

TEST_F(BirdTurnTest, ALiftedFingerEasesBackAndIsLetGo) {
    const glm::vec2 at = swipe(kRight, 10.0f, 4);
    touchUp(kSwipe, at);
    frame();
    EXPECT_TRUE(turn->return_To_Idle);
    EXPECT_TRUE(turn->find_Touch);
    frames(10);
    EXPECT_EQ(turn->x, 0.0f);
}

// A lower finger lifting moves the tracked finger up the touch list; it is still
// found by its id, and the finger now at its old list position (the one holding the
// fly button) does not take over.
TEST_F(BirdTurnTest, TheTrackedFingerKeepsBankingWhenALowerOneLifts) {
    releaseFly(kFly);
    frame();
    touchDown(7, {300.0f, 800.0f}); // a resting finger on the left: id 0
    frame();
    touchDown(kSwipe, kRight); // id 1
    frame();
    holdFly(kFly); // id 2
    frame();
    ASSERT_EQ(turn->finger_ID, 1);
    glm::vec2 at = kRight;
    for (int i = 0; i < 8; ++i) {
        at.x += 10.0f;
        touchMove(kSwipe, at);
        if (i == 2) {
            touchUp(7, {300.0f, 800.0f});
        }
        const float before = turn->x;
        frame();
        EXPECT_NEAR(turn->x, before + step(), 1e-5f) << "frame " << i;
        EXPECT_FALSE(turn->return_To_Idle);
    }
    EXPECT_EQ(turn->finger_ID, 1);
}

} // namespace
} // namespace birdtest
