// Trigger and contact call-backs: real shapes, exactly-once delivery to both
// objects, colliders that stop being live while touching, and the layer matrix.

#include "physics_test_util.hpp"

#include <glm/geometric.hpp>

#include <functional>

namespace {

using engine::Collider;
using engine::GameObject;
using engine::Rigidbody;
using physics_test::ContactRecorder;
using physics_test::PhysicsTest;
using physics_test::VelocityDriver;
using Lines = std::vector<std::string>;

// Compares the bounds axis by axis. Boxes that only touch count as overlapping, and a collider
// that reports no bounds overlaps nothing.
bool boxesOverlap(const Collider& a, const Collider& b) {
    glm::vec3 amin, amax, bmin, bmax;
    // The four corners are filled in by bounds(), so the function returns before reading them when
    // either call fails.
    if (!a.bounds(amin, amax) || !b.bounds(bmin, bmax)) {
        return false;
    }
    return glm::all(glm::lessThanEqual(amin, bmax)) && glm::all(glm::lessThanEqual(bmin, amax));
}

// A sphere beside a turned box's corner, inside the box's bounding box but clear of
// the box itself, is not in the trigger; moved into the box it is, exactly once.
TEST_F(PhysicsTest, TriggersFollowTheRealShapesNotTheirBoundingBoxes) {
    GameObject& zone = box("Zone", glm::vec3(0.0f), glm::vec3(2.0f), true);
    // Turned by 45 degrees, the box has a bounding box reaching 1.414 along x and z, while its
    // flat side stays 1 unit from the centre along the diagonal.
    zone.setEulerAngles({0.0f, 45.0f, 0.0f});
    // On the diagonal the centre is 1.2 * 1.414 = 1.70 out. Less the radius of 0.3 that leaves
    // 1.40, clear of the side at 1.
    GameObject& ball = sphere("Ball", {1.2f, 0.0f, 1.2f}, 0.3f);
    body(ball, false);
    record(zone);
    record(ball);
    steps(5);
    // Proves that the set-up is the intended one. Without overlapping bounds, the empty log below
    // would say nothing about real shapes.
    ASSERT_TRUE(boxesOverlap(*zone.getComponent<Collider>(), *ball.getComponent<Collider>()));
    EXPECT_EQ(take(), Lines{});

    // Now 0.5 * 1.414 = 0.71 out along the diagonal, so the centre itself is inside the box.
    ball.setPosition({0.5f, 0.0f, 0.5f});
    steps(5);
    // Five steps were run inside the zone, so a repeat of the enter call on a later step would
    // show up as extra lines.
    EXPECT_EQ(take(), (Lines{"Ball: trigger+ Zone", "Zone: trigger+ Ball"}));

    ball.setPosition({1.2f, 0.0f, 1.2f});
    steps(5);
    EXPECT_EQ(take(), (Lines{"Ball: trigger- Zone", "Zone: trigger- Ball"}));
}

// Drives the ball right through the zone. It touches from x = -0.9 to 0.9, half the zone's width
// plus the radius, which lasts some 45 steps.
TEST_F(PhysicsTest, PassingThroughATriggerEntersAndLeavesExactlyOnce) {
    GameObject& zone = box("Zone", glm::vec3(0.0f), {1.0f, 3.0f, 3.0f}, true);
    GameObject& ball = sphere("Ball", {-5.0f, 0.0f, 0.0f}, 0.4f);
    body(ball, false);
    ball.addComponent<VelocityDriver>().velocity = {2.0f, 0.0f, 0.0f};
    record(zone);
    record(ball);
    std::vector<Lines> perStep;
    for (int i = 0; i < 250; ++i) {
        steps(1);
        // Steps without calls are skipped, so the size of perStep counts the steps in which
        // something was reported.
        if (!log.empty()) {
            perStep.push_back(take());
        }
    }
    // 250 steps at 0.04 each cover 10 units, from -5 to about 5. This shows that the ball came out
    // on the far side.
    EXPECT_GT(ball.position().x, 4.0f);
    ASSERT_EQ(perStep.size(), 2u);
    EXPECT_EQ(perStep[0], (Lines{"Ball: trigger+ Zone", "Zone: trigger+ Ball"}));
    EXPECT_EQ(perStep[1], (Lines{"Ball: trigger- Zone", "Zone: trigger- Ball"}));
}

TEST_F(PhysicsTest, CollisionStartAndEndReachEveryLiveBehaviourOfBothObjects) {
    GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    GameObject& crate = box("Crate", {0.0f, 2.0f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& rb = body(crate);
    ContactRecorder& floorLog = record(floor);
    ContactRecorder& crateLog = record(crate);
    // This recorder and the next are added directly, without an output log, so they fill only
    // their own lists and the shared log keeps one line per object.
    ContactRecorder& second = crate.addComponent<ContactRecorder>();
    ContactRecorder& off = crate.addComponent<ContactRecorder>();
    // Switched off before the first step, so it must miss the start of the contact even though its
    // object takes part.
    off.setEnabled(false);
    steps(100);
    EXPECT_EQ(take(), (Lines{"Crate: collision+ Floor", "Floor: collision+ Crate"}));
    EXPECT_EQ(second.enters.size(), 1u);
    EXPECT_TRUE(off.enters.empty());

    ASSERT_EQ(crateLog.enters.size(), 1u);
    // The crate's view of the contact: gameObject, collider and rigidbody describe the other side,
    // and thisCollider the crate's own.
    const engine::Collision& c = crateLog.enters[0];
    EXPECT_EQ(c.gameObject.get(), &floor);
    EXPECT_EQ(c.collider.get(), floor.getComponent<Collider>());
    EXPECT_EQ(c.thisCollider.get(), crate.getComponent<Collider>());
    // The floor has a collider but no body, so the reference to the other body is empty. Handlers
    // have to allow for that.
    EXPECT_FALSE(c.rigidbody);
    ASSERT_FALSE(c.contacts.empty());
    for (const auto& p : c.contacts) {
        EXPECT_GT(p.normal.y, 0.99f); // from the floor towards the crate
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
    }
    // The crate falls 1.5 units and lands at about 5.4 units per second, well over the bound of 3.
    EXPECT_GT(c.relativeVelocity.y, 3.0f); // the floor rushing up at the falling crate

    ASSERT_EQ(floorLog.enters.size(), 1u);
    // The floor's view of the same contact is the mirror image: the normal and the relative
    // velocity have the opposite sign, and here the other side does have a body.
    const engine::Collision& f = floorLog.enters[0];
    EXPECT_EQ(f.gameObject.get(), &crate);
    EXPECT_EQ(f.rigidbody.get(), &rb);
    ASSERT_FALSE(f.contacts.empty());
    EXPECT_LT(f.contacts[0].normal.y, -0.99f);
    EXPECT_LT(f.relativeVelocity.y, -3.0f);

    // Gravity goes off so that the crate stays where it is put, and no second landing can add
    // lines to the log.
    rb.useGravity = false;
    crate.setPosition({0.0f, 5.0f, 0.0f});
    steps(3);
    EXPECT_EQ(take(), (Lines{"Crate: collision- Floor", "Floor: collision- Crate"}));
    EXPECT_EQ(crateLog.exits.size(), 1u);
    // By the time an end is reported the shapes are apart, so it carries no contact points. A
    // handler must not index into them.
    EXPECT_TRUE(crateLog.exits[0].contacts.empty());
}

// The step's starts and ends are there to read as facts, whether or not any
// behaviour listens; the next step replaces them.
TEST_F(PhysicsTest, TheStepsContactEventsAreFactsWithBothColliders) {
    GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    GameObject& crate = box("Crate", {0.0f, 0.5f, 0.0f}, glm::vec3(1.0f));
    Rigidbody& rb = body(crate);
    // The zone spans y = 0.7 to 1.7 and the crate's top is at 1, so the crate is inside the
    // trigger and on the floor from the first step.
    GameObject& zone = box("Zone", {0.0f, 1.2f, 0.0f}, {2.0f, 1.0f, 2.0f}, true);
    steps(1);
    const Collider* floorCollider = floor.getComponent<Collider>();
    const Collider* crateCollider = crate.getComponent<Collider>();
    const Collider* zoneCollider = zone.getComponent<Collider>();
    const auto events = physics.contactEvents();
    // One event for each touching pair. The floor and the zone do not meet, and each event appears
    // once here, not once for each object.
    ASSERT_EQ(events.size(), 2u);
    bool sawSolid = false;
    bool sawTrigger = false;
    for (const engine::ContactEvent& e : events) {
        const bool hasCrate = e.a == crateCollider || e.b == crateCollider;
        // The crate holds the only body, so it must be one side of each event.
        EXPECT_TRUE(hasCrate);
        if (e.kind == engine::ContactKind::CollisionEnter) {
            sawSolid = true;
            EXPECT_TRUE(e.a == floorCollider || e.b == floorCollider);
            // Which collider is a and which is b is not something to rely on, so the body is
            // picked from the side that matches the crate.
            EXPECT_EQ((e.a == crateCollider ? e.rigidbodyA : e.rigidbodyB).get(), &rb);
            EXPECT_FALSE(e.points.empty());
        } else {
            EXPECT_EQ(e.kind, engine::ContactKind::TriggerEnter);
            sawTrigger = true;
            EXPECT_TRUE(e.a == zoneCollider || e.b == zoneCollider);
            // A trigger event tells only that the shapes overlap; it has no contact points.
            EXPECT_TRUE(e.points.empty());
        }
    }
    EXPECT_TRUE(sawSolid && sawTrigger);

    steps(1);
    EXPECT_TRUE(physics.contactEvents().empty()); // still touching: nothing new

    rb.useGravity = false;
    // One move takes the crate out of the zone and off the floor, so both ends fall in the same
    // step.
    crate.setPosition({0.0f, 8.0f, 0.0f});
    steps(1);
    ASSERT_EQ(physics.contactEvents().size(), 2u);
    for (const engine::ContactEvent& e : physics.contactEvents()) {
        EXPECT_TRUE(e.kind == engine::ContactKind::CollisionExit ||
                    e.kind == engine::ContactKind::TriggerExit);
    }
}

// One row of the rules table: what the zone is, what is moved into it, and whether the two are
// told.
struct PairCase {
    const char* name;
    bool zoneIsTrigger;
    int moverKind; // 0 static collider, 1 kinematic body, 2 dynamic body
    // When true, both objects must get exactly one start; when false, neither may get anything.
    bool reports;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class ContactRules : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ContactRules, ReportOnlyWhenABodyCanTakePart) {
    const PairCase& pc = GetParam();
    GameObject& zone = box("Zone", glm::vec3(0.0f), glm::vec3(2.0f), pc.zoneIsTrigger);
    // Starts 5 units away, well clear of the zone's side at 1, so the start of the contact can
    // only come from the later move.
    GameObject& other = sphere("Other", {5.0f, 0.0f, 0.0f}, 0.5f);
    // Kind 0 adds no body, so the object is then a static collider moved by game code.
    if (pc.moverKind > 0) {
        Rigidbody& rb = body(other, false);
        rb.isKinematic = pc.moverKind == 1;
    }
    record(zone);
    record(other);
    steps(2);
    // Placed at 0.5, with its centre inside the zone, so a lack of reports cannot be put down to a
    // near miss.
    other.setPosition({0.5f, 0.0f, 0.0f});
    steps(3);
    if (pc.reports) {
        const std::string what = pc.zoneIsTrigger ? "trigger+" : "collision+";
        EXPECT_EQ(take(), (Lines{"Other: " + what + " Zone", "Zone: " + what + " Other"}));
    } else {
        EXPECT_EQ(take(), Lines{});
    }
}

// The zone has no body in these rows. A trigger reports a kinematic or a dynamic body, but a solid
// static collider reports only the dynamic one.
INSTANTIATE_TEST_SUITE_P(Physics, ContactRules,
                         ::testing::Values(PairCase{"StaticInStaticTrigger", true, 0, false},
                                           PairCase{"KinematicInStaticTrigger", true, 1, true},
                                           PairCase{"DynamicInStaticTrigger", true, 2, true},
                                           PairCase{"KinematicAgainstStatic", false, 1, false},
                                           PairCase{"DynamicAgainstStatic", false, 2, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct StopCase {
    const char* name;
    // The change that ends the overlap other than by moving. It is called between steps, with the
    // ball resting inside the zone.
    std::function<void(engine::World&, GameObject& zone, GameObject& ball)> act;
    Lines expected; // at once, before any further step
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StoppingWhileInside : public PhysicsTest, public ::testing::WithParamInterface<StopCase> {};

// The body of the ball stays inside the zone throughout, so the leave must come from the
// collider's end of life and not from a step noticing a gap.
TEST_P(StoppingWhileInside, SendsTheLeaveAtOnceAndOnlyOnce) {
    GameObject& zone = box("Zone", glm::vec3(0.0f), glm::vec3(4.0f), true);
    GameObject& ball = sphere("Ball", glm::vec3(0.0f), 0.5f);
    body(ball, false);
    zone.addComponent<ContactRecorder>().out = &log; // after the collider
    ball.addComponent<ContactRecorder>().out = &log;
    steps(2);
    ASSERT_EQ(take(), (Lines{"Ball: trigger+ Zone", "Zone: trigger+ Ball"}));
    GetParam().act(world, zone, ball);
    // Read right after the change and before a step, so the leave has to be sent from within the
    // call itself.
    EXPECT_EQ(take(), GetParam().expected);
    // These steps would show a second leave, if the pair were still on record, or an enter for a
    // collider that is no longer live.
    steps(5);
    EXPECT_EQ(take(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Physics, StoppingWhileInside,
    ::testing::Values(
        StopCase{"BallColliderSwitchedOff",
                 [](engine::World&, GameObject&, GameObject& b) {
                     // Only the collider goes off. Both recorders remain enabled, so both sides
                     // can be told.
                     b.getComponent<Collider>()->setEnabled(false);
                 },
                 {"Ball: trigger- Zone", "Zone: trigger- Ball"}},
        StopCase{"ZoneColliderSwitchedOff",
                 [](engine::World&, GameObject& z, GameObject&) {
                     z.getComponent<Collider>()->setEnabled(false);
                 },
                 {"Ball: trigger- Zone", "Zone: trigger- Ball"}},
        StopCase{"ZoneColliderRemoved",
                 [](engine::World& w, GameObject& z, GameObject&) {
                     // The zone's own behaviour is told too, although the collider that the call
                     // is about is being taken off its object.
                     w.removeImmediately(*z.getComponent<Collider>());
                 },
                 {"Ball: trigger- Zone", "Zone: trigger- Ball"}},
        // The collider stops before the recorder on the same object does.
        StopCase{"BallDeactivated",
                 [](engine::World&, GameObject&, GameObject& b) { b.setActive(false); },
                 {"Ball: trigger- Zone", "Zone: trigger- Ball"}},
        StopCase{"ZoneParentDeactivated",
                 [](engine::World& w, GameObject& z, GameObject&) {
                     // The zone is given a parent only now, and the parent is switched off. The
                     // list expects just the leaves, so the new parent must not cause calls of its
                     // own.
                     GameObject& holder = w.createObject("Holder");
                     z.setParent(&holder);
                     holder.setActive(false);
                 },
                 {"Ball: trigger- Zone", "Zone: trigger- Ball"}},
        // Removed objects go silently (as at a scene unload).
        StopCase{"ZoneObjectRemoved",
                 [](engine::World& w, GameObject& z, GameObject&) { w.removeImmediately(z); },
                 {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(PhysicsTest, SwitchingTheFloorOffEndsTheContactAndTheCrateFalls) {
    GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    GameObject& crate = box("Crate", {0.0f, 0.5f, 0.0f}, glm::vec3(1.0f));
    body(crate);
    record(crate);
    steps(50);
    ASSERT_EQ(take(), Lines{"Crate: collision+ Floor"});
    // The floor has no body and the crate does not move here, so nothing but this switch can end
    // the contact.
    floor.getComponent<Collider>()->setEnabled(false);
    EXPECT_EQ(take(), Lines{"Crate: collision- Floor"});
    steps(40);
    // Forty steps of free fall cover about 3.2 units, from 0.5 to about -2.7. A crate left asleep
    // would still be at 0.5.
    EXPECT_LT(crate.position().y, -1.0f) << "a resting body wakes when its support goes";
    EXPECT_EQ(take(), Lines{});
}

TEST_F(PhysicsTest, ATriggerTurnedSolidLeavesAndStartsAContact) {
    GameObject& zone = box("Zone", glm::vec3(0.0f), glm::vec3(2.0f), true);
    GameObject& ball = sphere("Ball", {0.5f, 0.0f, 0.0f}, 0.5f);
    body(ball, false);
    record(ball);
    steps(2);
    ASSERT_EQ(take(), Lines{"Ball: trigger+ Zone"});
    // A plain field write with no setter, so the change is noticed by the steps that follow and
    // not at once.
    zone.getComponent<Collider>()->isTrigger = false;
    steps(2);
    // The same two colliders end one kind of contact and begin the other. A handler that counts
    // overlaps needs the leave, or its count would stay one too high.
    EXPECT_EQ(take(), (Lines{"Ball: collision+ Zone", "Ball: trigger- Zone"}));
}

// Layers 2 and 13 as the Ghost skill uses them: the body rests against the wall,
// then passes through it while the pair is ignored, and is stopped again after.
TEST_F(PhysicsTest, IgnoringALayerPairTakesEffectAtOnceForTouchingBodies) {
    GameObject& wall = box("Wall", {5.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 4.0f});
    wall.setLayer(13);
    GameObject& runner = box("Runner", glm::vec3(0.0f), glm::vec3(1.0f));
    runner.setLayer(2);
    Rigidbody& rb = body(runner, false);
    rb.freezeRotationX = rb.freezeRotationY = rb.freezeRotationZ = true;
    auto& drive = runner.addComponent<VelocityDriver>();
    drive.velocity = {5.0f, 0.0f, 0.0f};
    record(runner);
    steps(60);
    // The wall's near side is at 4.5 and the runner is half a unit deep, so it stops at 4.
    // Unhindered, 60 steps of 0.1 would have taken it to 6.
    EXPECT_NEAR(runner.position().x, 4.0f, 0.02f);
    EXPECT_EQ(take(), Lines{"Runner: collision+ Wall"});

    physics.ignoreLayerCollision(2, 13, true);
    EXPECT_TRUE(physics.layerCollisionIgnored(2, 13));
    // The setting belongs to the pair, so it reads the same with the layers in either order, while
    // the pair 2 and 0 stays as it was.
    EXPECT_TRUE(physics.layerCollisionIgnored(13, 2));
    EXPECT_FALSE(physics.layerCollisionIgnored(2, 0));
    // The mask has one bit for each layer that layer 2 still collides with; bit 13 must now be
    // clear.
    EXPECT_EQ(physics.collisionMask(2) & (1u << 13), 0u);
    // The runner is still pressed against the wall, so the end of the contact comes from the
    // changed pair and not from the two moving apart.
    steps(1);
    EXPECT_EQ(take(), Lines{"Runner: collision- Wall"});
    steps(25);
    // 26 steps of 0.1 from x = 4 lead to about 6.6. The runner is clear of the wall from x = 6 on.
    EXPECT_GT(runner.position().x, 6.2f) << "passed through the wall";
    EXPECT_EQ(take(), Lines{});

    // Switched back only when the runner is past the wall; doing so halfway through would leave
    // two solid boxes overlapping.
    physics.ignoreLayerCollision(2, 13, false);
    EXPECT_FALSE(physics.layerCollisionIgnored(2, 13));
    drive.velocity = {-5.0f, 0.0f, 0.0f};
    steps(30);
    // The far side is at 5.5, plus half the runner's width. Without the wall, 30 steps back would
    // have reached about 3.6.
    EXPECT_NEAR(runner.position().x, 6.0f, 0.02f) << "stopped by the wall's far side";
    EXPECT_EQ(take(), Lines{"Runner: collision+ Wall"});
}

TEST_F(PhysicsTest, AnObjectsLayerChangeIsPickedUpOnTheNextStep) {
    // The pair is ignored from the start, yet the wall still stops the runner at first, because
    // the runner has not been put on layer 2.
    physics.ignoreLayerCollision(2, 13, true);
    GameObject& wall = box("Wall", {5.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 4.0f});
    wall.setLayer(13);
    GameObject& runner = box("Runner", glm::vec3(0.0f), glm::vec3(1.0f));
    Rigidbody& rb = body(runner, false);
    rb.freezeRotationX = rb.freezeRotationY = rb.freezeRotationZ = true;
    runner.addComponent<VelocityDriver>().velocity = {5.0f, 0.0f, 0.0f};
    steps(60);
    EXPECT_NEAR(runner.position().x, 4.0f, 0.02f);
    // Changed while the runner is pressed against the wall, so an existing contact has to be
    // dropped, not just a future one prevented.
    runner.setLayer(2);
    steps(30);
    // 30 steps of 0.1 from x = 4 lead to about 7 if the wall lets go at once.
    EXPECT_GT(runner.position().x, 6.2f);
}

TEST_F(PhysicsTest, IgnoredLayersAlsoSilenceTriggers) {
    physics.ignoreLayerCollision(6, 2, true);
    GameObject& coin = sphere("Coin", glm::vec3(0.0f), 0.5f, true);
    coin.setLayer(6);
    GameObject& ball = sphere("Ball", glm::vec3(0.0f), 0.5f);
    ball.setLayer(2);
    body(ball, false);
    record(ball);
    steps(3);
    EXPECT_EQ(take(), Lines{});
    // Neither object moves, so the enter that follows comes purely from allowing the pair again.
    physics.ignoreLayerCollision(6, 2, false);
    steps(2);
    EXPECT_EQ(take(), Lines{"Ball: trigger+ Coin"});
}

// A handler that switches off the other collider gets no stale calls about it.
class Collector : public engine::Behaviour {
public:
    int enters = 0;
    void onTriggerEnter(Collider& other) override {
        ++enters;
        // Switching a collider off sends its leave at once, so here the leave is sent while the
        // enter is still being handled.
        other.setEnabled(false);
    }
};

TEST_F(PhysicsTest, ACoinSwitchedOffByItsEnterHandlerSendsOneLeaveAndNothingElse) {
    GameObject& coin = sphere("Coin", glm::vec3(0.0f), 0.5f, true);
    record(coin);
    GameObject& ball = sphere("Ball", {0.2f, 0.0f, 0.0f}, 0.5f);
    body(ball, false);
    auto& collector = ball.addComponent<Collector>();
    steps(5);
    EXPECT_EQ(collector.enters, 1);
    const Lines lines = take();
    // Only the coin's leave is counted. Whether the coin hears of the enter depends on which side
    // is told first, and the test leaves that open.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Coin: trigger- Ball"), 1);
}

} // namespace

namespace {

// A trigger on a body's own object moves with the body and reports static
// colliders; it never reports the body's own solid collider.
TEST_F(PhysicsTest, ATriggerOnABodyTravelsWithItAndSensesTheFloorFirst) {
    GameObject& floor = box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    record(floor);
    GameObject& ball = sphere("Ball", {0.0f, 5.0f, 0.0f}, 0.5f);
    auto& sensor = ball.addComponent<engine::BoxCollider>();
    // Reaches 1.5 below the ball's centre, while the sphere reaches 0.5. That gap puts the two
    // reports in separate steps.
    sensor.size = glm::vec3(3.0f);
    sensor.isTrigger = true;
    Rigidbody& rb = body(ball);
    EXPECT_EQ(sensor.attachedRigidbody(), &rb);
    record(ball);
    std::vector<Lines> perStep;
    std::vector<float> heights;
    for (int i = 0; i < 100; ++i) {
        steps(1);
        if (!log.empty()) {
            perStep.push_back(take());
            // Read after the step that reported, so the ball may be up to one step's fall below
            // the height at which the shapes met.
            heights.push_back(ball.position().y);
        }
    }
    ASSERT_EQ(perStep.size(), 2u);
    EXPECT_EQ(perStep[0], (Lines{"Ball: trigger+ Floor", "Floor: trigger+ Ball"}));
    // The solid sphere reports the landing as a collision. The sensor is still overlapping the
    // floor and must not report again.
    EXPECT_EQ(perStep[1], (Lines{"Ball: collision+ Floor", "Floor: collision+ Ball"}));
    EXPECT_GT(heights[0], 1.0f) << "the 3-unit sensor reaches the floor 1 unit early";
    // The ball moves at about 8.3 units per second here, or 0.17 per step, so a tolerance of 0.3
    // covers being one step late.
    EXPECT_NEAR(heights[0], 1.5f, 0.3f);
}

// With two colliders the body reports which of them touched.
TEST_F(PhysicsTest, ABodyWithTwoCollidersReportsTheColliderThatTouched) {
    // Spans x = -4 to -2, under the left sphere only; there is nothing below the right one.
    box("Left", {-3.0f, -0.5f, 0.0f}, {2.0f, 1.0f, 2.0f});
    GameObject& dumbbell = world.createObject("Dumbbell");
    dumbbell.setPosition({0.0f, 0.6f, 0.0f});
    auto& left = dumbbell.addComponent<engine::SphereCollider>();
    left.center = {-3.0f, 0.0f, 0.0f};
    auto& right = dumbbell.addComponent<engine::SphereCollider>();
    right.center = {3.0f, 0.0f, 0.0f};
    body(dumbbell);
    ContactRecorder& rec = record(dumbbell);
    // Twelve steps of free fall cover about 0.3 units. The run is kept short, as a body held up at
    // one end soon tilts.
    steps(12);
    ASSERT_EQ(rec.enters.size(), 1u);
    EXPECT_EQ(rec.enters[0].gameObject->name(), "Left");
    EXPECT_EQ(rec.enters[0].thisCollider.get(), &left);
    EXPECT_NE(rec.enters[0].thisCollider.get(), &right);
    engine::RaycastHit hit;
    // The ray goes down at x = 3 to show that the right sphere is live and can be told from the
    // left one, though both sit on one body.
    ASSERT_TRUE(physics.raycast({3.0f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));
    EXPECT_EQ(hit.collider.get(), &right);
}

} // namespace
