// World placements kept between changes: whatever moves (the object, a parent, a
// grandparent, a re-parenting), every world value read afterwards is the one the
// local values up the chain give, bit for bit, and the transform version tells
// which objects may have moved.

#include "engine/scene/world.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <functional>
#include <string>

namespace {

using engine::GameObject;
using engine::World;

// The world matrix straight from the local values, up to the root.
glm::mat4 chainMatrix(const GameObject& o) {
    // Read right to left, scale acts on a point first, then rotation, then translation. With scale
    // 2 and position (5, 0, 0) the point (1, 0, 0) lands at x = 7; with scale and translation
    // swapped it would land at 12.
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), o.localPosition()) *
                        glm::mat4_cast(o.localRotation()) *
                        glm::scale(glm::mat4(1.0f), o.localScale());
    // The parent's matrix stands on the left, so the local placement is applied before it. The
    // grouping matters too: floating-point products grouped another way can differ in their last
    // bits, and the comparisons here are exact.
    return o.parent() ? chainMatrix(*o.parent()) * m : m;
}
// Multiplies the rotations from the root down and leaves scale out, so skew in the matrix does not
// reach this value.
glm::quat chainRotation(const GameObject& o) {
    return o.parent() ? chainRotation(*o.parent()) * o.localRotation() : o.localRotation();
}
// Multiplies component by component and ignores the rotations in between: a parent's (2, 1, 0.5)
// over a local (1, 3, 1) gives (2, 3, 0.5). Under a turned child this is no longer the true
// stretch of the matrix.
glm::vec3 chainScale(const GameObject& o) {
    return o.parent() ? chainScale(*o.parent()) * o.localScale() : o.localScale();
}
// The object's own rotation and scale have no part in its position, so just the parent's matrix is
// applied. The w of 1 lets that matrix's translation count; a root's local position already is its
// world position.
glm::vec3 chainPosition(const GameObject& o) {
    return o.parent() ? glm::vec3(chainMatrix(*o.parent()) * glm::vec4(o.localPosition(), 1.0f))
                      : o.localPosition();
}

// Compares with EXPECT_EQ and no tolerance, so the engine has to combine the local values in the
// same order as the chain helpers. The object's name is printed on failure, as one case checks
// several objects.
void expectMatchesChain(const GameObject& o) {
    EXPECT_EQ(o.localToWorld(), chainMatrix(o)) << o.name();
    EXPECT_EQ(o.worldToLocal(), glm::inverse(chainMatrix(o))) << o.name();
    EXPECT_EQ(o.rotation(), chainRotation(o)) << o.name();
    EXPECT_EQ(o.lossyScale(), chainScale(o)) << o.name();
    EXPECT_EQ(o.position(), chainPosition(o)) << o.name();
    // Forward is the local +z axis turned by the world rotation; scale does not enter.
    EXPECT_EQ(o.forward(), chainRotation(o) * glm::vec3(0, 0, 1)) << o.name();
}

// root > arm > hand > finger, and a second root "Other" with a child "Cup".
struct Tree {
    // Has to stay the first member: the references below are initialised in declaration order by
    // calls on it.
    World world;
    GameObject& root = world.createObject("Root");
    GameObject& arm = world.createObject("Arm", &root);
    GameObject& hand = world.createObject("Hand", &arm);
    GameObject& finger = world.createObject("Finger", &hand);
    GameObject& other = world.createObject("Other");
    GameObject& cup = world.createObject("Cup", &other);

    Tree() {
        root.setLocalPosition({1.0f, 2.0f, 3.0f});
        root.setLocalEulerAngles({0.0f, 30.0f, 0.0f});
        arm.setLocalPosition({0.5f, 0.0f, 2.0f});
        // An uneven scale above the turned hand skews the placements of hand and finger, so the
        // matrix carries more than position, rotation and scale can express there.
        arm.setLocalScale({2.0f, 1.0f, 0.5f});
        hand.setLocalPosition({0.0f, 1.5f, 0.0f});
        hand.setLocalEulerAngles({20.0f, 0.0f, 10.0f});
        finger.setLocalPosition({0.1f, 0.2f, 0.3f});
        other.setLocalPosition({-4.0f, 0.0f, 1.0f});
        cup.setLocalPosition({0.0f, 1.0f, 0.0f});
    }
};

// One parameter of the suite. The change must move the finger, which the test demands in each
// case; cupMoves says whether the separate tree under "Other" moves as well.
struct Change {
    const char* name;
    std::function<void(Tree&)> apply;
    bool cupMoves = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class TransformCache : public ::testing::TestWithParam<Change> {};

TEST_P(TransformCache, WorldValuesFollowEveryChange) {
    Tree t;
    for (GameObject* o : {&t.root, &t.arm, &t.hand, &t.finger, &t.cup}) {
        expectMatchesChain(*o); // read once, so the values are kept
    }
    // Taken after the first reads and before the change, so a difference later comes from the
    // change and not from filling the kept values.
    const std::uint64_t fingerBefore = t.finger.transformVersion();
    const std::uint64_t cupBefore = t.cup.transformVersion();
    const glm::mat4 fingerAt = t.finger.localToWorld();

    GetParam().apply(t);

    for (GameObject* o : {&t.root, &t.arm, &t.hand, &t.finger, &t.cup, &t.other}) {
        expectMatchesChain(*o);
    }
    // The version and the matrix are checked separately: a new version with an old matrix would
    // mean a stale kept value, a new matrix with the old version a move that users of the version
    // miss.
    EXPECT_NE(t.finger.transformVersion(), fingerBefore);
    EXPECT_NE(t.finger.localToWorld(), fingerAt);
    // Compares two booleans, so it also fails when the cup's version changes although nothing
    // above the cup moved. Gaining the hand as a child must not count as a move.
    EXPECT_EQ(t.cup.transformVersion() != cupBefore, GetParam().cupMoves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransformCache,
    ::testing::Values(Change{"RootMoved",
                             [](Tree& tree) {
                                 tree.root.setLocalPosition({5.0f, 0.0f, 0.0f});
                             }},
                      Change{"RootTurned",
                             [](Tree& tree) {
                                 tree.root.setRotation(engine::quatFromEuler({0, 90, 0}));
                             }},
                      Change{"ArmScaled",
                             [](Tree& tree) {
                                 tree.arm.setLocalScale({1.0f, 3.0f, 1.0f});
                             }},
                      Change{"HandPlacedInTheWorld",
                             [](Tree& tree) {
                                 // The world position has to be turned into a local one through
                                 // the arm. The check then rebuilds the world values from that
                                 // local position.
                                 tree.hand.setPosition({9.0f, 9.0f, 9.0f});
                             }},
                      Change{"HandEulerAngles",
                             [](Tree& tree) {
                                 tree.hand.setLocalEulerAngles({0, 0, 45});
                             }},
                      Change{
                          "FingerItself",
                          [](Tree& tree) { tree.finger.setLocalRotation(glm::quat(0, 1, 0, 0)); }},
                      Change{"FingerLookingAway",
                             [](Tree& tree) {
                                 tree.finger.lookAt({-20.0f, 0.0f, 0.0f});
                             }},
                      // Re-parenting keeps the world placement; the old and new parents then move.
                      Change{"HandReparentedThenCupParentMoved",
                             [](Tree& tree) {
                                 tree.hand.setParent(&tree.cup);
                                 // Reaches the finger through the new chain Other, Cup, Hand,
                                 // Finger, which shows that changes travel along the new parent
                                 // link.
                                 tree.other.setLocalPosition({0.0f, -3.0f, 0.0f});
                             },
                             true},
                      Change{"HandReparentedWithoutKeepingItsPlace",
                             [](Tree& tree) { tree.hand.setParent(&tree.cup, false); }},
                      Change{"ReparentedUnderMovedRoot",
                             [](Tree& tree) {
                                 // Moves the root on both sides of the detachment: the first move
                                 // must be in the placement the finger keeps, the second must no
                                 // longer reach it. The finger ends as a root itself, at (1, 1,
                                 // 1).
                                 tree.root.setLocalPosition({0.0f, 7.0f, 0.0f});
                                 tree.finger.setParent(nullptr);
                                 tree.root.setLocalPosition({0.0f, 8.0f, 0.0f});
                                 tree.finger.setLocalPosition({1.0f, 1.0f, 1.0f});
                             }}),
    [](const auto& param) { return std::string(param.param.name); });

// A read changes nothing: the version moves only when a placement may have.
TEST(TransformVersion, StaysWhileNothingMoves) {
    Tree t;
    // Read before any world value has been asked for, so the reads that follow may have to compute
    // them, and even that must leave the version alone.
    const std::uint64_t v = t.finger.transformVersion();
    (void)t.finger.position();
    (void)t.hand.localToWorld();
    // The cup hangs under the other root, so its move must not touch the finger's version.
    t.cup.setLocalPosition({3.0f, 3.0f, 3.0f});
    EXPECT_EQ(t.finger.transformVersion(), v);
}

// setParent keeps the world placement of the moved object and of its children.
TEST(TransformCache, ReparentingKeepsTheWorldPlacement) {
    Tree t;
    t.arm.setLocalScale(glm::vec3(2.0f)); // a skewed placement has no exact local one
    const glm::vec3 hand = t.hand.position();
    const glm::vec3 finger = t.finger.position();
    t.hand.setParent(&t.cup);
    // A tolerance is needed here, unlike in the chain checks: the new local values are worked out
    // from the old world placement and the new parent, and that rounds.
    EXPECT_NEAR(glm::length(t.hand.position() - hand), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(t.finger.position() - finger), 0.0f, 1e-4f);
    expectMatchesChain(t.finger);
}

} // namespace
