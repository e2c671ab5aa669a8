// The bird's flight in a real level scene: the fly button's first glide and its
// flap/glide timetable, the pause's effect on both, the climb and sink with the
// camera's pitch, a wall in the way, and the beacon's bobbing.

#include "bird_view.hpp"

#include "engine/physics/physics.hpp"

#include <glm/geometric.hpp>

namespace birdtest {
namespace {

struct GlideCase {
    const char* name;
    int frames; // frames of 0.02 s held
    bool glides;
};

void PrintTo(const GlideCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstGlide : public BirdView, public testing::WithParamInterface<GlideCase> {};

TEST_P(FirstGlide, ComesAfterThreeSecondsHeld) {
    const GlideCase& c = GetParam();
    holdFly();
    frame();
    EXPECT_TRUE(state->Flying && state->Moving && !state->Idle);
    bool glided = state->Floating;
    for (int i = 1; i < c.frames; ++i) {
        frame();
        glided = glided || state->Floating;
    }
    EXPECT_EQ(glided, c.glides) << "held " << button->_time << " s";
    EXPECT_EQ(state->Flying, !c.glides);
    releaseFly();
    frame();
    EXPECT_TRUE(state->Idle && !state->Flying && !state->Floating && !state->Moving);
    EXPECT_EQ(button->_time, 0.0f);
    EXPECT_FALSE(button->countDown);
}

INSTANTIATE_TEST_SUITE_P(Bird, FirstGlide,
                         testing::Values(GlideCase{"Held2_9s", 145, false},
                                         GlideCase{"Held3_1s", 155, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BirdView, HeldTheBirdGlidesSevenSecondsAndFlapsTwoInTurn) {
    holdFly();
    frames(155); // 3.1 s: the first glide
    ASSERT_TRUE(state->Floating);
    frames(345); // 10 s held: 6.9 s into the glide
    EXPECT_TRUE(state->Floating);
    frames(10); // 7.1 s
    EXPECT_TRUE(state->Flying && !state->Floating);
    frames(85); // 1.9 s of flapping
    EXPECT_TRUE(state->Flying);
    frames(10); // 2.1 s
    EXPECT_TRUE(state->Floating && !state->Flying);
    // Released in a wait and pressed again: the old timetable acts only while held.
    releaseFly();
    frame();
    EXPECT_TRUE(state->Idle);
    holdFly();
    frame();
    EXPECT_TRUE(state->Flying);
}

TEST_F(BirdView, APauseStopsTheFlightAndTheFirstGlideButNotTheTimetable) {
    holdFly();
    frames(50); // 1 s held
    const glm::vec3 at = bird->position();
    const float held = button->_time;
    ASSERT_GT(glm::distance(at, hub->currentBirdPos), 3.0f) << "the bird did not fly";

    world().time().timeScale = 0.0f;
    frames(150); // 3 s of real time
    EXPECT_EQ(bird->position(), at);
    EXPECT_EQ(button->_time, held);
    EXPECT_TRUE(state->Flying && !state->Floating);
    world().time().timeScale = 1.0f;
    frames(99); // 2.98 s of game time held in all
    EXPECT_FALSE(state->Floating);
    frames(2);
    ASSERT_TRUE(state->Floating);

    // Gliding, then paused: the 7 s and 2 s waits run on in real time.
    world().time().timeScale = 0.0f;
    const glm::vec3 still = bird->position();
    frames(352); // 7.04 s of real time
    EXPECT_TRUE(state->Flying && !state->Floating);
    frames(100);
    EXPECT_TRUE(state->Floating && !state->Flying);
    EXPECT_EQ(bird->position(), still);
    world().time().timeScale = 1.0f;
}

TEST_F(BirdView, PitchedDownTheBirdSinksAlongTheCameraAndFacesIt) {
    engine::GameObject* cam = hub->bird_Cam.get();
    cam->setEulerAngles({40.0f, 180.0f, 0.0f});
    frame();
    const glm::vec3 from = bird->position();
    holdFly();
    frames(26); // 0.5 s of flight once the press lands
    const glm::vec3 moved = bird->position() - from;
    EXPECT_LT(moved.y, -1.5f) << "the bird did not sink";
    EXPECT_NEAR(glm::length(moved), 3.0f, 0.2f); // 6 units a second
    EXPECT_GT(glm::dot(glm::normalize(moved), cam->forward()), 0.99f);
    EXPECT_GT(glm::dot(bird->forward(), cam->forward()), 0.999f);
    releaseFly();
    frame();
    const glm::vec3 rest = bird->position();
    frames(10);
    EXPECT_EQ(bird->position(), rest) << "an idle bird drifts";
}

TEST_F(BirdView, AWallInFrontStopsTheBird) {
    // At the start's corridor, at half the walls' height, heading north.
    const glm::vec3 start =
        *hub->slot_StartPos(5) + glm::vec3(0.0f, 1.2f - hub->slot_StartPos(5)->y, 0.0f);
    const glm::vec3 north{0.0f, 0.0f, -1.0f};
    engine::RaycastHit hit;
    engine::physics()->syncTransforms();
    ASSERT_TRUE(engine::physics()->raycast(start, north, 60.0f, hit,
                                           {.layerMask = engine::kDefaultRaycastLayers}));
    ASSERT_EQ(hit.gameObject->layer(), engine::layers::fromName("Walls")) << hit.gameObject->name();
    const float toWall = hit.distance;
    bird->setPosition(start);
    hub->bird_Cam->setEulerAngles({0.0f, 180.0f, 0.0f});
    frame();
    ASSERT_GT(glm::dot(bird->forward(), north), 0.999f);
    holdFly();
    frames(static_cast<int>((toWall + 4.0f) / 6.0f / 0.02f)); // long enough to pass it
    const float flown = glm::dot(bird->position() - start, north);
    EXPECT_GT(flown, toWall - 1.0f) << "the bird stopped short";
    EXPECT_LT(flown, toWall - 0.25f) << "the bird went into the wall";
    const glm::vec3 stopped = bird->position();
    frames(10);
    EXPECT_LT(glm::distance(bird->position(), stopped), 0.01f);
}

TEST_F(BirdView, TheBeaconBobsAndHoldsAtItsRestHeightWithoutAWave) {
    engine::GameObject* beacon = bird->child(2);
    ASSERT_NE(beacon, nullptr);
    auto* bob = beacon->getComponent<game::Bobbing>();
    ASSERT_NE(bob, nullptr);
    ASSERT_TRUE(bob->doBob);
    // Waving: between the rest height plus and minus the wave, 2.29 ahead.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 40; ++i) {
        frame();
        low = std::min(low, beacon->localPosition().y);
        high = std::max(high, beacon->localPosition().y);
        EXPECT_FLOAT_EQ(beacon->localPosition().z, 2.29f);
    }
    EXPECT_NEAR(high, bob->midPoint + bob->booblingAmount, 0.005f);
    EXPECT_NEAR(low, bob->midPoint - bob->booblingAmount, 0.005f);

    bob->totalAxes = 0.0f;
    for (int i = 0; i < 40; ++i) {
        frame();
        EXPECT_FLOAT_EQ(beacon->localPosition().y, bob->midPoint);
    }
    // The scale is kept within 0..1 and stored back.
    bob->totalAxes = 4.0f;
    frame();
    EXPECT_EQ(bob->totalAxes, 1.0f);
}

TEST_F(BirdView, ABobAtPhaseZeroSitsAtItsRestHeightInPlace) {
    engine::GameObject& o = world().createObject("Bobber", bird);
    o.setLocalPosition({0.4f, 3.0f, 1.0f});
    auto& bob = o.addComponent<game::Bobbing>();
    bob.totalAxes = 1.0f;
    bob.IdleMoving(bob.midPoint);
    EXPECT_EQ(o.localPosition(), glm::vec3(0.4f, bob.midPoint, 0.0f));
    EXPECT_FLOAT_EQ(bob.timer, 0.2f);
    bob.IdleMoving(bob.midPoint);
    EXPECT_EQ(o.localPosition(), glm::vec3(0.0f, bob.midPoint + std::sin(0.2f) * 0.08f, 2.29f));
}

} // namespace
} // namespace birdtest
