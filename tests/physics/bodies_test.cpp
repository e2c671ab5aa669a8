// Rigid bodies: gravity, velocities written by game code, kinematic bodies, sleep,
// rotation locks, static colliders moved by game code, scene-file fields and the
// engine's own physics world.

#include "physics_test_util.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_file.hpp"

#include <glm/geometric.hpp>

#include <cmath>
#include <functional>

namespace {

using engine::GameObject;
using engine::Rigidbody;
using physics_test::PhysicsTest;
using physics_test::VelocityDriver;

// A positive magnitude, so the tests below subtract or negate it themselves. It must match the
// world's default gravity, which the first test checks.
constexpr float kG = 9.81f;
// The expected distances are worked out from this constant, not from the world's clock. If the
// fixed step changed, the sums here would be wrong even where the physics was right.
constexpr float kDt = 0.02f;

// Pins the two defaults that the hand-worked numbers in these tests depend on. When this fails
// together with others, look here first.
TEST_F(PhysicsTest, FixedStepIsFiftyPerSecond) {
    EXPECT_FLOAT_EQ(world.time().fixedDeltaTime, 1.0f / 50.0f);
    EXPECT_EQ(physics.gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
}

// Semi-implicit integration: after n steps from rest the speed is g*n*dt and the
// drop is g*dt^2*n(n+1)/2.
TEST_F(PhysicsTest, GravityFallsTheIntegratedDistanceOverNSteps) {
    GameObject& ball = sphere("Ball", {0.0f, 100.0f, 0.0f}, 0.5f);
    Rigidbody& rb = body(ball);
    // One ball serves the three runs, so position and velocity are both put back before each. A
    // leftover speed would add to the next drop.
    for (int n : {1, 10, 50}) {
        ball.setPosition({0.0f, 100.0f, 0.0f});
        rb.setVelocity(glm::vec3(0.0f));
        steps(n);
        // For n = 50 this gives 9.81 * 0.0004 * 1275 = 5.003. The textbook g*t^2/2 gives 4.905 for
        // the same second, far outside the 1e-3 tolerance, so the check tells the two integration
        // orders apart.
        const float drop = kG * kDt * kDt * static_cast<float>(n * (n + 1)) / 2.0f;
        EXPECT_NEAR(ball.position().y, 100.0f - drop, 1e-3f) << n << " steps";
        // After 50 steps the expected speed is 9.81. The narrow tolerance also shows that a body
        // with untouched settings is not noticeably damped.
        EXPECT_NEAR(rb.velocity().y, -kG * kDt * static_cast<float>(n), 1e-4f) << n << " steps";
        EXPECT_FLOAT_EQ(ball.position().x, 0.0f);
    }
}

// The comparison is exact on purpose: with no force and no speed, a step must hand back the very
// position it was given, without rounding drift.
TEST_F(PhysicsTest, BodyWithoutGravityStaysPut) {
    GameObject& ball = sphere("Ball", {1.0f, 2.0f, 3.0f}, 0.5f);
    body(ball, false);
    steps(25);
    EXPECT_EQ(ball.position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

// One row of the velocity test. The name is used both as the test's suffix and in failure
// messages.
struct VelocityCase {
    const char* name;
    // Decides four things together: whether a floor exists, the start height, whether gravity
    // acts, and the driver's keepVertical flag.
    bool onFloor;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const VelocityCase& c, std::ostream* os) {
    *os << c.name;
}

class VelocityWrites : public PhysicsTest, public ::testing::WithParamInterface<VelocityCase> {};

// A velocity set in fixedUpdate moves the body by exactly velocity x step in that
// step, in free flight and sliding on a frictionless floor.
TEST_P(VelocityWrites, MoveTheBodyByVelocityTimesStepEachStep) {
    const bool onFloor = GetParam().onFloor;
    if (onFloor) {
        GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
        // Friction is zeroed on the floor here and on the runner below. Any drag from the contact
        // would make the distance per step fall short of velocity times step.
        floor.getComponent<engine::BoxCollider>()->friction = 0.0f;
    }
    // The floor's top is at -0.5 + 0.5 = 0, so a unit box centred at 0.5 starts just touching it.
    // The other case starts at 10 with nothing underneath.
    GameObject& o = box("Runner", {0.0f, onFloor ? 0.5f : 10.0f, 0.0f}, glm::vec3(1.0f));
    o.getComponent<engine::BoxCollider>()->friction = 0.0f;
    Rigidbody& rb = body(o, onFloor);
    // With rotation locked, the contact with the floor cannot turn the box, and its position
    // changes by the linear velocity alone.
    rb.freezeRotationX = rb.freezeRotationY = rb.freezeRotationZ = true;
    auto& driver = o.addComponent<VelocityDriver>();
    driver.velocity = {3.0f, 0.0f, -2.0f};
    driver.keepVertical = onFloor;
    steps(5); // settle on the floor
    for (int i = 0; i < 20; ++i) {
        // Each step is measured on its own. One total over 20 steps could hide a late step made up
        // for by a longer one.
        const glm::vec3 before = o.position();
        steps(1);
        const glm::vec3 moved = o.position() - before;
        // 3 * 0.02 = 0.06 along x and -2 * 0.02 = -0.04 along z in each step.
        EXPECT_NEAR(moved.x, 3.0f * kDt, 1e-5f) << "step " << i;
        EXPECT_NEAR(moved.z, -2.0f * kDt, 1e-5f) << "step " << i;
        if (onFloor) {
            // On the floor the height is held by contact, so it is only required to stay within
            // 0.02 of the resting height.
            EXPECT_NEAR(o.position().y, 0.5f, 0.02f);
        } else {
            // In the air there is neither gravity nor contact, so the height must not change.
            EXPECT_FLOAT_EQ(moved.y, 0.0f);
        }
    }
}

// The lambda turns the case names into test names. GoogleTest requires these to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Physics, VelocityWrites,
                         ::testing::Values(VelocityCase{"InTheAir", false},
                                           VelocityCase{"OnAFrictionlessFloor", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The body's settings are plain fields: one written between steps, without a
// setter, takes effect at the next step.
struct FieldWrite {
    // Names the test and is what PrintTo shows, since the two std::function members have no
    // readable form.
    const char* name;
    // Runs once, between two batches of ten steps, and assigns the field directly so that no
    // setter can pass the change on.
    std::function<void(Rigidbody&)> write;
    // "before" is the velocity just before the write, "after" the velocity ten steps later, and
    // "movedBy" the distance covered in those ten steps only.
    std::function<void(glm::vec3 before, glm::vec3 after, glm::vec3 movedBy)> check;
};

void PrintTo(const FieldWrite& c, std::ostream* os) {
    *os << c.name;
}

class FieldWrites : public PhysicsTest, public ::testing::WithParamInterface<FieldWrite> {};

// Lets the ball fall, writes one field, lets it run on, and leaves the verdict to the case's own
// check. A new case needs only a row in the table below.
TEST_P(FieldWrites, AFieldWrittenBetweenStepsTakesEffectAtTheNextStep) {
    GameObject& ball = sphere("Ball", {0.0f, 50.0f, 0.0f}, 0.5f);
    Rigidbody& rb = body(ball);
    steps(10);
    const glm::vec3 before = rb.velocity();
    // Ten steps of free fall give -9.81 * 0.2 = -1.96. Without this guard a ball that never fell
    // would pass the gravity and kinematic checks for the wrong reason.
    ASSERT_LT(before.y, -1.0f) << "it falls";
    GetParam().write(rb);
    // Taken after the write and before the next step, so the distance handed to the check holds
    // none of the earlier fall.
    const glm::vec3 from = ball.position();
    steps(10);
    GetParam().check(before, rb.velocity(), ball.position() - from);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, FieldWrites,
    ::testing::Values(FieldWrite{"GravityOff", [](Rigidbody& rb) { rb.useGravity = false; },
                                 [](glm::vec3 before, glm::vec3 after, glm::vec3) {
                                     // Had the write been missed, ten more steps would have
                                     // brought the speed from -1.96 to about -3.92.
                                     EXPECT_NEAR(after.y, before.y, 1e-4f) << "no longer speeds up";
                                 }},
                      FieldWrite{"Kinematic", [](Rigidbody& rb) { rb.isKinematic = true; },
                                 [](glm::vec3, glm::vec3, glm::vec3 movedBy) {
                                     // Compared exactly: a kinematic body is placed by its object,
                                     // so the speed it had while falling must not move it at all.
                                     EXPECT_EQ(movedBy, glm::vec3(0.0f))
                                         << "stays where its object is";
                                 }},
                      FieldWrite{"Drag", [](Rigidbody& rb) { rb.drag = 50.0f; },
                                 [](glm::vec3 before, glm::vec3 after, glm::vec3) {
                                     // Gravity still acts, so the speed does not go to zero. The
                                     // bound is half of 1.96, while an undamped ball would have
                                     // doubled its speed instead.
                                     EXPECT_LT(std::abs(after.y), 0.5f * std::abs(before.y))
                                         << "slowed down";
                                 }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Covers the plain way of moving a kinematic body, through its object's transform. The
// movePosition route is covered by the lift test that follows.
TEST_F(PhysicsTest, KinematicBodyDoesNotFallAndFollowsItsObject) {
    GameObject& platform = box("Platform", {0.0f, 5.0f, 0.0f}, {2.0f, 1.0f, 2.0f});
    Rigidbody& rb = body(platform);
    rb.isKinematic = true;
    steps(30);
    EXPECT_EQ(platform.position(), glm::vec3(0.0f, 5.0f, 0.0f));

    platform.setPosition({10.0f, 5.0f, 0.0f});
    // The move was made on the object only; this step carries it over to the physics side before
    // the rays are cast.
    steps(1);
    engine::RaycastHit hit;
    // The platform now spans x = 9 to 11, so a ray down the old column must miss. A hit would mean
    // that the shape was left behind or is there twice.
    EXPECT_FALSE(physics.raycast({0.0f, 20.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
    ASSERT_TRUE(physics.raycast({10.0f, 20.0f, 0.0f}, {0, -1, 0}, 100.0f, hit));
    // The platform is 1 high and centred at y = 5, so its top is at 5.5.
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
    EXPECT_EQ(hit.gameObject.get(), &platform);
    EXPECT_EQ(hit.rigidbody.get(), &rb);
}

// A lift raised by movePosition has to push what stands on it. The crate is moved by the contact
// alone, as nothing in the test touches it.
TEST_F(PhysicsTest, KinematicMovePositionCarriesADynamicBodyUp) {
    GameObject& lift = box("Lift", {0.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 4.0f});
    Rigidbody& liftBody = body(lift);
    liftBody.isKinematic = true;
    GameObject& crate = box("Crate", {0.0f, 1.0f, 0.0f}, glm::vec3(1.0f));
    body(crate);
    steps(20);
    // The settled height is measured and used as the base below, so a small offset from settling
    // does not count against the ride.
    const float rest = crate.position().y;
    EXPECT_NEAR(rest, 1.0f, 0.02f);
    for (int i = 1; i <= 50; ++i) {
        // The targets are absolute positions, not increments: 0.02 on the first step and 1.0 on
        // the fiftieth, a steady 1 unit per second.
        liftBody.movePosition({0.0f, 0.02f * static_cast<float>(i), 0.0f});
        steps(1);
    }
    EXPECT_NEAR(lift.position().y, 1.0f, 1e-5f);
    EXPECT_NEAR(crate.position().y, rest + 1.0f, 0.05f);
}

// The same switch as the Kinematic field case, but through the setter and in both directions.
TEST_F(PhysicsTest, SettingKinematicAtRunTimeStopsAndRestartsTheFall) {
    GameObject& ball = sphere("Ball", {0.0f, 50.0f, 0.0f}, 0.5f);
    Rigidbody& rb = body(ball);
    steps(10);
    rb.setKinematic(true);
    // Read right after the switch, with no step between, so the exact comparison below covers the
    // first kinematic step too.
    const float held = ball.position().y;
    steps(10);
    EXPECT_EQ(ball.position().y, held);
    rb.setKinematic(false);
    steps(10);
    // Ten steps from rest already drop 0.216, so the 0.1 margin is met even if the ball starts
    // again with no speed.
    EXPECT_LT(ball.position().y, held - 0.1f);
}

// The first box is the control: it shows that the scene lets a body sleep, without which the
// second box staying awake would prove nothing.
TEST_F(PhysicsTest, SleepThresholdZeroNeverSleeps) {
    box("Floor", {0.0f, -0.5f, 0.0f}, {50.0f, 1.0f, 50.0f});
    GameObject& a = box("Sleeper", {-5.0f, 0.5f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& sleeper = body(a);
    // Ten units from the first box on the same floor, so the two never touch and neither can
    // disturb the other.
    GameObject& b = box("Awake", {5.0f, 0.5f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& awake = body(b);
    awake.setSleepThreshold(0.0f);
    bool sleeperSlept = false;
    bool awakeSlept = false;
    for (int i = 0; i < 600; ++i) {
        steps(1);
        // Sampled after each of the 600 steps and accumulated, because a look at the final state
        // would miss a body that slept and woke again.
        sleeperSlept = sleeperSlept || sleeper.isSleeping();
        awakeSlept = awakeSlept || awake.isSleeping();
    }
    EXPECT_TRUE(sleeperSlept);
    EXPECT_FALSE(awakeSlept);
    // A sleeping body wakes when game code gives it a velocity.
    sleeper.setVelocity({1.0f, 0.0f, 0.0f});
    // Checked with no step in between: the wake-up has to happen inside setVelocity.
    EXPECT_FALSE(sleeper.isSleeping());
}

// A tall box pushed along a grippy floor tips over, unless its X and Z rotations
// are frozen.
TEST_F(PhysicsTest, RotationLocksKeepAPushedTallBoxUpright) {
    GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f});
    floor.getComponent<engine::BoxCollider>()->friction = 1.0f;
    // Builds the two boxes alike except for the lock, so a difference in the outcome can only come
    // from it or from their place on the floor.
    auto pushed = [&](const std::string& name, float x, bool locked) -> GameObject& {
        // 3 high and only 0.5 wide, centred at 1.5 so that it stands on the floor's top at y = 0.
        // The tall, narrow shape is what makes it tip.
        GameObject& o = box(name, {x, 1.5f, 0.0f}, {0.5f, 3.0f, 0.5f});
        o.getComponent<engine::BoxCollider>()->friction = 1.0f;
        Rigidbody& rb = body(o);
        rb.freezeRotationX = locked;
        // Y stays free, since turning about the vertical leaves up() unchanged. The push along x
        // would tip the box about Z.
        rb.freezeRotationZ = locked;
        return o;
    };
    GameObject& free = pushed("Free", -10.0f, false);
    GameObject& locked = pushed("Locked", 10.0f, true);
    // Lets both boxes settle on the floor before the single push, which is given once and not
    // renewed.
    steps(10);
    for (GameObject* o : {&free, &locked}) {
        o->getComponent<Rigidbody>()->setVelocity({6.0f, 0.0f, 0.0f});
    }
    steps(50);
    // The dot product is the cosine of the tilt: below 0.9 means leaning more than about 26
    // degrees, and above 0.9999 less than one degree.
    EXPECT_LT(glm::dot(free.up(), glm::vec3(0, 1, 0)), 0.9f) << "the free box should tip";
    EXPECT_GT(glm::dot(locked.up(), glm::vec3(0, 1, 0)), 0.9999f);
    // It started at x = 10, so it must have slid over half a unit. This rules out a box that
    // stayed upright because it never moved.
    EXPECT_GT(locked.position().x, 10.5f) << "the locked box slides instead";
}

TEST_F(PhysicsTest, AllRotationsFrozenKeepTheRotationGameCodeSets) {
    GameObject& o = sphere("Turner", {0.0f, 10.0f, 0.0f}, 0.5f);
    Rigidbody& rb = body(o);
    rb.freezeRotationX = rb.freezeRotationY = rb.freezeRotationZ = true;
    rb.setAngularVelocity({3.0f, 3.0f, 3.0f});
    // Read back before any step: with the three axes frozen the setter itself must leave no spin,
    // even though the request was 3 on each axis.
    EXPECT_EQ(rb.angularVelocity(), glm::vec3(0.0f));
    for (int i = 0; i < 10; ++i) {
        o.setRotation(engine::quatFromEuler({0.0f, 9.0f * static_cast<float>(i), 0.0f}));
        // Read back from the object instead of reusing the quaternion that was passed in, so a
        // change made while storing it cannot upset the exact comparison after the step.
        const glm::quat q = o.rotation();
        steps(1);
        EXPECT_EQ(o.rotation(), q);
    }
    EXPECT_LT(o.position().y, 10.0f); // still falls
}

TEST_F(PhysicsTest, StaticColliderMovedByGameCodeFollowsOnTheNextStep) {
    GameObject& wall = box("Wall", {0.0f, 0.0f, 5.0f}, {4.0f, 4.0f, 1.0f});
    // This step settles the wall at z = 5, with its near face at 4.5, before game code moves it.
    steps(1);
    wall.setPosition({0.0f, 0.0f, 8.0f});
    engine::RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f) << "queries see the last step until synced";
    steps(1);
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit));
    // The near face is now at 8 - 0.5 = 7.5; the step brought the moved collider up to date
    // without any call from the test.
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
}

// Unlike a moved collider, a newly added one is seen by the first ray without a step or a sync.
TEST_F(PhysicsTest, ColliderShapeUsesTheLossyScaleOfItsObject) {
    GameObject& parent = world.createObject("Parent");
    parent.setLocalScale({2.0f, 2.0f, 2.0f});
    GameObject& wall = world.createObject("Wall", &parent);
    wall.setLocalPosition({0.0f, 0.0f, 5.0f});
    wall.setLocalScale({1.0f, 1.0f, 0.5f});
    wall.addComponent<engine::BoxCollider>(); // 1 x 1 x 1 -> 2 x 2 x 1 at z = 10
    engine::RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit));
    // The parent's scale also stretches the offset: 5 * 2 = 10. The depth is 0.5 * 2 = 1, which
    // puts the near face at 10 - 0.5.
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    parent.setLocalScale({2.0f, 2.0f, 4.0f}); // now 2 deep at z = 20
    // Brings the new scale into the queries without running a step, so nothing else in the world
    // advances. The near face then lies at 20 - 1 = 19.
    physics.syncTransforms();
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 19.0f, 1e-3f);
}

TEST_F(PhysicsTest, BodyFallsOntoAColliderWithoutRigidbodyAndRests) {
    box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    GameObject& crate = box("Crate", {0.0f, 3.0f, 0.0f}, glm::vec3(1.0f));
    body(crate);
    // The drop of 2.5 units takes about 36 steps; the rest of the three seconds is for settling.
    steps(150);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
    EXPECT_GT(glm::dot(crate.up(), glm::vec3(0, 1, 0)), 0.999f);
}

// Taking the body away must not take the shape with it: the collider stays where it is and turns
// static.
TEST_F(PhysicsTest, RemovingTheRigidbodyLeavesAStaticCollider) {
    GameObject& crate = box("Crate", {0.0f, 3.0f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& rb = body(crate);
    steps(5);
    EXPECT_EQ(crate.getComponent<engine::BoxCollider>()->attachedRigidbody(), &rb);
    world.removeImmediately(rb);
    // Read after the removal, so the exact comparison shows that not even one further step moves
    // the crate.
    const float y = crate.position().y;
    steps(5);
    EXPECT_EQ(crate.position().y, y);
    EXPECT_EQ(crate.getComponent<engine::BoxCollider>()->attachedRigidbody(), nullptr);
    engine::RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 20.0f, hit));
    // The ray still finds the crate's top, half a unit above its centre, so the collider is live
    // and not merely left out of the simulation.
    EXPECT_NEAR(hit.point.y, y + 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, ContinuousDetectionStopsAFastBodyAtAThinWall) {
    // The wall fills z = 9.95 to 10.05. The plain bullet is at 6 after one step and at 12 after
    // two, so it overlaps the wall at neither.
    box("Wall", {0.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 0.1f});
    auto shoot = [&](const std::string& name, float x, bool ccd) -> GameObject& {
        GameObject& b = sphere(name, {x, 0.0f, 0.0f}, 0.1f);
        Rigidbody& rb = body(b, false);
        rb.continuous = ccd;
        rb.setVelocity({0.0f, 0.0f, 300.0f}); // 6 units per step
        return b;
    };
    GameObject& plain = shoot("Plain", -2.0f, false);
    GameObject& ccd = shoot("Continuous", 2.0f, true);
    steps(5);
    // The control shot. If the plain bullet were stopped too, the continuous one would say nothing
    // about swept detection.
    EXPECT_GT(plain.position().z, 10.0f) << "without it, the bullet tunnels";
    EXPECT_LT(ccd.position().z, 10.0f);
}

TEST(PhysicsScene, RegisteringAgainKeepsTheTypeRecordsParsedScenesPointAt) {
    engine::registerPhysicsTypes();
    const engine::TypeInfo* before = engine::Registry::get().find("Rigidbody");
    engine::registerPhysicsTypes();
    EXPECT_EQ(engine::Registry::get().find("Rigidbody"), before);
    // Needed as well as the comparison above, which would also hold if both look-ups had returned
    // null.
    ASSERT_NE(before, nullptr);
    for (const char* name :
         {"BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider", "CharacterMover"}) {
        EXPECT_NE(engine::Registry::get().find(name), nullptr) << name;
    }
}

// Takes a scene from text to a running simulation: parse, instantiate, read the fields back, then
// step. It uses no fixture, so it registers the types and builds both worlds itself.
TEST(PhysicsScene, SceneFilesSetBodyAndColliderFields) {
    engine::registerPhysicsTypes();
    const std::string text = R"({
      "format": "mazewing-scene", "version": 1,
      "objects": [
        {"name": "Floor", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20], "friction": 0.2}}]},
        {"name": "Ball", "position": [0, 4, 0], "layer": 2,
         "components": [
           {"type": "Rigidbody", "fields": {"mass": 3, "drag": 0.5, "freezeRotationY": true,
                                            "sleepThreshold": 0, "continuous": true}},
           {"type": "SphereCollider", "fields": {"radius": 0.25, "center": [0, 0.25, 0]}},
           {"type": "CapsuleCollider", "fields": {"isTrigger": true, "height": 3, "direction": 2}}]},
        {"name": "Bird", "position": [5, 4, 0],
         "components": [{"type": "CharacterMover", "fields": {"radius": 0.3, "height": 1,
                                                             "skinWidth": 0.02, "stepOffset": 0.1}}]},
        {"name": "Rock", "components": [{"type": "MeshCollider", "fields": {"mesh": "no-such-mesh", "convex": true}}]}
      ]})";
    auto parsed = engine::parseSceneText(text, "physics.json");
    ASSERT_TRUE(parsed.scene) << parsed.error;
    engine::World world;
    // Created before the scene is instantiated, so the colliders have a physics world to join.
    // Being declared after the world, it is also destroyed before it.
    engine::PhysicsWorld physics(world);
    // The capture covers instantiation only, so the warning about the missing mesh must come from
    // there and not from the parser.
    engine::log::startCapture();
    auto roots = engine::instantiateScene(world, *parsed.scene, 1);
    const auto logged = engine::log::stopCapture();
    // An assertion that stops the test, because the lines below index into roots. The order is
    // that of the objects in the text: Floor, Ball, Bird, Rock.
    ASSERT_EQ(roots.size(), 4u);
    GameObject& ball = *roots[1];
    auto* rb = ball.getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass, 3.0f);
    EXPECT_FLOAT_EQ(rb->drag, 0.5f);
    EXPECT_TRUE(rb->freezeRotationY);
    EXPECT_TRUE(rb->continuous);
    EXPECT_FLOAT_EQ(rb->sleepThreshold, 0.0f);
    auto* capsule = ball.getComponent<engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    // This flag matters for the fall below as well: a solid capsule of height 3 would keep the
    // ball's sphere from reaching the floor.
    EXPECT_TRUE(capsule->isTrigger);
    EXPECT_EQ(capsule->direction, 2);
    EXPECT_FLOAT_EQ(roots[0]->getComponent<engine::BoxCollider>()->friction, 0.2f);
    auto* mover = roots[2]->getComponent<engine::CharacterMover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->stepOffset, 0.1f);
    bool warned = false;
    for (const auto& line : logged) {
        // Both names must be in the same log line, since a warning without the object's name would
        // not tell an author where to look.
        warned = warned || (line.text.find("'Rock'") != std::string::npos &&
                            line.text.find("no-such-mesh") != std::string::npos);
    }
    EXPECT_TRUE(warned) << "a missing mesh is reported with the object and the mesh name";
    for (int i = 0; i < 150; ++i) {
        world.frame(physics_test::kStep);
    }
    // The sphere's bottom (centre 0.25 above the pivot, radius 0.25) rests on y = 0.
    EXPECT_NEAR(ball.position().y, 0.0f, 0.02f);
}

TEST(PhysicsEngine, TheEngineOwnsOnePhysicsWorld) {
    engine::EngineOptions options;
    options.memoryPrefs = true;
    engine::Engine eng(options);
    engine::PhysicsWorld* pw = engine::PhysicsWorld::of(eng.world());
    ASSERT_NE(pw, nullptr);
    // engine::physics() takes no world argument and answers for the current one, so this world is
    // made current before the two are compared.
    eng.world().makeCurrent();
    EXPECT_EQ(engine::physics(), pw);
    // The project settings (assets/physics.json): limbs never push their own body.
    EXPECT_TRUE(pw->layerCollisionIgnored(engine::layers::fromName("Ignore Raycast"),
                                          engine::layers::fromName("Ragdoll")));
    GameObject& ball = eng.world().createObject("Ball");
    ball.setPosition({0.0f, 10.0f, 0.0f});
    ball.addComponent<engine::SphereCollider>();
    ball.addComponent<Rigidbody>();
    for (int i = 0; i < 60; ++i) {
        // Sixty frames of 1/60 s make one second, about 50 fixed steps. The ball drops about 5
        // units from 10, and the bound of 6 leaves room for a few steps not yet run.
        eng.frame(1.0 / 60.0);
    }
    EXPECT_LT(ball.position().y, 6.0f);
}

} // namespace
