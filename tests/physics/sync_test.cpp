// A step brings to the simulation only what game code moved since the last one:
// the count of synced bodies and colliders names exactly the moved objects (and
// those under them), and what moved is where its object now stands.

#include "physics_test_util.hpp"

#include <glm/geometric.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using physics_test::PhysicsTest;

// A small maze as levels nest it: maze > rows > walls, a trigger per row, two
// kinematic balls and a ball resting on the floor.
class SyncTest : public PhysicsTest {
protected:
    GameObject* maze = nullptr;
    std::vector<GameObject*> rows;
    std::vector<GameObject*> walls; // 4 rows of 10
    std::vector<GameObject*> triggers;
    std::vector<GameObject*> balls;
    GameObject* resting = nullptr;

    void SetUp() override {
        maze = &world.createObject("Maze");
        maze->setLocalPosition({10.0f, 0.0f, -5.0f});
        GameObject& floor = world.createObject("Floor", maze);
        auto& f = floor.addComponent<engine::BoxCollider>();
        f.size = {100.0f, 1.0f, 100.0f};
        f.center = {0.0f, -0.5f, 0.0f};
        for (int r = 0; r < 4; ++r) {
            GameObject& row = world.createObject("Row" + std::to_string(r), maze);
            row.setLocalPosition({0.0f, 0.0f, 4.0f * static_cast<float>(r)});
            rows.push_back(&row);
            for (int i = 0; i < 10; ++i) {
                GameObject& w = world.createObject("Wall", &row);
                w.setLocalPosition({3.0f * static_cast<float>(i), 1.5f, 0.0f});
                w.addComponent<engine::BoxCollider>().size = {3.0f, 3.0f, 0.3f};
                walls.push_back(&w);
            }
            GameObject& t = world.createObject("Trigger", &row);
            t.setLocalPosition({0.0f, 1.0f, 2.0f});
            auto& c = t.addComponent<engine::BoxCollider>();
            c.isTrigger = true;
            triggers.push_back(&t);
        }
        for (int b = 0; b < 2; ++b) {
            GameObject& ball = world.createObject("Ball", maze);
            ball.setLocalPosition({5.0f * static_cast<float>(b), 3.0f, 20.0f});
            ball.addComponent<engine::SphereCollider>().radius = 0.5f;
            body(ball).isKinematic = true;
            balls.push_back(&ball);
        }
        resting = &sphere("Resting", {0.0f, 0.5f, 0.0f}, 0.5f);
        body(*resting);
        steps(100); // everything placed, the resting ball asleep
    }

    int synced() const { return physics.stats().syncedLastStep; }
};

TEST_F(SyncTest, NothingMovedSyncsNothing) {
    steps(1);
    EXPECT_EQ(synced(), 0);
    EXPECT_GE(physics.stats().colliders, 47);
}

struct Move {
    const char* name;
    std::function<GameObject&(SyncTest&)> pick; // the moved object
    std::function<void(GameObject&)> move;
    int synced;
};

void PrintTo(const Move& m, std::ostream* os) {
    *os << m.name;
}

class SyncMoves : public SyncTest, public ::testing::WithParamInterface<Move> {
public:
    // Open to the table's functions.
    using SyncTest::balls;
    using SyncTest::rows;
    using SyncTest::triggers;
    using SyncTest::walls;
};

// The moved object's colliders are synced, nothing else; and they stand where the
// object now is.
TEST_P(SyncMoves, SyncsOnlyTheMovedObjects) {
    GameObject& moved = GetParam().pick(*this);
    std::vector<engine::Collider*> colliders;
    moved.getComponentsInChildren<engine::Collider>(colliders);
    ASSERT_FALSE(colliders.empty());
    glm::vec3 lo, hi;
    ASSERT_TRUE(colliders.back()->bounds(lo, hi));
    const glm::vec3 centreBefore = (lo + hi) * 0.5f;
    const glm::vec3 objectBefore = colliders.back()->gameObject().position();

    GetParam().move(moved);
    steps(1);

    EXPECT_EQ(synced(), GetParam().synced);
    ASSERT_TRUE(colliders.back()->bounds(lo, hi));
    const glm::vec3 shift = colliders.back()->gameObject().position() - objectBefore;
    EXPECT_GT(glm::length(shift), 0.5f);
    EXPECT_NEAR(glm::length((lo + hi) * 0.5f - (centreBefore + shift)), 0.0f, 1e-3f);

    steps(1);
    EXPECT_EQ(synced(), 0) << "standing still again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncMoves,
    ::testing::Values(
        Move{"OneWall",
             [](SyncTest& test) -> GameObject& { return *static_cast<SyncMoves&>(test).walls[13]; },
             [](GameObject& o) { o.setLocalPosition(o.localPosition() + glm::vec3(0, 0, 1)); }, 1},
        Move{"OneTrigger",
             [](SyncTest& test) -> GameObject& {
                 return *static_cast<SyncMoves&>(test).triggers[2];
             },
             [](GameObject& o) { o.setPosition(o.position() + glm::vec3(1, 0, 0)); }, 1},
        Move{"OneKinematicBall",
             [](SyncTest& test) -> GameObject& { return *static_cast<SyncMoves&>(test).balls[1]; },
             [](GameObject& o) { o.setPosition(o.position() + glm::vec3(0, 1, 0)); }, 1},
        // A row holds ten walls and a trigger: all of them follow it.
        Move{"OneRow",
             [](SyncTest& test) -> GameObject& { return *static_cast<SyncMoves&>(test).rows[1]; },
             [](GameObject& o) { o.setLocalPosition(o.localPosition() + glm::vec3(0, 0, 2)); }, 11},
        Move{"OneRowTurned",
             [](SyncTest& test) -> GameObject& { return *static_cast<SyncMoves&>(test).rows[3]; },
             [](GameObject& o) {
                 o.setLocalEulerAngles({0.0f, 90.0f, 0.0f});
             },
             11},
        Move{"OneWallReparented",
             [](SyncTest& test) -> GameObject& { return *static_cast<SyncMoves&>(test).walls[5]; },
             [](GameObject& o) {
                 GameObject* elsewhere = o.parent()->parent()->child(3);
                 o.setParent(elsewhere, false);
             },
             1}),
    [](const auto& param) { return std::string(param.param.name); });

// What the simulation itself moves is no news to the next step.
TEST_F(SyncTest, AFallingBodyIsNotSyncedBack) {
    GameObject& ball = sphere("Falling", {40.0f, 30.0f, 40.0f}, 0.5f);
    body(ball);
    steps(2);
    const float y = ball.position().y;
    steps(1);
    EXPECT_LT(ball.position().y, y);
    EXPECT_EQ(synced(), 0);
}

} // namespace
