// The dash in a real level scene: the dash button and key C, the cooldown ring's
// refill, the dash clip's calls that start and end the burst, the burst's velocity
// on flat ground, on slopes and over a ledge, and an obstacle cutting it short.

#include "skills_harness.hpp"

#include "game/character/char_health.hpp"

#include <glm/geometric.hpp>

#include <cmath>

namespace skillstest {
namespace {

// A test course away from the maze.
constexpr glm::vec3 kCourse{500.0f, 0.0f, 500.0f};

class DashTest : public SkillsTest {
protected:
    // One frame with key C going down (it comes up in the next one).
    void keyCDown() {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = engine::Key::C;
        in().queue(e);
        frame();
        e.kind = engine::InputEvent::Kind::KeyUp;
        in().queue(e);
    }
    // A flat floor built as the levels build theirs: a floor stretch tagged
    // "Ground" with its top at the course's height, and the ground base under it.
    void courseFloor() {
        box("Course Floor", kCourse + glm::vec3(0, -0.1f, 0), {40, 0.2f, 40}, "Ground", 11);
        box("Course Base", kCourse + glm::vec3(0, -0.6f, 0), {40, 1.0f, 40}, "Ground", 11);
    }
    float step() { return world().time().fixedDeltaTime; }
    // Frames until the burst has begun and ended again (at most two seconds).
    void runBurst() {
        ASSERT_LT(framesUntil([&] { return dash->dashing; }, 120), 120) << "the burst never began";
        ASSERT_LT(framesUntil([&] { return !dash->dashing; }, 120), 120) << "the burst never ended";
    }
    // How many bursts began in the recorded steps.
    int burstsBegun() const {
        int n = 0;
        bool was = false;
        for (const auto& s : probe->steps) {
            n += (s.dashing && !was) ? 1 : 0;
            was = s.dashing;
        }
        return n;
    }
    static glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }
};

TEST_F(DashTest, TheRingRefillsIn447StepsWithAGrowingStepAndThenStops) {
    play();
    ASSERT_EQ(ring().fillAmount, 1.0f);
    keyCDown(); // the ring empties and its first refill step runs in this frame
    int steps = 1;
    float last = ring().fillAmount;
    float lastGain = last;
    EXPECT_FLOAT_EQ(last, 0.00001f);
    while (ring().fillAmount < 1.0f && steps < 1000) {
        frame();
        ++steps;
        const float gain = ring().fillAmount - last;
        if (ring().fillAmount < 1.0f) {
            EXPECT_GT(gain, lastGain) << "the step grows at every call";
        }
        lastGain = gain;
        last = ring().fillAmount;
    }
    EXPECT_EQ(steps, 447);
    EXPECT_EQ(ring().fillAmount, 1.0f) << "the fill stops at full";
    EXPECT_TRUE(dash->isInvoking());
    frame(); // the next call finds the ring full and ends the refill
    EXPECT_FALSE(dash->isInvoking());
    EXPECT_EQ(dash->coolDown_Amont_F, 0.0f);
    EXPECT_EQ(ring().fillAmount, 1.0f);
}

TEST_F(DashTest, ThePausedGameHoldsTheRefill) {
    play();
    keyCDown();
    frames(100);
    const float before = ring().fillAmount;
    world().time().timeScale = 0.0f;
    frames(200);
    EXPECT_EQ(ring().fillAmount, before);
    world().time().timeScale = 1.0f;
    frame();
    EXPECT_GT(ring().fillAmount, before);
}

TEST_F(DashTest, TheDashButtonDashesOnlyWithAFullRing) {
    play();
    tap(dashButton());
    EXPECT_EQ(animator->currentState(), "Dash");
    EXPECT_GT(ring().fillAmount, 0.0f);
    EXPECT_LT(ring().fillAmount, 0.001f) << "the ring empties and starts refilling";
    runBurst();
    EXPECT_TRUE(controller->enabled());
    frames(60);
    ASSERT_LT(ring().fillAmount, 1.0f);

    // Refilling: the button does nothing.
    const float refilling = ring().fillAmount;
    probe->steps.clear();
    tap(dashButton());
    EXPECT_FALSE(animator->getBool("Dash")) << "no dash asked for";
    EXPECT_TRUE(controller->enabled());
    EXPECT_GT(ring().fillAmount, refilling) << "the refill goes on where it was";
    frames(60);
    EXPECT_EQ(burstsBegun(), 0);
    EXPECT_NE(animator->currentState(), "Dash");

    // Full again: the button dashes.
    ASSERT_LT(framesUntil([&] { return ring().fillAmount == 1.0f; }, 600), 600);
    tap(dashButton());
    EXPECT_EQ(animator->currentState(), "Dash");
    EXPECT_FALSE(controller->enabled());
}

TEST_F(DashTest, KeyCDashesWhateverTheRingShowsAndRestartsTheRefillFromEmpty) {
    play();
    tap(dashButton());
    runBurst();
    frames(150);
    ASSERT_GT(ring().fillAmount, 0.05f);
    ASSERT_LT(ring().fillAmount, 1.0f);

    probe->steps.clear();
    keyCDown();
    EXPECT_FALSE(controller->enabled()) << "movement off for the dash";
    EXPECT_FLOAT_EQ(ring().fillAmount, 0.00001f) << "emptied, then the first step of a new refill";
    int steps = 1;
    while (ring().fillAmount < 1.0f && steps < 1000) {
        frame();
        ++steps;
    }
    EXPECT_EQ(steps, 447) << "the refill starts over, step included";
    EXPECT_EQ(burstsBegun(), 1);
}

TEST_F(DashTest, DoubleDashGivesTwoDashesBeforeTheCooldownAndAgainAfterIt) {
    game::SecurePrefs::SetInt(game::keys::DoubleDashPower, 1);
    play();
    tap(skillsButton());
    frames(20); // the buttons pop open
    tap(skillButton("DoubleDash"));
    ASSERT_TRUE(skills().doubleDash);
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::DoubleDashPower, 0), 0);

    probe->steps.clear();
    tap(dashButton());
    EXPECT_EQ(ring().fillAmount, 1.0f) << "the first of the pair leaves the ring full";
    EXPECT_EQ(skills().countDoubleDash, 1);
    runBurst();
    tap(dashButton());
    EXPECT_LT(ring().fillAmount, 0.001f) << "the second empties it";
    EXPECT_EQ(skills().countDoubleDash, 0);
    runBurst();
    EXPECT_EQ(burstsBegun(), 2);

    // A third press while refilling does nothing; once full the pair is back.
    tap(dashButton());
    EXPECT_FALSE(animator->getBool("Dash"));
    ASSERT_LT(framesUntil([&] { return ring().fillAmount == 1.0f; }, 600), 600);
    tap(dashButton());
    EXPECT_EQ(ring().fillAmount, 1.0f);
    EXPECT_EQ(skills().countDoubleDash, 1);
    runBurst();
    tap(dashButton());
    EXPECT_EQ(skills().countDoubleDash, 0);
    EXPECT_LT(ring().fillAmount, 0.001f);
}

TEST_F(DashTest, TheDashClipBeginsAndEndsTheBurstWithTheEffectShownOnlyMeanwhile) {
    play();
    courseFloor();
    place(kCourse, 90.0f);
    engine::GameObject& effect = *character->child(4);
    ASSERT_FALSE(effect.activeSelf());

    keyCDown();
    EXPECT_FALSE(controller->enabled());
    EXPECT_FALSE(dash->dashing) << "the burst waits for the clip";
    int began = -1;
    int ended = -1;
    for (int i = 0; i < 90; ++i) {
        frame();
        EXPECT_EQ(effect.activeSelf(), dash->dashing) << "frame " << i;
        if (dash->dashing && began < 0) {
            began = i;
        }
        if (began >= 0 && !dash->dashing && ended < 0) {
            ended = i;
            EXPECT_TRUE(controller->enabled()) << "movement comes back with the end of the burst";
        }
    }
    ASSERT_GE(began, 0) << "Started_Dash never came";
    ASSERT_GT(ended, began) << "OpenController never came";
    // The burst lasts the clip's 0.4 s between its two calls.
    EXPECT_NEAR((ended - began) * kFrame, 0.4, 0.05);
}

TEST_F(DashTest, OnFlatGroundTheBurstRunsAlongTheFacingAtFullSpeed) {
    play();
    courseFloor();
    place(kCourse, 90.0f); // facing +x
    keyCDown();
    runBurst();
    const auto steps = dashSteps();
    ASSERT_GE(steps.size(), 15u);
    const float speed = dash->dash_Speed * step();
    for (const auto& s : steps) {
        EXPECT_NEAR(s.velocity.x, speed, 1e-3f);
        EXPECT_NEAR(s.velocity.z, 0.0f, 1e-3f);
        EXPECT_EQ(s.velocity.y, dash->start_Velocity_y);
    }
    EXPECT_NEAR(dash->normalVec.y, 1.0f, 1e-4f);
    // The end of the burst keeps only the vertical velocity.
    EXPECT_NEAR(glm::length(flat(body->velocity())), 0.0f, 1e-6f);
}

TEST_F(DashTest, OnAGroundSlopeTheHorizontalPartShrinksAndTheNormalIsKept) {
    play();
    // A ramp rising towards +x by 20 degrees, tagged as ground.
    const float slope = glm::radians(20.0f);
    box("Ramp", kCourse + glm::vec3(0, 3, 0), {12, 0.5f, 6}, "Ground", 11, {0, 0, 20});
    place(kCourse + glm::vec3(-2.0f, 3.2f, 0), 90.0f, 40); // on the ramp, facing up it
    keyCDown();
    runBurst();
    const auto steps = dashSteps();
    ASSERT_GE(steps.size(), 10u);
    const float full = dash->dash_Speed * step();
    const float expected = full * std::cos(slope) * std::cos(slope);
    for (const auto& s : steps) {
        EXPECT_NEAR(s.velocity.x, expected, 1e-3f * full);
        EXPECT_NEAR(s.velocity.z, 0.0f, 1e-3f);
    }
    const glm::vec3 rampNormal{-std::sin(slope), std::cos(slope), 0.0f};
    EXPECT_NEAR(glm::distance(dash->normalVec, rampNormal), 0.0f, 1e-3f);

    // On a surface that is not ground the last normal found still shapes the
    // burst: a plain box beside the course.
    box("Plain", kCourse + glm::vec3(0, -0.5f, 40), {10, 1, 6});
    place(kCourse + glm::vec3(0, 0.05f, 40), 90.0f);
    ASSERT_LT(framesUntil([&] { return ring().fillAmount == 1.0f; }, 600), 600);
    keyCDown();
    runBurst();
    const auto again = dashSteps();
    ASSERT_FALSE(again.empty());
    EXPECT_NEAR(again.front().velocity.x, expected, 1e-3f * full);
    EXPECT_NEAR(glm::distance(dash->normalVec, rampNormal), 0.0f, 1e-3f);
}

TEST_F(DashTest, BeforeAnyGroundIsFoundTheBurstRunsAlongThePlainFacing) {
    play();
    // A 20 degree ramp that is not tagged as ground, far from any ground.
    box("Untagged Ramp", kCourse + glm::vec3(0, 3, 0), {12, 0.5f, 6}, "Untagged", 0, {0, 0, 20});
    place(kCourse + glm::vec3(-2.0f, 3.2f, 0), 90.0f, 40);
    ASSERT_EQ(dash->normalVec, glm::vec3(0.0f));
    keyCDown();
    runBurst();
    const auto steps = dashSteps();
    ASSERT_GE(steps.size(), 10u);
    const float full = dash->dash_Speed * step();
    for (const auto& s : steps) {
        EXPECT_NEAR(s.velocity.x, full, 1e-3f * full);
        EXPECT_NEAR(s.velocity.z, 0.0f, 1e-3f);
    }
    EXPECT_EQ(dash->normalVec, glm::vec3(0.0f));
}

TEST_F(DashTest, ADashOverALedgeHoldsTheVerticalVelocityItWasAskedWith) {
    play();
    // A high platform whose edge is half a unit ahead of the character.
    const float top = 4.0f;
    box("Platform", kCourse + glm::vec3(0, top - 0.5f, 0), {4, 1, 4}, "Ground", 11);
    place(kCourse + glm::vec3(1.5f, top, 0), 90.0f);
    const float asked = body->velocity().y;
    keyCDown();
    runBurst();
    const auto steps = dashSteps();
    ASSERT_GE(steps.size(), 15u);
    float lowest = steps.front().position.y;
    for (const auto& s : steps) {
        EXPECT_NEAR(s.velocity.y, asked, 0.05f) << "no acceleration downward";
        lowest = std::min(lowest, s.position.y);
    }
    EXPECT_GT(steps.back().position.x, kCourse.x + 2.0f + 0.35f) << "the burst left the platform";
    // Gravity acts within each step only: the burst sinks by a few centimetres
    // where a fall would have dropped it most of a unit.
    EXPECT_GT(lowest, top - 0.15f);
    // Once over, the character falls.
    frames(30);
    EXPECT_LT(body->velocity().y, -2.0f);
    EXPECT_LT(character->position().y, top - 0.5f);
}

TEST_F(DashTest, AnObstacleHitDuringTheBurstStopsItAndGivesMovementBack) {
    play();
    courseFloor();
    box("Spikes", kCourse + glm::vec3(2.0f, 1.0f, 0), {0.5f, 2, 3}, "Obstacle");
    place(kCourse, 90.0f);
    const float healthBefore = game::CharHealth::instance->health;
    keyCDown();
    ASSERT_LT(framesUntil([&] { return dash->dashing; }, 60), 60);
    const int n = framesUntil([&] { return !dash->dashing; }, 60);
    EXPECT_LT(n * kFrame, 0.3) << "cut short well before the clip's end";
    EXPECT_TRUE(controller->enabled());
    EXPECT_FALSE(character->child(4)->activeSelf());
    EXPECT_NEAR(glm::length(flat(body->velocity())), 0.0f, 1e-3f);
    EXPECT_LT(game::CharHealth::instance->health, healthBefore) << "the hit still hurts";
    EXPECT_EQ(animator->currentState(), "Hit");
    // The burst does not come back, and the character stays short of the spikes.
    probe->steps.clear();
    frames(60);
    EXPECT_EQ(burstsBegun(), 0);
    EXPECT_LT(character->position().x, kCourse.x + 2.0f);
}

} // namespace
} // namespace skillstest
