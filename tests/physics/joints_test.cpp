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

} // namespace
