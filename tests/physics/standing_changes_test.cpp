// Standing colliders (on objects without a body) are only looked over when
// something they are built from may have changed. Each way of changing one must
// still reach the simulation on the next step, also after many quiet steps.

#include "physics_test_util.hpp"

#include "engine/scene/registry.hpp"

#include <functional>
#include <string>

namespace {

using engine::GameObject;
using physics_test::PhysicsTest;

enum class Shape { Box, Sphere, Capsule };

// One way of altering the wall. The change gets both objects because a wall can also be altered
// through its parent.
struct StandingChange {
    std::string name;
    Shape shape;
    bool withBody; // the wall starts with a kinematic body
    std::function<void(GameObject& holder, GameObject& wall)> change;
    float expected; // distance of the ray's hit after the next step; < 0: no hit
};

void PrintTo(const StandingChange& c, std::ostream* os) {
    *os << c.name;
}

class StandingChangesTest : public PhysicsTest,
                            public ::testing::WithParamInterface<StandingChange> {};

// Each case starts from the same hit, applies its change, runs one step and casts the same ray
// again.
TEST_P(StandingChangesTest, ReachesTheSimulationOnTheNextStep) {
    const StandingChange& c = GetParam();
    GameObject& holder = world.createObject("Holder");
    // The holder stays at the origin with unit scale at first, so the wall's local position is
    // also its world position until a case alters the holder.
    GameObject& wall = world.createObject("Wall", &holder);
    wall.setLocalPosition({0.0f, 0.0f, 5.0f});
    // Each shape reaches 0.5 from its centre towards the ray, so all of them start with the near
    // side at z 4.5.
    switch (c.shape) {
    case Shape::Box:
        wall.addComponent<engine::BoxCollider>().size = {4.0f, 4.0f, 1.0f};
        break;
    case Shape::Sphere:
        wall.addComponent<engine::SphereCollider>().radius = 0.5f;
        break;
    case Shape::Capsule: {
        auto& capsule = wall.addComponent<engine::CapsuleCollider>();
        capsule.radius = 0.5f;
        capsule.height = 2.0f;
        // Stands the capsule upright along y, so the ray meets its side and only the radius
        // counts.
        capsule.direction = 1;
        break;
    }
    }
    if (c.withBody) {
        // Kinematic and without gravity, so the wall keeps its place during the quiet steps.
        body(wall, false).isKinematic = true;
    }
    engine::QueryFilter layerZero;
    // Only layer 0 is let through. Moving the wall to another layer therefore makes the ray miss.
    layerZero.layerMask = 1u;
    // Several steps with nothing changed, so the change comes when the wall has long been settled.
    steps(5);
    engine::RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit, layerZero));
    // Confirms the starting state, so a different result afterwards comes from the change.
    ASSERT_NEAR(hit.distance, 4.5f, 1e-3f);

    // An ASSERT that fails inside a change leaves only that lambda; the step and the checks below
    // still run.
    c.change(holder, wall);
    // Exactly one step: a change noticed a step later fails the test.
    steps(1);
    const bool hitAfter = physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit, layerZero);
    // The sign selects the check. A trigger or a collider on another layer still exists but is not
    // seen by this ray, so those cases expect no hit.
    if (c.expected < 0.0f) {
        EXPECT_FALSE(hitAfter) << "hit at " << hit.distance;
    } else {
        ASSERT_TRUE(hitAfter);
        EXPECT_NEAR(hit.distance, c.expected, 1e-3f);
    }
}

// For walls made with Shape::Box only, since the pointer is used unchecked.
engine::BoxCollider& boxOf(GameObject& o) {
    return *o.getComponent<engine::BoxCollider>();
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, StandingChangesTest,
    ::testing::Values(
        StandingChange{"BoxSize", Shape::Box, false,
                       [](GameObject&, GameObject& w) {
                           boxOf(w).size = {4.0f, 4.0f, 3.0f};
                       },
                       3.5f},
        StandingChange{"BoxSizeScaledInPlace", Shape::Box, false,
                       [](GameObject&, GameObject& w) { boxOf(w).size *= 3.0f; }, 3.5f},
        StandingChange{"BoxCenter", Shape::Box, false,
                       [](GameObject&, GameObject& w) {
                           boxOf(w).center = {0.0f, 0.0f, 2.0f};
                       },
                       6.5f},
        StandingChange{"BoxSizeFromSceneData", Shape::Box, false,
                       [](GameObject&, GameObject& w) {
                           // The type has to be registered before the lookup by name below can
                           // find it.
                           engine::registerPhysicsTypes();
                           const engine::TypeInfo* type =
                               engine::Registry::get().find("BoxCollider");
                           ASSERT_NE(type, nullptr);
                           const engine::FieldInfo* size = type->field("size");
                           ASSERT_NE(size, nullptr);
                           // Writes through the field's setter, not the member itself. The
                           // vector's fourth component has no counterpart in the box size.
                           size->set(boxOf(w),
                                     engine::FieldValue{glm::vec4(4.0f, 4.0f, 3.0f, 0.0f)});
                       },
                       3.5f},
        StandingChange{"TriggerFlag", Shape::Box, false,
                       [](GameObject&, GameObject& w) { boxOf(w).isTrigger = true; }, -1.0f},
        StandingChange{"Layer", Shape::Box, false,
                       [](GameObject&, GameObject& w) { w.setLayer(3); }, -1.0f},
        StandingChange{"ObjectMoved", Shape::Box, false,
                       [](GameObject&, GameObject& w) {
                           w.setLocalPosition({0.0f, 0.0f, 8.0f});
                       },
                       7.5f},
        StandingChange{"ParentMoved", Shape::Box, false,
                       [](GameObject& h, GameObject&) {
                           h.setPosition({0.0f, 0.0f, 2.0f});
                       },
                       6.5f},
        StandingChange{"ParentScaled", Shape::Box, false,
                       [](GameObject& h, GameObject&) {
                           h.setLocalScale({1.0f, 1.0f, 2.0f});
                       },
                       9.0f},
        StandingChange{"BodyRemovedThenMoved", Shape::Box, true,
                       [](GameObject&, GameObject& w) {
                           // Present because this case sets withBody.
                           auto* rb = w.getComponent<engine::Rigidbody>();
                           w.world().removeImmediately(*rb);
                           // This extra frame lets the wall run once without its body, so the move
                           // below is a separate change to a collider that has just become a
                           // standing one.
                           w.world().frame(physics_test::kStep);
                           w.setLocalPosition({0.0f, 0.0f, 8.0f});
                       },
                       7.5f},
        StandingChange{"SphereRadius", Shape::Sphere, false,
                       [](GameObject&, GameObject& w) {
                           w.getComponent<engine::SphereCollider>()->radius = 1.5f;
                       },
                       3.5f},
        StandingChange{"CapsuleDirection", Shape::Capsule, false,
                       [](GameObject&, GameObject& w) {
                           // Laid along z, the capsule points at the ray with half its height, 1,
                           // so the hit moves from 4.5 to 4.
                           w.getComponent<engine::CapsuleCollider>()->direction = 2;
                       },
                       4.0f},
        StandingChange{"CapsuleHeight", Shape::Capsule, false,
                       [](GameObject&, GameObject& w) {
                           auto* capsule = w.getComponent<engine::CapsuleCollider>();
                           // An upright capsule would show this ray no change in height, so it is
                           // laid along z as well. Half of 4 is 2, giving 3; had only the
                           // direction arrived, the result would be 4.
                           capsule->direction = 2;
                           capsule->height = 4.0f;
                       },
                       3.0f},
        StandingChange{"CapsuleRadius", Shape::Capsule, false,
                       [](GameObject&, GameObject& w) {
                           // The radius now exceeds half the height of 2, yet the reach towards
                           // the ray is the radius itself, so the hit is at 5 - 1.5 = 3.5.
                           w.getComponent<engine::CapsuleCollider>()->radius = 1.5f;
                       },
                       3.5f}),
    [](const ::testing::TestParamInfo<StandingChange>& each) { return each.param.name; });

} // namespace
