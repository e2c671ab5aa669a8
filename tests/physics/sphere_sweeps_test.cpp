// Sphere sweeps answered from one broadphase gather give what a plain capsule sweep
// gives, bit for bit.

#include "physics_test_util.hpp"

#include <glm/geometric.hpp>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

using engine::GameObject;
using engine::PhysicsWorld;
using engine::RaycastHit;
using physics_test::PhysicsTest;

constexpr int kWallLayer = 13;
constexpr int kHiddenLayer = 9;
constexpr std::uint32_t kAll = engine::kAllLayers;
// Every layer bit except bit 9, so a sweep with this mask passes through the Hidden box.
constexpr std::uint32_t kNotHidden = ~(1u << kHiddenLayer);

// Stricter than ==: 0.0 and -0.0 count as different here, while two NaNs with the same bits count
// as equal. Comparing raw memory works because the vector is three floats with no padding between
// them.
bool sameBits(const glm::vec3& a, const glm::vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// For failure messages. The hit is read only when something was struck, since after a miss its
// contents mean nothing.
std::string describe(bool struck, const RaycastHit& h) {
    if (!struck) {
        return "miss";
    }
    return (h.gameObject ? h.gameObject->name() : std::string("?")) + " at " +
           std::to_string(h.distance);
}

// One sweep, with all that both ways of casting need. The mask and hitTriggers must match those
// the sweeps were gathered with, because the gathered cast takes neither. The ignored object is
// given by name and looked up for each cast.
struct SweepCase {
    const char* what;
    glm::vec3 from;
    glm::vec3 direction;
    float distance;
    float radius;
    std::uint32_t mask;
    bool hitTriggers;
    const char* ignore; // object to pass through, or nullptr
    const char* expect; // the first object struck, or nullptr for none
};

class SphereSweepsTest : public PhysicsTest {
protected:
    // The scene has one collider for each situation the sweeps must handle: plain and turned
    // boxes, two coinciding walls, a box on another layer, a trigger, a kinematic body and a
    // dynamic one. Apart from Hidden, all share one layer, so the mask separates that box alone.
    // The near face of Wall is at z 5.5, and the twins' is at z -7.75.
    void SetUp() override {
        box("Floor", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}).setLayer(kWallLayer);
        box("Wall", {0.0f, 1.5f, 6.0f}, {6.0f, 3.0f, 1.0f}).setLayer(kWallLayer);
        GameObject& turned = box("Turned", {-6.0f, 1.5f, 0.0f}, {1.0f, 3.0f, 4.0f});
        turned.setLayer(kWallLayer);
        turned.setEulerAngles({0.0f, 35.0f, 0.0f});
        box("Pillar", {5.0f, 1.5f, -3.0f}, {1.0f, 3.0f, 1.0f}).setLayer(kWallLayer);
        // Two walls in one place: a sweep meets both at the same fraction.
        box("Twin A", {0.0f, 1.5f, -8.0f}, {4.0f, 3.0f, 0.5f}).setLayer(kWallLayer);
        box("Twin B", {0.0f, 1.5f, -8.0f}, {4.0f, 3.0f, 0.5f}).setLayer(kWallLayer);
        box("Hidden", {6.0f, 1.5f, 3.0f}, {0.5f, 3.0f, 3.0f}).setLayer(kHiddenLayer);
        box("Gate", {-3.0f, 1.5f, -3.0f}, {0.5f, 3.0f, 3.0f}, true).setLayer(kWallLayer);
        GameObject& ball = sphere("Ball", {3.0f, 1.0f, 3.0f}, 0.6f);
        ball.setLayer(kWallLayer);
        // Without gravity and kinematic, the ball stays at its place during the steps.
        body(ball, false).isKinematic = true;
        GameObject& crate = box("Crate", {-2.0f, 0.5f, 3.0f}, {1.0f, 1.0f, 1.0f});
        crate.setLayer(kWallLayer);
        // A dynamic body that starts with its underside at y 0, resting on the floor's top, so it
        // stays about where it was put while being simulated.
        body(crate);
        steps(3);
    }

    // Sweeps through the gathered colliders and plainly; both must agree to the bit.
    void expectSame(const PhysicsWorld::SphereSweeps& sweeps, const SweepCase& c) {
        const GameObject* ignore = c.ignore ? world.findObject(c.ignore) : nullptr;
        RaycastHit plain;
        // A capsule with both ends at one point is a sphere, which makes this the reference answer
        // for the gathered cast.
        const bool plainStruck = physics.capsuleCast(
            c.from, c.from, c.radius, c.direction, c.distance, plain,
            {.layerMask = c.mask, .hitTriggers = c.hitTriggers, .ignoreObject = ignore});
        RaycastHit gathered;
        const bool gatheredStruck =
            sweeps.sphereCast(c.from, c.radius, c.direction, c.distance, gathered, ignore);
        // A failed ASSERT leaves only this function; the calling loop goes on with its next sweep.
        ASSERT_EQ(gatheredStruck, plainStruck)
            << c.what << ": " << describe(gatheredStruck, gathered) << " against "
            << describe(plainStruck, plain);
        // After a matching miss there is no hit to compare.
        if (!plainStruck) {
            return;
        }
        // The same collider is required even when two are equally far, as with the twin walls, so
        // the gathered cast must settle ties as the plain one does.
        EXPECT_EQ(gathered.collider.get(), plain.collider.get())
            << c.what << ": " << describe(true, gathered) << " against " << describe(true, plain);
        // Compared as bytes, so a difference in the last bit of the distance fails too.
        EXPECT_EQ(std::memcmp(&gathered.distance, &plain.distance, sizeof plain.distance), 0)
            << c.what << ": " << gathered.distance << " against " << plain.distance;
        EXPECT_TRUE(sameBits(gathered.point, plain.point)) << c.what;
        EXPECT_TRUE(sameBits(gathered.normal, plain.normal)) << c.what;
        EXPECT_EQ(gathered.rigidbody.get(), plain.rigidbody.get()) << c.what;
    }

    // The box reaches 12 to each side and from y -2 to 8, which takes in all colliders of the
    // scene except the outer parts of the floor. Mask and trigger choice are settled here once for
    // all casts, while the object to ignore is chosen per cast.
    PhysicsWorld::SphereSweeps gather(std::uint32_t mask, bool hitTriggers) const {
        return PhysicsWorld::SphereSweeps(physics, {-12.0f, -2.0f, -12.0f}, {12.0f, 8.0f, 12.0f},
                                          mask, hitTriggers);
    }
};

TEST_F(SphereSweepsTest, AnswersAsThePlainSweep) {
    // At this height a sphere of radius 0.25 is clear of the floor and level with the middle of
    // the walls.
    const glm::vec3 eye{0.0f, 1.5f, 0.0f};
    // The sphere stops when its surface touches, so the sweep into Wall travels 5.5 - 0.25 = 5.25,
    // and the one limited to 4 falls short. The wide sphere of radius 1.5 passes Ball's centre at
    // about 2.07, just under the combined radii of 2.1, and so strikes it after about 3.4, before
    // Wall would need about 4.18. A null last field asks for agreement only; the coinciding twins
    // use it because neither is named as the right answer.
    const SweepCase cases[] = {
        {"straight into a wall", eye, {0, 0, 1}, 10.0f, 0.25f, kAll, false, nullptr, "Wall"},
        {"short of the wall", eye, {0, 0, 1}, 4.0f, 0.25f, kAll, false, nullptr, nullptr},
        {"open air", {0.0f, 4.0f, 0.0f}, {0, 1, 0}, 3.0f, 0.25f, kAll, false, nullptr, nullptr},
        {"down to the floor",
         {1.0f, 3.0f, 1.0f},
         {0, -1, 0},
         5.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Floor"},
        {"a turned wall", eye, {-1, 0, 0.2f}, 9.0f, 0.25f, kAll, false, nullptr, "Turned"},
        {"equal hits on twin walls", eye, {0, 0, -1}, 10.0f, 0.25f, kAll, false, nullptr, nullptr},
        {"one twin passed through", eye, {0, 0, -1}, 10.0f, 0.25f, kAll, false, "Twin A", "Twin B"},
        {"the other twin passed through",
         eye,
         {0, 0, -1},
         10.0f,
         0.25f,
         kAll,
         false,
         "Twin B",
         "Twin A"},
        {"a hidden layer is seen",
         {4.0f, 1.5f, 3.0f},
         {1, 0, 0},
         4.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Hidden"},
        {"a hidden layer is passed",
         {4.0f, 1.5f, 3.0f},
         {1, 0, 0},
         4.0f,
         0.25f,
         kNotHidden,
         false,
         nullptr,
         nullptr},
        {"a trigger is passed",
         {0.0f, 1.5f, -3.0f},
         {-1, 0, 0},
         5.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"a trigger is struck when asked",
         {0.0f, 1.5f, -3.0f},
         {-1, 0, 0},
         5.0f,
         0.25f,
         kAll,
         true,
         nullptr,
         "Gate"},
        {"a kinematic ball",
         {0.0f, 1.0f, 3.0f},
         {1, 0, 0},
         6.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Ball"},
        {"a falling crate's body",
         {-2.0f, 0.5f, 0.0f},
         {0, 0, 1},
         5.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Crate"},
        {"starting inside a wall, on the way out",
         {0.0f, 1.5f, 6.0f},
         {0, 0, -1},
         3.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"sunk into the floor, sliding along it",
         {2.0f, 0.2f, 2.0f},
         {1, 0, 0},
         3.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"sunk into the floor, going deeper",
         {2.0f, 0.2f, 2.0f},
         {1, -1, 0},
         3.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Floor"},
        {"grazing the pillar's side",
         {3.0f, 1.5f, -2.25f - 0.2505f},
         {1, 0, 0},
         6.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"just touching the pillar's side",
         {3.0f, 1.5f, -2.25f - 0.2495f},
         {1, 0, 0},
         6.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"past the pillar's corner",
         {4.0f, 1.5f, -1.9f},
         {1, 0, -0.35f},
         4.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"past the wall's top edge",
         {0.0f, 3.32f, 4.0f},
         {0, 0.05f, 1},
         6.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"a wide sphere", eye, {0.3f, 0, 1}, 10.0f, 1.5f, kAll, false, nullptr, "Ball"},
        {"a sphere too small to build", eye, {0, 0, 1}, 10.0f, 0.0f, kAll, false, nullptr, "Wall"},
        {"no direction", eye, {0, 0, 0}, 10.0f, 0.25f, kAll, false, nullptr, nullptr},
        {"no distance", eye, {0, 0, 1}, 0.0f, 0.25f, kAll, false, nullptr, nullptr},
        {"leaving the gathered box", eye, {1, 0, 0}, 40.0f, 0.25f, kAll, false, nullptr, nullptr},
    };
    // One gather for each combination of mask and trigger choice that the table uses.
    const PhysicsWorld::SphereSweeps seen = gather(kAll, false);
    const PhysicsWorld::SphereSweeps seenHidden = gather(kNotHidden, false);
    const PhysicsWorld::SphereSweeps seenTriggers = gather(kAll, true);
    for (const SweepCase& c : cases) {
        // The trigger choice is looked at first, and that gather takes all layers. A case with
        // both triggers and kNotHidden would therefore be compared against the wrong mask; the
        // table holds none, and adding one needs a fourth gather.
        const PhysicsWorld::SphereSweeps& sweeps = c.hitTriggers          ? seenTriggers
                                                   : c.mask == kNotHidden ? seenHidden
                                                                          : seen;
        expectSame(sweeps, c);
        // Agreement alone would also hold if both casts were wrong in the same way, so where a
        // name is given the struck object is checked as well.
        if (c.expect) {
            RaycastHit hit;
            const GameObject* ignore = c.ignore ? world.findObject(c.ignore) : nullptr;
            // This ASSERT stands in the test body, so a failure ends the test and the remaining
            // cases are not run.
            ASSERT_TRUE(sweeps.sphereCast(c.from, c.radius, c.direction, c.distance, hit, ignore))
                << c.what;
            ASSERT_TRUE(hit.gameObject) << c.what;
            EXPECT_EQ(hit.gameObject->name(), c.expect) << c.what;
        }
    }
}

// Many sweeps from all over the box, in all directions and past every edge: any
// collider passed over that a plain sweep would strike first shows here.
TEST_F(SphereSweepsTest, AgreesOverScatteredSweeps) {
    // With a fixed seed the generator yields the same sequence on every run, so a failing sweep
    // can be repeated by its index.
    std::mt19937 rng(20251225u);
    // Maps the 32-bit output to 0 to 1 by dividing by 2 to the power of 32. The largest values
    // round up when turned into a float, so exactly 1 can occur.
    auto unit = [&] { return static_cast<float>(rng()) / 4294967296.0f; };
    auto within = [&](float lo, float hi) { return lo + (hi - lo) * unit(); };
    // Gathered once and used for all the sweeps; nothing moves during the loop, so it stays up to
    // date.
    const PhysicsWorld::SphereSweeps seen = gather(kNotHidden, false);
    const char* ignored[] = {nullptr, "Wall", "Twin A", "Ball"};
    for (int i = 0; i < 3000; ++i) {
        SweepCase c{};
        c.what = "scattered";
        // Inside braces the draws happen from left to right, so x, y and z take their numbers in a
        // fixed order. Adding or moving a draw changes all the sweeps after it.
        c.from = {within(-9.0f, 9.0f), within(0.0f, 4.0f), within(-9.0f, 9.0f)};
        // Left unnormalised, so the casts also have to agree for directions of many lengths.
        c.direction = {within(-1.0f, 1.0f), within(-0.6f, 0.6f), within(-1.0f, 1.0f)};
        // A start can lie as far out as 9 and the sweep can be up to 12 long, so some run well
        // past the gathered box's edge at 12.
        c.distance = within(0.5f, 12.0f);
        c.radius = within(0.05f, 0.6f);
        // Has to be the mask used for the gather above, or the plain cast would see a different
        // set of colliders.
        c.mask = kNotHidden;
        // Four entries divide the generator's range evenly, so each turns up about a quarter of
        // the time, including the null for ignoring nothing.
        c.ignore = ignored[rng() % 4u];
        // Adds the sweep's numbers to any failure reported inside expectSame, whose own message
        // says only "scattered".
        SCOPED_TRACE(::testing::Message()
                     << "sweep " << i << " from " << c.from.x << "," << c.from.y << "," << c.from.z
                     << " along " << c.direction.x << "," << c.direction.y << "," << c.direction.z
                     << " for " << c.distance << ", radius " << c.radius);
        expectSame(seen, c);
    }
}

// Colliders moved by game code and brought up to date are seen where they are now.
TEST_F(SphereSweepsTest, SeesCollidersWhereTheLastSyncLeftThem) {
    // Both objects move onto the z axis: Pillar, without a body, and Ball, with a kinematic one.
    world.findObject("Pillar")->setPosition({0.0f, 1.5f, 3.0f});
    world.findObject("Ball")->setPosition({0.0f, 1.0f, -4.0f});
    // Stands in for a step and must come before the gather, which is to collect the colliders at
    // their new places.
    physics.syncTransforms();
    const PhysicsWorld::SphereSweeps seen = gather(kAll, false);
    // The pillar's near face is now at z 2.5, reached after 2.25. The ball at z -4 is touched
    // after 4 - 0.6 - 0.25 = 3.15. The second sweep runs through the pillar's old place, where it
    // would have struck after 1.25.
    const SweepCase cases[] = {
        {"to the moved pillar",
         {0.0f, 1.5f, 0.0f},
         {0, 0, 1},
         10.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Pillar"},
        {"where the pillar was",
         {3.0f, 1.5f, -3.0f},
         {1, 0, 0},
         5.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         nullptr},
        {"to the moved ball",
         {0.0f, 1.0f, 0.0f},
         {0, 0, -1},
         10.0f,
         0.25f,
         kAll,
         false,
         nullptr,
         "Ball"},
    };
    for (const SweepCase& c : cases) {
        expectSame(seen, c);
        RaycastHit hit;
        const bool struck = seen.sphereCast(c.from, c.radius, c.direction, c.distance, hit);
        // Here a null expectation does mean a miss, unlike in the first table, so a collider still
        // found at its old place fails.
        EXPECT_EQ(struck, c.expect != nullptr) << c.what;
        if (struck && c.expect) {
            EXPECT_EQ(hit.gameObject->name(), c.expect) << c.what;
        }
    }
}

} // namespace
