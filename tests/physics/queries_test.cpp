// Ray casts, capsule sweeps and overlaps.

#include "physics_test_util.hpp"

#include <glm/geometric.hpp>

namespace {

using engine::GameObject;
using engine::RaycastHit;
using physics_test::PhysicsTest;

// The tolerance applies to each component by itself, not to the length of the difference, so a
// failure names the axis that is off.
void expectVec(const glm::vec3& got, const glm::vec3& want, float tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

class RaycastTest : public PhysicsTest {
protected:
    // The floor is 1 thick and centred at y -0.5, so its top lies at y 0. The coin spans y 1.5 to
    // 2.5 above the origin and is the only trigger. The three objects sit on layers 11, 6 and 13,
    // so one mask bit picks out each of them. The closing frame runs before a test casts at them.
    void SetUp() override {
        GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
        floor.setTag("Ground");
        floor.setLayer(11);
        GameObject& coin = sphere("Coin (3)", {0.0f, 2.0f, 0.0f}, 0.5f, true);
        coin.setTag("Coin");
        coin.setLayer(6);
        GameObject& wall = box("Wall", {0.0f, 1.0f, 6.0f}, {4.0f, 2.0f, 1.0f});
        wall.setLayer(13);
        wall.setEulerAngles({0.0f, 30.0f, 0.0f});
        steps(1);
    }
};

TEST_F(RaycastTest, HitReportsPointNormalDistanceAndTheObjectsNameAndTag) {
    RaycastHit hit;
    // The direction has length 3 on purpose: the expected distance of 5 is in world units, from y
    // 5 down to y 0, and not in multiples of the direction.
    ASSERT_TRUE(physics.raycast({1.0f, 5.0f, 2.0f}, {0.0f, -3.0f, 0.0f}, 100.0f, hit));
    expectVec(hit.point, {1.0f, 0.0f, 2.0f}, 1e-4f, "point");
    expectVec(hit.normal, {0.0f, 1.0f, 0.0f}, 1e-4f, "normal");
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    ASSERT_TRUE(hit.gameObject);
    EXPECT_EQ(hit.gameObject->name(), "Floor");
    EXPECT_EQ(hit.gameObject->tag(), "Ground");
    EXPECT_EQ(hit.collider.get(), hit.gameObject->getComponent<engine::Collider>());
    // The floor has no Rigidbody, so the hit's body reference must be empty.
    EXPECT_FALSE(hit.rigidbody);
}

TEST_F(RaycastTest, NormalsOfTurnedShapesAndSpheres) {
    RaycastHit hit;
    // At y 1 the ray passes below the coin, whose lowest point is y 1.5, and goes on to the wall.
    ASSERT_TRUE(physics.raycast({0.0f, 1.0f, 0.0f}, {0, 0, 1}, 100.0f, hit));
    EXPECT_EQ(hit.gameObject->name(), "Wall");
    // The wall's local -z face is turned by the same Euler angles as the wall itself, which gives
    // the world normal to expect.
    const glm::vec3 face = engine::quatFromEuler({0.0f, 30.0f, 0.0f}) * glm::vec3(0, 0, -1);
    expectVec(hit.normal, face, 1e-3f, "turned face");
    // The near face is 0.5 from the wall's centre along its own axis.
    EXPECT_NEAR(glm::dot(hit.point - glm::vec3(0, 1, 6), face), 0.5f, 1e-3f);

    // The ray runs through the coin's centre height, so it meets the sphere at x 0.5 and the
    // normal points straight back along +x.
    ASSERT_TRUE(
        physics.raycast({3.0f, 2.0f, 0.0f}, {-1, 0, 0}, 100.0f, hit, {.hitTriggers = true}));
    EXPECT_EQ(hit.gameObject->name(), "Coin (3)");
    expectVec(hit.point, {0.5f, 2.0f, 0.0f}, 1e-3f, "sphere point");
    expectVec(hit.normal, {1.0f, 0.0f, 0.0f}, 1e-3f, "sphere normal");
}

TEST_F(RaycastTest, TriggersAreSkippedUnlessAskedFor) {
    RaycastHit hit;
    // The ray goes straight through the coin on its way, so reaching the floor shows that the
    // default filter passes over triggers.
    ASSERT_TRUE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
    EXPECT_EQ(hit.gameObject->name(), "Floor");
    ASSERT_TRUE(
        physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit, {.hitTriggers = true}));
    EXPECT_EQ(hit.gameObject->tag(), "Coin");
    // The coin's top is at y 2.5, which is 2.5 below the start.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(RaycastTest, TheLayerMaskChoosesWhatCanBeHit) {
    RaycastHit hit;
    // Only layer 13 is let through, and the wall stands away from this ray at z 6, so nothing is
    // struck although triggers are allowed.
    EXPECT_FALSE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit,
                                 {.layerMask = 1u << 13, .hitTriggers = true}));
    // Here triggers are allowed but the coin's layer 6 is masked out: a collider has to pass both
    // tests to be hit.
    ASSERT_TRUE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit,
                                {.layerMask = ~(1u << 6), .hitTriggers = true}));
    EXPECT_EQ(hit.gameObject->name(), "Floor");
}

TEST_F(RaycastTest, MaxDistanceAndZeroDirectionLimitTheRay) {
    RaycastHit hit;
    // The floor is exactly 5 away, so 4.9 falls short and 5.1 reaches it.
    EXPECT_FALSE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 4.9f, hit));
    EXPECT_TRUE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 5.1f, hit));
    // A zero direction counts as a miss; it is not normalised into something invalid.
    EXPECT_FALSE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, 0, 0}, 100.0f, hit));
}

TEST_F(RaycastTest, ARayStartingInsideAColliderDoesNotHitIt) {
    GameObject& self = world.createObject("Character");
    self.setPosition({0.0f, 3.0f, -3.0f});
    auto& capsule = self.addComponent<engine::CapsuleCollider>();
    // The object stands at y 3, so this offset puts the capsule's centre at y 4. The top expected
    // below at y 5 is one unit above that, which leaves the chest at 4.5 inside.
    capsule.center = {0.0f, 1.0f, 0.0f};
    // Kinematic, so the step below does not let the character fall and the heights in this test
    // hold.
    self.addComponent<engine::Rigidbody>().isKinematic = true;
    steps(1);
    RaycastHit hit;
    // From the chest, through the capsule, down to the floor.
    ASSERT_TRUE(physics.raycast({0.0f, 4.5f, -3.0f}, {0, -1, 0}, 100.0f, hit));
    EXPECT_EQ(hit.gameObject->name(), "Floor");
    // From outside, the capsule is hit.
    ASSERT_TRUE(physics.raycast({0.0f, 10.0f, -3.0f}, {0, -1, 0}, 100.0f, hit));
    EXPECT_EQ(hit.gameObject->name(), "Character");
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
    // The capsule belongs to an object with a body, so this hit carries a rigidbody, unlike the
    // floor's.
    EXPECT_TRUE(hit.rigidbody);
}

TEST_F(RaycastTest, RaycastAllListsEachColliderOnceNearestFirst) {
    box("Roof", {0.0f, 6.0f, 0.0f}, {4.0f, 1.0f, 4.0f});
    steps(1);
    const auto hits =
        physics.raycastAll({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 100.0f, {.hitTriggers = true});
    // From y 10 the roof's top at 6.5 is 3.5 away, the coin's top at 2.5 is 7.5 away and the floor
    // is 10 away. Both box colliders are also left again by the ray, yet each appears once.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject->name(), "Roof");
    EXPECT_EQ(hits[1].gameObject->name(), "Coin (3)");
    EXPECT_EQ(hits[2].gameObject->name(), "Floor");
    EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3f);
    EXPECT_NEAR(hits[2].distance, 10.0f, 1e-3f);
    // The default filter drops the coin and leaves the roof and the floor.
    const auto solid = physics.raycastAll({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 100.0f);
    EXPECT_EQ(solid.size(), 2u);
}

TEST_F(RaycastTest, TheFilterCanLeaveOutOneObject) {
    // The filter identifies the object by its address, so the pointer must be that of the object
    // in the world.
    const GameObject* roof = &box("Roof", {0.0f, 6.0f, 0.0f}, {4.0f, 1.0f, 4.0f});
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(
        physics.raycast({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 100.0f, hit, {.ignoreObject = roof}));
    EXPECT_EQ(hit.gameObject->name(), "Floor");
    // With the roof left out and triggers allowed, the coin becomes the nearest hit, so ignoring
    // one object does not disturb the order of the others.
    const auto hits = physics.raycastAll({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 100.0f,
                                         {.hitTriggers = true, .ignoreObject = roof});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject->name(), "Coin (3)");
    EXPECT_EQ(hits[1].gameObject->name(), "Floor");
}

TEST_F(RaycastTest, CollidersSwitchedOffAreNotHit) {
    engine::Collider* floor = world.findObject("Floor")->getComponent<engine::Collider>();
    // No frame is run between the switches and the casts below, so a query has to respect the
    // change at once. Both ways are covered: the collider alone, then its whole object.
    floor->setEnabled(false);
    RaycastHit hit;
    EXPECT_FALSE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
    floor->setEnabled(true);
    EXPECT_TRUE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
    world.findObject("Floor")->setActive(false);
    EXPECT_FALSE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
}

TEST_F(RaycastTest, CapsuleCastStopsAtTheFirstSolidAndSkipsItsOwnObject) {
    GameObject& mover = world.createObject("Mover");
    mover.setPosition({0.0f, 1.5f, 0.0f});
    // The mover brings a capsule of its own, which the overlap query further down finds under the
    // name Mover.
    mover.addComponent<engine::CharacterMover>();
    steps(1);
    RaycastHit hit;
    // A capsule of radius 0.5 with caps at y 1 and 2 swept along -x into a box.
    box("Block", {-5.0f, 1.5f, 0.0f}, {1.0f, 3.0f, 3.0f});
    // Brings the new block into the physics world without running a frame, so the sweep can find
    // it while no time passes.
    physics.syncTransforms();
    ASSERT_TRUE(physics.capsuleCast({0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 0.5f, {-1, 0, 0}, 10.0f,
                                    hit, {.ignoreObject = &mover}));
    EXPECT_EQ(hit.gameObject->name(), "Block");
    // The block's near face is at x -4.5. The capsule's side touches it when its axis has reached
    // x -4, hence 4 of travel.
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    expectVec(hit.normal, {1.0f, 0.0f, 0.0f}, 1e-3f, "sweep normal");
    // Without skipping, the mover's own capsule is where the sweep starts.
    const auto overlaps = physics.overlapCapsule({0.0f, 1.2f, 0.0f}, {0.0f, 1.8f, 0.0f}, 0.3f);
    // This capsule also reaches into the coin, from y 1.5 up to its own top at 2.1, but triggers
    // are not asked for, so the mover is the single result.
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0].collider->gameObject().name(), "Mover");
    EXPECT_TRUE(
        physics
            .overlapCapsule({0.0f, 1.2f, 0.0f}, {0.0f, 1.8f, 0.0f}, 0.3f, {.ignoreObject = &mover})
            .empty());
}

TEST_F(RaycastTest, OverlapCapsuleGivesTheWayOut) {
    // A capsule sunk 0.2 into the floor.
    const auto overlaps = physics.overlapCapsule({0.0f, 0.3f, 0.0f}, {0.0f, 1.3f, 0.0f}, 0.5f);
    // The upper cap reaches y 1.8 and so into the coin, which is left out as a trigger. Only the
    // floor counts.
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0].collider->gameObject().name(), "Floor");
    // The normal points from the floor towards the capsule, so moving the capsule by normal times
    // depth frees it. The lower cap reaches 0.3 - 0.5 = -0.2, which is the depth of 0.2 checked
    // next.
    expectVec(overlaps[0].normal, {0.0f, 1.0f, 0.0f}, 1e-3f, "way out");
    EXPECT_NEAR(overlaps[0].depth, 0.2f, 2e-3f);
}

} // namespace
