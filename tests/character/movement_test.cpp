// Running from the stick in the arena, over real frames with physics: speed by
// deflection, the run along the character's own facing, the turn toward the stick
// direction seen from the camera, releases, walls, the ghost layers, and a switched-
// off controller.

#include "arena.hpp"
#include "support/case_name.hpp"

#include "engine/anim/animation.hpp"

namespace {

using chartest::ArenaTest;

// The test character's speeds (its template) at the 0.02 s physics step, in units/s.
constexpr float kSlow = 200.0f * 0.02f;
constexpr float kFast = 325.0f * 0.02f;

class Movement : public ArenaTest {
protected:
    // The horizontal velocity the controller set in the last physics step.
    glm::vec3 lastSetVelocity() const { return horizontal(probe->seen.back()); }
    glm::vec3 lastFacing() const { return horizontal(probe->facing.back()); }
};

struct SpeedCase {
    float deflection; // straight up, in ring radii
    float speed;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << "deflection " << c.deflection;
}

class RunSpeed : public Movement, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(RunSpeed, FastFromADeflectionOfPointEight) {
    const SpeedCase& c = GetParam();
    holdStick({0.0f, c.deflection});
    frames(3);
    const glm::vec3 v = lastSetVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-4);
    EXPECT_NEAR(v.z, c.speed, 1e-4) << "deflection " << c.deflection;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSpeed,
                         ::testing::Values(SpeedCase{0.5f, kSlow}, SpeedCase{0.79f, kSlow},
                                           SpeedCase{0.8f, kFast}, SpeedCase{1.0f, kFast},
                                           SpeedCase{1.5f, kFast}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Deflection" +
                                    testsupport::decimalName(static_cast<double>(c.deflection));
                         });

TEST_F(Movement, RunsAlongItsFacingAndCoversTheGround) {
    holdStick({0.0f, 0.5f});
    const float z0 = character->position().z;
    frames(25); // half a second
    EXPECT_NEAR(character->position().z - z0, kSlow * 0.5f, 0.15f);
    EXPECT_NEAR(character->position().x, 0.0f, 1e-3);
    EXPECT_NEAR(character->position().y, 0.0f, 0.05f); // still on the floor
}

TEST_F(Movement, TheRunFollowsTheFacingNotTheStick) {
    touchDown(1, kStickAt);
    frame();
    probe->seen.clear();
    probe->facing.clear();
    // Full right: the physics step of this frame comes before the turn.
    touchMove(1, kStickAt + glm::vec2(kRadius, 0));
    frames(4);
    ASSERT_EQ(probe->seen.size(), 4u);
    EXPECT_NEAR(probe->seen[0].x, 0.0f, 1e-4);
    EXPECT_NEAR(probe->seen[0].z, kFast, 1e-4);
    for (std::size_t i = 0; i < probe->seen.size(); ++i) {
        const glm::vec3 f = horizontal(probe->facing[i]);
        EXPECT_NEAR(probe->seen[i].x, f.x * kFast, 1e-3) << "step " << i;
        EXPECT_NEAR(probe->seen[i].z, f.z * kFast, 1e-3) << "step " << i;
    }
    // 90 % of the remaining turn per frame: after three turns it faces east.
    EXPECT_GT(glm::dot(lastFacing(), glm::vec3(1, 0, 0)), 0.99f);
    EXPECT_GT(glm::dot(character->forward(), glm::vec3(1, 0, 0)), 0.999f);
}

TEST_F(Movement, TheTurnTakesNinetyPercentOfWhatIsLeftEachFrame) {
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + glm::vec2(kRadius, 0));
    frame();
    // One frame: from north toward east by 0.9 of 90 degrees.
    const glm::vec3 f = character->forward();
    EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), 81.0f, 0.05f);
    frame();
    const glm::vec3 g = character->forward();
    EXPECT_NEAR(glm::degrees(std::atan2(g.x, g.z)), 89.1f, 0.05f);
}

TEST_F(Movement, PullingStraightDownTurnsItToFaceTheCamera) {
    holdStick({0.0f, -1.0f});
    frames(5);
    EXPECT_EQ(state->MovementSpeed, -1.0f);
    const glm::vec3 towardCamera =
        glm::normalize(horizontal(find("Player Camera")->position() - character->position()));
    EXPECT_GT(glm::dot(character->forward(), towardCamera), 0.999f);
    // The animation is told -1, and the run goes toward the camera.
    auto* animator = character->getComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->getFloat("MovementSpeed"), -1.0f);
    EXPECT_LT(lastSetVelocity().z, -kFast + 1e-3);
}

TEST_F(Movement, AFingerRestingInTheDeadZoneWalksOnAlongTheFacing) {
    character->setRotation(engine::quatFromEuler({0, 90, 0})); // facing east
    touchDown(1, kStickAt);
    frame();
    touchMove(1, kStickAt + glm::vec2(5, 5)); // inside the dead zone
    frames(10);
    EXPECT_TRUE(state->Moving);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_EQ(state->MovementSpeed, 0.0f);
    const glm::vec3 v = lastSetVelocity();
    EXPECT_NEAR(v.x, kSlow, 1e-3);
    EXPECT_NEAR(v.z, 0.0f, 1e-3);
    EXPECT_GT(glm::dot(character->forward(), glm::vec3(1, 0, 0)), 0.9999f);
    EXPECT_GT(character->position().x, 0.5f);
}

TEST_F(Movement, ReleasingStopsAtOnceAndAFallGoesOn) {
    character->setPosition({0, 30, 0}); // high above the floor
    holdStick({0.0f, 1.0f});
    frames(10);
    const glm::vec3 before = body->velocity();
    ASSERT_GT(glm::length(horizontal(before)), kFast - 0.01f);
    ASSERT_LT(before.y, -1.0f);

    touchUp(1, kStickAt + glm::vec2(0, kRadius));
    frame(0.001); // no physics step in this frame
    const glm::vec3 after = body->velocity();
    EXPECT_EQ(after.x, 0.0f);
    EXPECT_EQ(after.z, 0.0f);
    EXPECT_EQ(after.y, before.y);

    const float y = character->position().y;
    const float z = character->position().z;
    frames(10);
    EXPECT_LT(character->position().y, y - 0.5f);               // still falling
    EXPECT_NEAR(character->position().z, z, 1e-3);              // but no longer running
    EXPECT_EQ(horizontal(probe->seen.back()), glm::vec3(0.0f)); // every step keeps it so
}

TEST_F(Movement, AWallStopsTheRun) {
    holdStick({0.0f, 1.0f});
    frames(150); // three seconds at full speed: far more than the 5.5 units to the wall
    const float front = 5.5f - 0.35f;
    EXPECT_LT(character->position().z, front + 0.02f);
    EXPECT_GT(character->position().z, front - 0.1f);
    EXPECT_NEAR(character->position().x, 0.0f, 0.01f);
}

TEST_F(Movement, IgnoringTheWallLayerLetsItThroughAtOnceAndRestoringItStopsItAgain) {
    holdStick({0.0f, 1.0f});
    frames(100); // pressed against the wall
    const float stopped = character->position().z;
    ASSERT_LT(stopped, 5.2f);

    physics().ignoreLayerCollision(2, 13); // Ghost: the character's layer and the walls'
    frames(2);
    EXPECT_GT(character->position().z, stopped + 0.1f);
    frames(40);
    ASSERT_GT(character->position().z, 7.2f); // through and beyond the 1-unit wall

    physics().ignoreLayerCollision(2, 13, false);
    // Back toward the camera: the wall's far face (z 6.5) stops it now.
    touchMove(1, kStickAt + glm::vec2(0, -kRadius));
    frames(100);
    EXPECT_GT(character->position().z, 6.5f + 0.35f - 0.02f);
    EXPECT_LT(character->position().z, 6.5f + 0.35f + 0.1f);
}

TEST_F(Movement, ASwitchedOffControllerLeavesTheStickToTheRecordOnly) {
    controller->setEnabled(false);
    const glm::vec3 p0 = character->position();
    const glm::quat r0 = character->rotation();
    holdStick({0.6f, 0.6f});
    frames(20);
    EXPECT_TRUE(state->Moving);
    EXPECT_FALSE(state->Idle);
    EXPECT_FLOAT_EQ(state->MovementSpeed, 0.6f);
    EXPECT_NEAR(character->position().x, p0.x, 1e-3);
    EXPECT_NEAR(character->position().z, p0.z, 1e-3);
    EXPECT_GT(std::abs(glm::dot(character->rotation(), r0)), 0.99999f);

    // Switched back on, it turns and runs.
    controller->setEnabled(true);
    frames(10);
    EXPECT_GT(glm::length(horizontal(character->position() - p0)), 0.5f);
}

TEST_F(Movement, WithoutACameraTheFacingStays) {
    controller->_mainCamera.reset();
    holdStick({1.0f, 0.0f});
    frames(10);
    EXPECT_GT(glm::dot(character->forward(), glm::vec3(0, 0, 1)), 0.9999f);
    EXPECT_GT(character->position().z, 0.5f); // still runs along its facing
}

TEST_F(Movement, TheBodyNeverSleeps) {
    EXPECT_EQ(body->sleepThreshold, 0.0f);
}

} // namespace
