// The level fly-over on real frames at 60 per second: the turn, the fade it asks
// for, the screens it shows, and the hand-over to the skill shop.

#include "attempt_harness.hpp"

#include "engine/physics/physics.hpp"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

namespace attempttest {
namespace {

std::vector<std::size_t> shownChildren(const engine::GameObject& o) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        if (o.child(i)->activeSelf()) {
            shown.push_back(i);
        }
    }
    return shown;
}

// An angle in degrees as a signed difference from 0, in (-180, 180].
float signedDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) {
        a -= 360.0f;
    } else if (a <= -180.0f) {
        a += 360.0f;
    }
    return a;
}

float angleBetween(const glm::quat& a, const glm::quat& b) {
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
}

class FlyOver : public AttemptTest {};

TEST_F(FlyOver, CoverStartsToRiseOnFrame300) {
    load(1);
    frames(298);
    EXPECT_EQ(fade().FadeState, "");
    EXPECT_FALSE(fade().FadeIMG->activeSelf());
    frame(); // 299: the 300th turn step (the first frame takes two) asks for the fade
    EXPECT_EQ(fade().FadeState, "In");
    EXPECT_EQ(fade().Fade_From_To, "ShowLevelToPlayer");
    EXPECT_TRUE(fade().FadeIMG->activeSelf());
    EXPECT_EQ(fade().alpha, 0.0f);
    frame(); // 300: the cover rises
    EXPECT_GT(fade().alpha, 0.0f);
}

TEST_F(FlyOver, TurnEndsAfter360FramesWhenNothingCutsIt) {
    load(1);
    // Without a cover nothing ends the fly-over early.
    world().removeImmediately(fade());
    const float startYaw = 180.0f;
    frames(359);
    EXPECT_EQ(world().runningCoroutines(), 1u) << "the turn is still running";
    EXPECT_NEAR(hub().timer, 3.0f, 1e-4f);
    frame();
    EXPECT_EQ(world().runningCoroutines(), 0u) << "the turn is over";
    const glm::vec3 e = engine::eulerFromQuat(hub().bird_Cam->rotation());
    EXPECT_NEAR(e.x, 45.0f, 0.5f);
    EXPECT_NEAR(signedDegrees(e.z), 0.0f, 0.5f);
    // 400 degrees of sweep from the starting yaw; the smoothing trails the moving
    // target by about two steps' worth of turn (1.1 degrees a step).
    const float endYaw = startYaw + 400.0f;
    EXPECT_NEAR(signedDegrees(e.y - endYaw), -2.5f, 1.5f);
    // The camera no longer turns, and from 2.75 on it is no longer placed either.
    const glm::quat q = hub().bird_Cam->rotation();
    const glm::vec3 p = hub().bird_Cam->position();
    frames(10);
    EXPECT_LT(angleBetween(q, hub().bird_Cam->rotation()), 1e-3f);
    EXPECT_EQ(p, hub().bird_Cam->position());
}

TEST_F(FlyOver, TurnTargetRunsFromStartYawAt45DegreesPitch) {
    load(1);
    frames(30);
    const glm::vec3 e = engine::eulerFromQuat(hub().bird_Cam->rotation());
    // A linear curve: at timer t the target yaw is 180 + 400 t / 3; the camera
    // trails it a little.
    const float targetYaw = 180.0f + 400.0f * hub().timer / 3.0f;
    EXPECT_NEAR(e.x, 45.0f, 1.0f);
    EXPECT_NEAR(signedDegrees(e.z), 0.0f, 0.5f);
    EXPECT_LT(signedDegrees(e.y - targetYaw), 0.0f);
    EXPECT_GT(signedDegrees(e.y - targetYaw), -4.0f);
}

TEST_F(FlyOver, InGameScreenShowsExactlyChildren1And2DuringTheFlight) {
    load(1);
    for (int f : {1, 100, 299, 340}) {
        frames(f - static_cast<int>(world().time().frameCount));
        SCOPED_TRACE(f);
        EXPECT_TRUE(inGame().activeSelf());
        EXPECT_EQ(shownChildren(inGame()), (std::vector<std::size_t>{1, 2}));
    }
}

TEST_F(FlyOver, CameraLooksAtTheRisingFlyOverPoint) {
    load(1);
    frames(60);
    const engine::GameObject& cam = *hub().bird_Cam;
    const glm::vec3 toPoint = hub().currentShowLevelRef - cam.position();
    // The point has risen since this frame's placing; the camera looks at where it
    // was, from distanceFromRefPos.
    const float rise = 1.5f * world().time().smoothDeltaTime;
    const glm::vec3 placedAt = hub().currentShowLevelRef - glm::vec3(0, rise, 0);
    EXPECT_NEAR(glm::length(placedAt - cam.position()), 20.0f, 1e-3f);
    EXPECT_GT(glm::dot(glm::normalize(toPoint), cam.forward()), 0.999f);
    // 1.5 units per second.
    EXPECT_NEAR(hub().currentShowLevelRef.y, 1.5f * 60.0f * static_cast<float>(kFrame), 0.01f);
}

TEST_F(FlyOver, HidingTheBirdCameraEndsTheTurnButKeepsPlacingIt) {
    load(1);
    frames(100);
    hub().bird_Cam->setActive(false);
    const float stopped = hub().timer;
    frames(100);
    EXPECT_EQ(hub().timer, stopped);
    EXPECT_EQ(world().runningCoroutines(), 0u);
    const glm::vec3 before = hub().bird_Cam->position();
    frame();
    EXPECT_GT(hub().bird_Cam->position().y, before.y) << "still placed at the rising point";
}

TEST_F(FlyOver, EndHandsOverToTheSkillShopWithTheAttemptReset) {
    load(1);
    flyOver();
    EXPECT_TRUE(hub().Showed_Level);
    EXPECT_FALSE(inGame().activeSelf());
    EXPECT_EQ(shownChildren(inGame()), (std::vector<std::size_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(hub().char_Cam->activeSelf());
    EXPECT_FALSE(hub().bird_Cam->activeSelf());
    EXPECT_EQ(character().child(0)->layer(), engine::layers::fromName("Ignore Raycast"));
    EXPECT_EQ(pickups().keys, 0);
    EXPECT_EQ(pickups().currentLevelKeys, 3);
    EXPECT_EQ(text("KeyText"), "0/3");
    EXPECT_EQ(text("CoinText"), "0");
    // Play begins facing the start's open way (the level's StartPos turn), the
    // character camera behind the character.
    const float yaw = hub().slot_StartYaw(1);
    const glm::vec3 e = engine::eulerFromQuat(character().rotation());
    EXPECT_NEAR(std::remainder(e.y - yaw, 360.0f), 0.0f, 1e-3f);
    const glm::vec3 c = engine::eulerFromQuat(hub().char_Cam->rotation());
    EXPECT_NEAR(std::remainder(c.y - yaw, 360.0f), 0.0f, 1e-3f);
    engine::PhysicsWorld* physics = engine::PhysicsWorld::of(world());
    ASSERT_NE(physics, nullptr);
    engine::RaycastHit hit;
    const glm::vec3 eye = character().position() + glm::vec3(0.0f, 1.2f, 0.0f);
    EXPECT_FALSE(physics->raycast(eye, character().forward(), 3.5f, hit,
                                  {.layerMask = engine::kDefaultRaycastLayers & ~(1u << 8)}))
        << "the first view looks into " << (hit.gameObject ? hit.gameObject->name() : "?");
    EXPECT_EQ(fade().count, 0);
    // The countdown waits for the shop.
    EXPECT_FALSE(timer().enabled());
}

TEST_F(FlyOver, RestartInsideTheSceneWaitsUntilShowedLevelIsCleared) {
    load(1);
    flyOver();
    closeShop();
    // The win menu's Next to a level of the same scene resets the level while
    // Showed_Level is still set from this attempt.
    hub().Reset_Level();
    frame();
    const glm::quat held = hub().bird_Cam->rotation();
    const float y0 = hub().bird_Cam->position().y;
    frames(120);
    EXPECT_EQ(hub().timer, 0.0f);
    EXPECT_LT(angleBetween(held, hub().bird_Cam->rotation()), 1e-4f) << "the camera holds still";
    EXPECT_NEAR(hub().bird_Cam->position().y - y0, 1.5f * 120.0f * static_cast<float>(kFrame),
                0.01f)
        << "and rises with the fly-over point";
    EXPECT_NE(fade().FadeState, "In");

    // The loading screen's end clears the flag: the turn begins.
    hub().Showed_Level = false;
    frame();
    EXPECT_TRUE(hub().Showed_Level);
    EXPECT_GT(hub().timer, 0.0f);
    frames(10);
    EXPECT_GT(angleBetween(held, hub().bird_Cam->rotation()), 1.0f);
}

} // namespace
} // namespace attempttest
