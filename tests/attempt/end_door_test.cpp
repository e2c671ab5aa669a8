// The end door: its two opening stages, the light, the camera glide, and the whole
// hand-over from the pickups through the fade to the win menu.

#include "attempt_harness.hpp"

#include "game/level/end_door.hpp"

#include <glm/geometric.hpp>

namespace attempttest {
namespace {

TEST(SmoothDamp, ArrivesWithoutPassingTheTarget) {
    const glm::vec3 target{10, 0, 0};
    glm::vec3 p{0, 0, 0};
    glm::vec3 v{0.0f};
    float last = 10.0f;
    for (int i = 0; i < 600; ++i) {
        p = game::smoothDamp(p, target, v, 0.5f, 1.0f / 60.0f);
        const float left = glm::distance(p, target);
        ASSERT_LE(left, last + 1e-6f) << "step " << i;
        ASSERT_LE(p.x, target.x);
        last = left;
    }
    EXPECT_LT(last, 1e-3f);
}

TEST(SmoothDamp, SettlesInAboutTheSmoothingTime) {
    // A critically damped spring covers about 60% of the way in one smoothing time
    // from rest, and nearly all of it in four.
    glm::vec3 p{0.0f};
    glm::vec3 v{0.0f};
    for (int i = 0; i < 60; ++i) {
        p = game::smoothDamp(p, {1, 0, 0}, v, 1.0f, 1.0f / 60.0f);
    }
    EXPECT_NEAR(p.x, 0.594f, 0.01f);
    for (int i = 0; i < 180; ++i) {
        p = game::smoothDamp(p, {1, 0, 0}, v, 1.0f, 1.0f / 60.0f);
    }
    EXPECT_GT(p.x, 0.99f);
}

TEST(SmoothDamp, CarriesVelocityBetweenSteps) {
    glm::vec3 v{0.0f};
    const glm::vec3 p1 = game::smoothDamp({0, 0, 0}, {0, 0, 5}, v, 1.0f, 0.1f);
    EXPECT_GT(v.z, 0.0f);
    glm::vec3 still{0.0f};
    const glm::vec3 p2 = game::smoothDamp(p1, {0, 0, 5}, v, 1.0f, 0.1f);
    const glm::vec3 p2rest = game::smoothDamp(p1, {0, 0, 5}, still, 1.0f, 0.1f);
    EXPECT_GT(p2.z, p2rest.z) << "a moving camera keeps its speed";
}

class Door : public AttemptTest {
protected:
    engine::SkinnedMeshRenderer& mesh(int level) {
        return *door(level).getComponent<engine::SkinnedMeshRenderer>();
    }
    engine::Light& light(int level) { return *door(level).child(2)->getComponent<engine::Light>(); }
    game::EndDoor& behaviour(int level) { return *door(level).getComponent<game::EndDoor>(); }
};

TEST_F(Door, EachStageTakes201WeightSteps) {
    load(1);
    frame();
    behaviour(1)._Trigger();
    EXPECT_TRUE(door(1).child(2)->activeSelf());
    // The first step runs in the next frame's timed phase; one step per frame.
    for (int step = 1; step <= 201; ++step) {
        frame();
        ASSERT_FLOAT_EQ(mesh(1).blendShapeWeight(0), 0.5f * static_cast<float>(step - 1))
            << "step " << step;
    }
    EXPECT_EQ(behaviour(1)._index, 0);
    frame(); // the switching step
    EXPECT_EQ(behaviour(1)._index, 1);
    EXPECT_EQ(behaviour(1)._d, 0.0f);
    EXPECT_EQ(mesh(1).blendShapeWeight(1), 0.0f);
    for (int step = 1; step <= 201; ++step) {
        frame();
        ASSERT_FLOAT_EQ(mesh(1).blendShapeWeight(1), 0.5f * static_cast<float>(step - 1))
            << "step " << step;
    }
    EXPECT_FALSE(hub().YOUWINMenu->activeSelf());
    frame(); // open: the win menu, counters back at 0, the repeating steps stopped
    EXPECT_TRUE(hub().YOUWINMenu->activeSelf());
    EXPECT_EQ(behaviour(1)._index, 0);
    EXPECT_EQ(behaviour(1)._d, 0.0f);
    EXPECT_FALSE(behaviour(1).isInvoking());
    EXPECT_FLOAT_EQ(mesh(1).blendShapeWeight(0), 100.0f);
    EXPECT_FLOAT_EQ(mesh(1).blendShapeWeight(1), 100.0f);
}

TEST_F(Door, LightGrowsByATenthPerStepUpToItsRange) {
    load(1);
    frame();
    behaviour(1)._Trigger();
    frames(10);
    EXPECT_NEAR(light(1).range, 1.0f, 1e-4f);
    frames(100);
    // The ramp's first value at or above the range (tenths add up a little short).
    const float grown = light(1).range;
    EXPECT_GE(grown, 8.0f);
    EXPECT_LT(grown, 8.15f);
    frames(50);
    EXPECT_EQ(light(1).range, grown) << "stops once it reaches DoorLight_Range";
}

TEST_F(Door, LightAlreadyAtItsRangeStaysAsItIs) {
    load(1);
    frame();
    light(1).range = 8.0f;
    behaviour(1)._Trigger();
    frames(30);
    EXPECT_EQ(light(1).range, 8.0f);
}

TEST_F(Door, DoorWithoutBlendShapesOpensAtOnce) {
    load(1);
    frame();
    mesh(1).setMesh("key");
    behaviour(1)._Trigger();
    frames(3);
    EXPECT_TRUE(hub().YOUWINMenu->activeSelf());
}

TEST_F(Door, EveryKeyHeldLeadsThroughTheFadeToTheOpenDoorAndTheWinMenu) {
    load(1);
    flyOver();
    closeShop();
    frames(30);
    for (int i = 0; i < 3; ++i) {
        moveCharacterTo(
            content(1).find("KeysSmall")->child(static_cast<std::size_t>(i))->position());
    }
    moveCharacterTo(door(1).position() + glm::vec3(0, 1, 0));
    ASSERT_EQ(fade().Fade_From_To, "EndLevel");
    // At full cover: the character and the in-game screen go, the camera stands in
    // front of the door's target and glides to it.
    framesUntil([&] { return behaviour(1).cam_Move; }, 120);
    ASSERT_TRUE(behaviour(1).cam_Move);
    EXPECT_FALSE(character().activeSelf());
    EXPECT_FALSE(inGame().activeSelf());
    engine::GameObject& target = *door(1).child(0);
    engine::GameObject& cam = *hub().char_Cam;
    EXPECT_LT(glm::distance(cam.position(), target.position() + target.forward() * 4.0f), 0.5f);
    framesUntil([&] { return !behaviour(1).cam_Move; }, 600);
    EXPECT_LE(glm::distance(cam.position(), target.position()), 0.3f);
    EXPECT_GT(glm::dot(cam.forward(), glm::normalize(target.position() - cam.position())), 0.99f);
    const int n = framesUntil([&] { return hub().YOUWINMenu->activeSelf(); }, 1000);
    EXPECT_LT(n, 1000);
    EXPECT_FLOAT_EQ(mesh(1).blendShapeWeight(1), 100.0f);
}

} // namespace
} // namespace attempttest
