// CharacterMover: sliding along walls, stopping head-on, ground contact, steps, and
// the mover as seen by triggers and bodies.

#include "physics_test_util.hpp"

#include <glm/geometric.hpp>

namespace {

using engine::CharacterMover;
using engine::GameObject;
using physics_test::PhysicsTest;

// Drives a CharacterMover by repeated small moves against boxes and checks where it ends, its last
// motion and its collision flags. The fixture's factory gives the movers one capsule size, from
// which the expected distances follow. Moves act at once, without a physics step, so a test that
// shifts a collider calls syncTransforms before the next move. Steps are run where triggers and
// rigid bodies have to react.
class MoverTest : public PhysicsTest {
protected:
    // Place the test's walls before calling this, since the sync happens here. The capsule reaches
    // 1 up and down and 0.5 sideways; with the skin it rests 1.05 above a floor and 0.55 from a
    // wall. The world owns the mover, so the reference is valid as long as its object lives.
    CharacterMover& mover(const glm::vec3& at) {
        GameObject& o = world.createObject("Bird");
        o.setPosition(at);
        auto& m = o.addComponent<CharacterMover>();
        m.radius = 0.5f;
        m.height = 2.0f;
        m.skinWidth = 0.05f;
        physics.syncTransforms(); // walls placed by the test are where the mover sees them
        return m;
    }
};

TEST_F(MoverTest, StopsAtAWallHitHeadOn) {
    box("Wall", {5.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f});
    CharacterMover& m = mover(glm::vec3(0.0f));
    std::uint32_t flags = 0;
    // Sixty moves of 0.1 would reach x = 6, well past the wall's near face at 4.5, so the mover
    // spends the last moves pressed against it.
    for (int i = 0; i < 60; ++i) {
        flags = m.move({0.1f, 0.0f, 0.0f});
    }
    const GameObject& o = m.gameObject();
    EXPECT_NEAR(o.position().x, 4.5f - 0.5f - 0.05f, 0.01f);
    EXPECT_LT(glm::length(m.lastMotion()), 1e-3f);
    EXPECT_EQ(flags, engine::CollisionSides);
    EXPECT_EQ(m.collisionFlags(), engine::CollisionSides);
    EXPECT_NEAR(o.position().y, 0.0f, 1e-4f);
    EXPECT_NEAR(o.position().z, 0.0f, 1e-4f);
}

// A wall at 45 degrees across the motion keeps the part of the motion along it.
TEST_F(MoverTest, SlidesAlongAWallAtFortyFiveDegrees) {
    GameObject& wall = box("Wall", {4.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 40.0f});
    wall.setEulerAngles({0.0f, 45.0f, 0.0f});
    const glm::vec3 n = glm::normalize(glm::vec3(-1.0f, 0.0f, 1.0f)); // the wall's near face
    const glm::vec3 step(0.1f, 0.0f, 0.0f);
    const glm::vec3 parallel = step - n * glm::dot(step, n); // (0.05, 0, -0.05)
    CharacterMover& m = mover(glm::vec3(0.0f));
    int touching = 0;
    for (int i = 0; i < 80; ++i) {
        const std::uint32_t flags = m.move(step);
        if (flags & engine::CollisionSides) {
            ++touching;
            // The first contacts are left out because the move that reaches the wall still covers
            // some free distance and is not yet a pure slide.
            if (touching > 2) {
                EXPECT_NEAR(m.lastMotion().x, parallel.x, 2e-3f) << "move " << i;
                EXPECT_NEAR(m.lastMotion().z, parallel.z, 2e-3f) << "move " << i;
                EXPECT_NEAR(m.lastMotion().y, 0.0f, 1e-4f) << "move " << i;
            }
        }
        // Never inside the wall: the centre stays a radius away from the face plane.
        const glm::vec3 p = m.gameObject().position();
        // The wall is 1 thick, so its near face lies half a unit from its centre along the normal.
        const glm::vec3 faceCentre = glm::vec3(4.0f, 0.0f, 0.0f) + n * 0.5f;
        EXPECT_GE(glm::dot(p - faceCentre, n), 0.5f - 1e-3f) << "move " << i;
    }
    // The gap to the face closes by about 0.07 a move, so contact starts after some 25 of the 80
    // moves and about 55 remain.
    EXPECT_GT(touching, 40);
}

TEST_F(MoverTest, GroundedOnlyWhenTheMoveEndsOnTheFloor) {
    box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    CharacterMover& m = mover({0.0f, 3.0f, 0.0f});
    EXPECT_FALSE(m.isGrounded());
    // Forty moves of 0.2 add up to 8 down, far more than the drop of about 2, so the last ones
    // press against the floor.
    for (int i = 0; i < 40; ++i) {
        m.move({0.0f, -0.2f, 0.0f});
    }
    EXPECT_TRUE(m.isGrounded());
    EXPECT_EQ(m.collisionFlags(), engine::CollisionBelow);
    EXPECT_NEAR(m.gameObject().position().y, 1.05f, 0.01f); // half height plus skin
    // Walking on while pressed down keeps it on the ground and moving.
    const float x = m.gameObject().position().x;
    m.move({0.3f, -0.1f, 0.0f});
    EXPECT_TRUE(m.isGrounded());
    EXPECT_NEAR(m.gameObject().position().x, x + 0.3f, 1e-3f);
    m.move({0.0f, 1.0f, 0.0f});
    EXPECT_FALSE(m.isGrounded());
}

TEST_F(MoverTest, StepsOntoLowLedgesButNotHighOnes) {
    box("Floor", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
    box("Kerb", {3.0f, 0.1f, -5.0f}, {2.0f, 0.2f, 4.0f});  // 0.2 high
    box("Block", {3.0f, 0.25f, 5.0f}, {2.0f, 0.5f, 4.0f}); // 0.5 high
    // Each walk makes a new mover in its own lane along x. The ledges lie at z = -5 and z = 5 and
    // are 4 wide, so neither walk meets the other's ledge or mover.
    auto walk = [&](float z) {
        CharacterMover& m = mover({0.0f, 1.05f, z});
        m.stepOffset = 0.3f;
        m.move({0.0f, -0.1f, 0.0f}); // settle on the floor
        for (int i = 0; i < 30; ++i) {
            m.move({0.1f, -0.1f, 0.0f});
        }
        return m.gameObject().position();
    };
    const glm::vec3 low = walk(-5.0f);
    EXPECT_GT(low.x, 2.5f) << "walked onto the kerb";
    // The resting height of 1.05 plus the kerb's 0.2. The walk ends near x = 3, still on top of
    // the kerb, which runs from 2 to 4.
    EXPECT_NEAR(low.y, 1.25f, 0.02f);
    const glm::vec3 high = walk(5.0f);
    EXPECT_NEAR(high.x, 2.0f - 0.5f - 0.05f, 0.02f) << "stopped at the block";
    EXPECT_NEAR(high.y, 1.05f, 0.02f);
}

TEST_F(MoverTest, TheLayerMatrixLetsItPassWalls) {
    GameObject& wall = box("Wall", {5.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f});
    wall.setLayer(13);
    CharacterMover& m = mover(glm::vec3(0.0f));
    m.gameObject().setLayer(9);
    physics.ignoreLayerCollision(9, 13, true);
    for (int i = 0; i < 100; ++i) {
        m.move({0.1f, 0.0f, 0.0f});
    }
    // All 100 moves count in full: the mover ends at 10, beyond the wall that fills 4.5 to 5.5.
    EXPECT_NEAR(m.gameObject().position().x, 10.0f, 1e-3f);
    EXPECT_EQ(m.collisionFlags(), engine::CollisionNone);
}

TEST_F(MoverTest, PushesItselfOutOfAWallThatMovedOntoIt) {
    GameObject& wall = box("Wall", {5.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f});
    CharacterMover& m = mover(glm::vec3(0.0f));
    wall.setPosition({0.8f, 0.0f, 0.0f}); // face at 0.3: 0.2 into the capsule
    // The wall moved after the sync in mover(), so its new place has to be passed on before the
    // next move.
    physics.syncTransforms();
    // A move of zero shows that the overlap is resolved even when no motion is asked for.
    m.move(glm::vec3(0.0f));
    EXPECT_LE(m.gameObject().position().x, 0.3f - 0.5f + 1e-3f);
}

TEST_F(MoverTest, TriggersSeeTheMoverAndBodiesBumpIntoIt) {
    GameObject& zone = box("Zone", {3.0f, 0.0f, 0.0f}, glm::vec3(2.0f), true);
    record(zone);
    CharacterMover& m = mover(glm::vec3(0.0f));
    for (int i = 0; i < 30; ++i) {
        m.move({0.1f, 0.0f, 0.0f});
        // One step after each move lets the physics world notice the mover on its way into the
        // zone.
        steps(1);
    }
    // The mover stops at x = 3, inside the zone that spans 2 to 4, so one enter event and no exit
    // is expected.
    EXPECT_EQ(take(), std::vector<std::string>{"Zone: trigger+ Bird"});

    GameObject& crate = box("Crate", {3.0f, 4.0f, 0.0f}, glm::vec3(0.5f));
    body(crate);
    steps(100);
    // The capsule's top is at y = 1 and the crate is 0.5 high, so its centre comes to rest at
    // 1.25.
    EXPECT_NEAR(crate.position().y, 1.25f, 0.05f) << "the crate lands on the mover's capsule";
}

// A plain World without the fixture: with no physics to collide with, the full displacement is
// applied and no flag is set.
TEST(MoverWithoutPhysics, MovesByTheDisplacement) {
    engine::World world;
    GameObject& o = world.createObject("Bird");
    auto& m = o.addComponent<CharacterMover>();
    EXPECT_EQ(m.move({1.0f, 2.0f, 3.0f}), engine::CollisionNone);
    EXPECT_EQ(o.position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

} // namespace
