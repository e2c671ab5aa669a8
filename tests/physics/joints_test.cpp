// Joints on real physics steps: a hinge and a cone keep their pivot together and
// their limits, jointed neighbours pass through each other, and a joint holds only
// while one of its bodies is dynamic.

#include "engine/physics/joints.hpp"
#include "physics_test_util.hpp"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

using physics_test::PhysicsTest;

class Joints : public PhysicsTest {
protected:
    // A kinematic post at (0, 5, 0) and a dynamic bar hanging from its bottom
    // corner, lying along +x from the pivot at (0, 4.5, 0).
    void SetUp() override {
        post = &box("Post", {0.0f, 5.0f, 0.0f}, {0.4f, 1.0f, 0.4f});
        body(*post).isKinematic = true;
        bar = &box("Bar", {1.0f, 4.5f, 0.0f}, {2.0f, 0.2f, 0.2f});
        body(*bar);
    }

    // Where the bar's pivot end is now, and how far it turned from lying flat.
    glm::vec3 barPivot() const { return bar->position() - bar->right() * 1.0f; }
    float barTurn() const {
        return glm::degrees(
            std::acos(std::clamp(glm::dot(bar->right(), glm::vec3(1, 0, 0)), -1.0f, 1.0f)));
    }

    engine::GameObject* post = nullptr;
    engine::GameObject* bar = nullptr;
    const glm::vec3 pivot{0.0f, 4.5f, 0.0f};
};

TEST_F(Joints, AHingeSwingsDownToItsLimitAndKeepsItsPivot) {
    auto& hinge = bar->addComponent<engine::HingeJoint>();
    hinge.connectedBody = post->getComponent<engine::Rigidbody>();
    hinge.anchor = {-1.0f, 0.0f, 0.0f};
    hinge.axis = {0.0f, 0.0f, 1.0f};
    hinge.minAngle = -40.0f;
    hinge.maxAngle = 40.0f;
    float most = 0.0f;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        most = std::max(most, barTurn());
        ASSERT_LT(glm::distance(barPivot(), pivot), 0.05f) << "the bar came off at step " << i;
    }
    EXPECT_TRUE(hinge.holding());
    EXPECT_GT(most, 30.0f) << "the bar never swung";
    EXPECT_LT(most, 40.0f + 4.0f) << "the bar swung past its limit";
    // It turned about the hinge's axis only.
    EXPECT_NEAR(bar->right().z, 0.0f, 0.02f);
}

TEST_F(Joints, AConeKeepsItsSwingWithinTheSpanAndItsPivot) {
    auto& cone = bar->addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = post->getComponent<engine::Rigidbody>();
    cone.anchor = {-1.0f, 0.0f, 0.0f};
    cone.axis = {1.0f, 0.0f, 0.0f};
    cone.swingSpan1 = 25.0f;
    cone.swingSpan2 = 25.0f;
    cone.twistSpan = 10.0f;
    bar->getComponent<engine::Rigidbody>()->setVelocity({0.0f, 0.0f, 2.0f}); // and sideways
    float most = 0.0f;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        most = std::max(most, barTurn());
        ASSERT_LT(glm::distance(barPivot(), pivot), 0.05f) << "the bar came off at step " << i;
    }
    EXPECT_GT(most, 15.0f);
    EXPECT_LT(most, 25.0f + 4.0f);
}

TEST_F(Joints, JointedNeighboursDoNotPushEachOtherApart) {
    // The bar's end reaches into the post: without the joint the two collide.
    bar->setPosition({0.9f, 4.6f, 0.0f});
    bar->getComponent<engine::Rigidbody>()->useGravity = false;
    auto& cone = bar->addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = post->getComponent<engine::Rigidbody>();
    cone.anchor = {-1.0f, 0.0f, 0.0f};
    steps(30);
    EXPECT_LT(glm::distance(bar->position(), glm::vec3(0.9f, 4.6f, 0.0f)), 0.01f);

    // With the collision switched on (made again when it comes back) they do.
    cone.enableCollision = true;
    cone.setEnabled(false);
    cone.setEnabled(true);
    steps(30);
    EXPECT_GT(glm::distance(bar->position(), glm::vec3(0.9f, 4.6f, 0.0f)), 0.02f);
}

TEST_F(Joints, HoldsOnlyWhileABodyIsDynamicAndFromThePoseItHadThen) {
    auto& cone = bar->addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = post->getComponent<engine::Rigidbody>();
    cone.anchor = {-1.0f, 0.0f, 0.0f};
    cone.swingSpan1 = cone.swingSpan2 = 5.0f;
    auto* rb = bar->getComponent<engine::Rigidbody>();
    rb->setKinematic(true);
    // Both kinematic: the bar is moved by hand, turned down; nothing holds.
    bar->setPosition({0.0f, 3.5f, 0.0f});
    bar->setRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(0, 0, 1)));
    steps(2);
    EXPECT_FALSE(cone.holding());
    // Limp again: the joint is made from this pose, which is the middle of its cone.
    rb->setKinematic(false);
    steps(100);
    EXPECT_TRUE(cone.holding());
    EXPECT_LT(glm::distance(bar->position(), glm::vec3(0.0f, 3.5f, 0.0f)), 0.1f);
}

// A shin under a knee: a post with a bar hanging straight down from the pivot at
// (0, 4.5, 0), on a hinge about x that bends one way only.
class Knee : public PhysicsTest {
protected:
    void SetUp() override {
        post = &box("Thigh", {0.0f, 5.0f, 0.0f}, {0.4f, 1.0f, 0.4f});
        body(*post).isKinematic = true;
        shin = &box("Shin", {0.0f, 3.5f, 0.0f}, {0.2f, 2.0f, 0.2f});
        rb = &body(*shin, false);
        hinge = &shin->addComponent<engine::HingeJoint>();
        hinge->connectedBody = post->getComponent<engine::Rigidbody>();
        hinge->anchor = {0.0f, 1.0f, 0.0f};
        hinge->axis = {1.0f, 0.0f, 0.0f};
        hinge->minAngle = 0.0f;
        hinge->maxAngle = 90.0f;
    }
    // How far the shin is turned about +x (right-handed) from hanging straight down.
    float bend() const {
        const glm::vec3 down = shin->rotation() * glm::vec3(0.0f, -1.0f, 0.0f);
        return glm::degrees(std::atan2(-down.z, -down.y));
    }
    // Spins the shin about x and lets it run into its limit; the turns seen.
    std::pair<float, float> spin(float radiansPerSecond) {
        rb->setAngularVelocity({radiansPerSecond, 0.0f, 0.0f});
        float least = bend(), most = bend();
        for (int i = 0; i < 100; ++i) {
            steps(1);
            least = std::min(least, bend());
            most = std::max(most, bend());
            EXPECT_LT(
                glm::distance(shin->position() + shin->up() * 1.0f, glm::vec3(0.0f, 4.5f, 0.0f)),
                0.05f)
                << "the shin came off at step " << i;
        }
        return {least, most};
    }

    engine::GameObject* post = nullptr;
    engine::GameObject* shin = nullptr;
    engine::Rigidbody* rb = nullptr;
    engine::HingeJoint* hinge = nullptr;
};

TEST_F(Knee, AHingeBendsOnlyTheWayOfItsLimitsWithPositiveAnglesRightHanded) {
    EXPECT_GT(spin(-3.0f).first, -5.0f) << "it bent the wrong way";
    const float most = spin(3.0f).second;
    EXPECT_GT(most, 80.0f) << "it never bent";
    EXPECT_LT(most, 90.0f + 5.0f) << "it bent past its limit";
}

TEST_F(Knee, AHingeCountsItsAngleFromTheRestPoseNotFromWhereItWentLimp) {
    // Animated (kinematic) to half bent, then limp: still 0 to 90 from hanging down.
    rb->setKinematic(true);
    steps(1);
    shin->setRotation(glm::angleAxis(glm::radians(60.0f), glm::vec3(1, 0, 0)));
    shin->setPosition(glm::vec3(0.0f, 4.5f, 0.0f) - shin->up() * 1.0f);
    steps(1);
    EXPECT_FALSE(hinge->holding());
    rb->setKinematic(false);
    const auto [least, most] = spin(-3.0f);
    EXPECT_TRUE(hinge->holding());
    EXPECT_LT(least, 10.0f) << "it stopped where it went limp, not at rest";
    EXPECT_GT(least, -5.0f) << "it bent the wrong way";
    EXPECT_LT(most, 90.0f + 5.0f);
}

} // namespace

namespace {

// A joint finds the body on its own object again after components come and go.
TEST_F(Joints, HoldsFromWhenItsObjectGainsABodyUntilItLosesIt) {
    engine::GameObject& hook = box("Hook", {0.0f, 3.0f, 0.0f}, {0.2f, 0.2f, 0.2f});
    auto& cone = hook.addComponent<engine::ConeTwistJoint>();
    cone.connectedBody = post->getComponent<engine::Rigidbody>();
    steps(2);
    EXPECT_FALSE(cone.holding()) << "no body of its own yet";
    engine::Rigidbody& rb = body(hook);
    steps(2);
    EXPECT_TRUE(cone.holding());
    world.remove(rb);
    steps(2);
    EXPECT_FALSE(cone.holding()) << "its body is gone";
}

} // namespace
