// Kinematic bodies without a solid collider (a ragdoll's limbs while the character
// is alive) stay out of the broadphase. Out there they must still follow their
// objects, carry what is jointed to them, have the velocity they were moved with,
// wake what sleeps around them when they go, and come back the moment they gain a
// shape or go limp.

#include "engine/physics/joints.hpp"
#include "physics_test_util.hpp"

namespace {

using engine::GameObject;
using engine::Rigidbody;
using physics_test::PhysicsTest;

class AsideBodies : public PhysicsTest {
protected:
    // A kinematic body on an object with no collider at all.
    Rigidbody& shapeless(const std::string& name, const glm::vec3& pos) {
        GameObject& o = world.createObject(name);
        o.setPosition(pos);
        Rigidbody& rb = body(o);
        rb.isKinematic = true;
        return rb;
    }
    int aside() const { return physics.stats().bodiesAside; }
};

TEST_F(AsideBodies, StayOutOfTheBroadphaseUntilTheyGainAShapeOrGoLimp) {
    // A trigger pairs with any body whose box overlaps it, so a limb in the
    // broadphase shows up as a pair.
    box("Zone", {0.0f, 5.0f, 0.0f}, glm::vec3(4.0f), true);
    Rigidbody& limb = shapeless("Limb", {0.0f, 5.0f, 0.0f});
    auto& capsule = limb.gameObject().addComponent<engine::CapsuleCollider>();
    capsule.radius = 0.1f;
    capsule.height = 0.5f;
    capsule.setEnabled(false);
    steps(2);
    EXPECT_EQ(aside(), 1);
    EXPECT_EQ(physics.stats().broadphasePairs, 0);

    capsule.setEnabled(true);
    steps(1);
    EXPECT_EQ(aside(), 0) << "a shape brings it in";
    EXPECT_EQ(physics.stats().broadphasePairs, 1);

    capsule.setEnabled(false);
    steps(1);
    EXPECT_EQ(aside(), 1);

    limb.setKinematic(false);
    steps(10);
    EXPECT_EQ(aside(), 0) << "limp, it falls in the world";
    EXPECT_LT(limb.gameObject().position().y, 5.0f - 0.1f);

    limb.setKinematic(true);
    const float held = limb.gameObject().position().y;
    steps(5);
    EXPECT_EQ(aside(), 1);
    EXPECT_EQ(limb.gameObject().position().y, held);
}

TEST_F(AsideBodies, CarryWhatIsJointedToThemWhereverTheirObjectIsMoved) {
    // A dynamic bar hangs from a shapeless kinematic hand, which is then carried
    // sideways by its object as an animation would.
    Rigidbody& hand = shapeless("Hand", {0.0f, 5.0f, 0.0f});
    GameObject& bar = box("Bar", {0.0f, 4.0f, 0.0f}, {0.2f, 2.0f, 0.2f});
    body(bar);
    auto& cone = bar.addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = &hand;
    cone.anchor = {0.0f, 1.0f, 0.0f};
    cone.swingSpan1 = cone.swingSpan2 = 5.0f;
    steps(2);
    EXPECT_EQ(aside(), 1);
    EXPECT_TRUE(cone.holding());
    for (int i = 1; i <= 100; ++i) {
        hand.gameObject().setPosition({0.02f * static_cast<float>(i), 5.0f, 0.0f});
        steps(1);
        const glm::vec3 top = bar.position() + bar.up() * 1.0f;
        ASSERT_LT(glm::distance(top, hand.gameObject().position()), 0.1f)
            << "the bar let go of the hand at step " << i;
    }
    EXPECT_NEAR(bar.position().x, 2.0f, 0.3f);
    EXPECT_EQ(aside(), 1);
}

TEST_F(AsideBodies, HoldWhatTheirOwnJointHoldsAfterMovingThemselvesFirst) {
    // The hand falls on its own for a while, then loses its shape and is carried by
    // its object; the bar hangs from the joint on the hand.
    GameObject& handObject = box("Hand", {0.0f, 5.0f, 0.0f}, glm::vec3(0.2f));
    Rigidbody& hand = body(handObject);
    box("Other", {3.0f, 5.0f, 0.0f}, glm::vec3(0.2f));
    body(*world.findObject("Other"));
    steps(5);
    handObject.getComponent<engine::BoxCollider>()->setEnabled(false);
    hand.setKinematic(true);
    handObject.setPosition({0.0f, 5.0f, 0.0f});
    GameObject& bar = box("Bar", {0.0f, 4.0f, 0.0f}, {0.2f, 2.0f, 0.2f});
    Rigidbody& barBody = body(bar);
    auto& cone = handObject.addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = &barBody;
    cone.anchor = {0.0f, 0.0f, 0.0f};
    cone.swingSpan1 = cone.swingSpan2 = 5.0f;
    steps(2);
    ASSERT_EQ(aside(), 1);
    EXPECT_TRUE(cone.holding());
    for (int i = 1; i <= 60; ++i) {
        handObject.setPosition({0.02f * static_cast<float>(i), 5.0f, 0.0f});
        steps(1);
        const glm::vec3 top = bar.position() + bar.up() * 1.0f;
        ASSERT_LT(glm::distance(top, handObject.position()), 0.1f)
            << "the bar let go of the hand at step " << i;
    }
}

TEST_F(AsideBodies, HaveTheVelocityTheyWereMovedWithAndKeepItWhenTheyGoLimp) {
    // The same moves for a shapeless limb and one with a ball on a layer that meets
    // nothing, which stays in the world: their velocities agree to the bit.
    Rigidbody& limb = shapeless("Limb", {0.0f, 5.0f, 0.0f});
    GameObject& ball = sphere("Ball", {0.0f, 5.0f, 3.0f}, 0.2f);
    const int alone = 20;
    for (int layer = 0; layer < engine::layers::Count; ++layer) {
        physics.ignoreLayerCollision(alone, layer);
    }
    ball.setLayer(alone);
    Rigidbody& inWorld = body(ball);
    inWorld.isKinematic = true;
    limb.useGravity = inWorld.useGravity = false;
    steps(1);
    ASSERT_EQ(aside(), 1);
    for (int i = 1; i <= 10; ++i) {
        const glm::vec3 step{0.1f * static_cast<float>(i), 0.03f * static_cast<float>(i), 0.0f};
        limb.movePosition(glm::vec3(0.0f, 5.0f, 0.0f) + step);
        inWorld.movePosition(glm::vec3(0.0f, 5.0f, 3.0f) + step);
        steps(1);
        ASSERT_EQ(limb.velocity(), inWorld.velocity()) << "step " << i;
        ASSERT_EQ(limb.angularVelocity(), inWorld.angularVelocity()) << "step " << i;
    }
    EXPECT_NEAR(limb.velocity().x, 5.0f, 1e-3f);
    EXPECT_NEAR(limb.velocity().y, 1.5f, 1e-3f);

    // Let go, each flies on at the speed it was moved with.
    const glm::vec3 from = limb.gameObject().position();
    limb.setKinematic(false);
    inWorld.setKinematic(false);
    steps(10);
    EXPECT_EQ(aside(), 0);
    EXPECT_NEAR(limb.gameObject().position().x, from.x + 1.0f, 0.01f);
    EXPECT_NEAR(limb.gameObject().position().y, from.y + 0.3f, 0.01f);
    EXPECT_EQ(limb.velocity(), inWorld.velocity());
}

TEST_F(AsideBodies, WakeTheBodiesAroundThemWhenTheyGo) {
    box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    GameObject& crate = box("Crate", {0.0f, 0.5f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& rb = body(crate);
    rb.setSleepThreshold(0.05f);
    Rigidbody& limb = shapeless("Limb", {0.0f, 0.5f, 0.0f});
    for (int i = 0; i < 400 && !rb.isSleeping(); ++i) {
        steps(1);
    }
    ASSERT_TRUE(rb.isSleeping());
    ASSERT_EQ(aside(), 1);
    world.remove(limb);
    steps(1);
    EXPECT_FALSE(rb.isSleeping()) << "the crate slept on where the limb had been";
}

} // namespace
