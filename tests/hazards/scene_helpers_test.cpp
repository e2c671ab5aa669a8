// The scene helpers on real frames: tagging children by number, the parallel mesh
// bake feeding a mesh collider, removing mesh colliders on activation, and the
// cannon balls' sine bobbing.

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/scene/world.hpp"
#include "game/scenehelpers/destroy_mesh_colliders.hpp"
#include "game/scenehelpers/mesh_bake.hpp"
#include "game/scenehelpers/object_anim_move.hpp"
#include "game/scenehelpers/set_tag.hpp"
#include "game/startup.hpp"
#include "support/case_name.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Step in seconds handed to each frame, so the frame counts below turn into time by dividing by
// 60: 150 frames are 2.5 seconds.
constexpr double kFrame = 1.0 / 60.0;

// A flat 20 x 20 square at height `y`, two triangles.
void addFlatMesh(const std::string& name, float y) {
    // The index order makes both triangles face up, in line with the normals: for 0, 2, 1 the
    // edges (20, 0, 20) and (20, 0, 0) have the cross product (0, 400, 0).
    auto m = std::make_shared<engine::MeshData>();
    m->name = name;
    m->positions = {{-10, y, -10}, {10, y, -10}, {10, y, 10}, {-10, y, 10}};
    m->normals.assign(4, {0, 1, 0});
    m->indices = {0, 2, 1, 0, 3, 2};
    engine::MeshLibrary::get().add(m);
}

int meshId(const std::string& name) {
    return engine::MeshLibrary::get().idOf(name);
}

// Looks the bake up by mesh id in a record that is static, not part of a world, so it would also
// report bakes left by an earlier test unless they are cleared first.
bool baked(const std::string& name) {
    return engine::PhysicsWorld::bakedMeshInfo(meshId(name)).has_value();
}

// A file that cannot be opened gives an empty string here, so the failure can only show up in the
// result of the parse.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts its activations, to see that a neighbour's removal skips nobody.
class ActivationCounter : public engine::Behaviour {
public:
    int enabled = 0;
    void onEnable() override { ++enabled; }
};

// Each test gets its own engine with the helpers scene loaded. The meshes are in the library
// before the scene is instantiated, and no frame has run when a test body starts, so a test can
// still change component fields before the first one.
class SceneHelpers : public ::testing::Test {
protected:
    SceneHelpers() : eng(options()) {
        engine::log::setEcho(false); // SetTag writes every untagged child's name
        game::startUp();
        addFlatMesh("hazards-ground", -1.0f);
        for (int i = 0; i < 3; ++i) {
            addFlatMesh("hazards-step-" + std::to_string(i), static_cast<float>(i));
        }
        // Bakes outlive the engine that made them; without this, the checks that a mesh is not
        // baked would depend on which tests ran before.
        engine::PhysicsWorld::clearBakedMeshes();
        auto parsed = engine::parseSceneText(
            readFile(std::filesystem::path(MAZEWING_TEST_FIXTURES) / "hazards" / "helpers.json"),
            "hazards/helpers.json");
        // A fatal assertion cannot be used in a constructor, so this records a plain failure and
        // leaves. The test body still runs, with an empty world, and its first find() throws.
        if (!parsed.scene) {
            ADD_FAILURE() << parsed.error;
            return;
        }
        engine::instantiateScene(world(), *parsed.scene, 1);
    }

    // The echo setting is global to the log, so it is put back for the tests that follow.
    ~SceneHelpers() override { engine::log::setEcho(true); }

    // Static because the constructor needs it before any member exists; the frame rate test also
    // builds its extra engines from it.
    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 3); }

    engine::World& world() { return eng.world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            eng.frame(kFrame);
        }
    }
    // Returns a reference, so a missing object has to throw: gtest's fatal assertions work only in
    // functions returning void. gtest reports the exception as a failure of the test.
    engine::GameObject& find(const std::string& name) {
        engine::GameObject* o = world().findObject(name);
        if (!o) {
            throw std::runtime_error("the helpers scene has no object '" + name + "'");
        }
        return *o;
    }

    engine::Engine eng;
};

// ---------------------------------------------------------------------------
// SetTag

TEST_F(SceneHelpers, SetTagTagsChildrenWhoseNamesHoldANumberAndClearsTheOthers) {
    engine::log::startCapture();
    // The tagging happens inside this call, so the log capture must already be running, and no
    // frame is needed before the checks.
    find("Walls").setActive(true);
    const auto logged = engine::log::stopCapture();

    EXPECT_EQ(find("Wall1").tag(), "Obstacle");
    EXPECT_EQ(find("Wall12").tag(), "Obstacle"); // holds both 1 and 2
    EXPECT_EQ(find("Wall3").tag(), "Untagged");
    // Wall1 once (for 1), Wall12 twice (for 1 and for 2).
    auto& setTag = *find("Walls").getComponent<game::SetTag>();
    ASSERT_EQ(setTag.changed_To_Tag.size(), 3u);
    EXPECT_EQ(setTag.changed_To_Tag[0].get(), &find("Wall1"));
    EXPECT_EQ(setTag.changed_To_Tag[1].get(), &find("Wall12"));
    EXPECT_EQ(setTag.changed_To_Tag[2].get(), &find("Wall12"));
    // The untouched child's name goes to the log, once per number looked for.
    int wall3Lines = 0;
    for (const auto& line : logged) {
        wall3Lines += line.text == "Wall3" ? 1 : 0;
        // Wall1 does not hold a 2, but it was already listed for the 1, so the search for 2
        // neither clears its tag nor logs it.
        EXPECT_NE(line.text, "Wall1");
    }
    EXPECT_EQ(wall3Lines, 2);
}

TEST_F(SceneHelpers, SetTagNeverUntagsAChildItTaggedAtAnEarlierActivation) {
    engine::GameObject& walls = find("Walls");
    walls.setActive(true);
    // The helper works on activation, so it has to go off and on again for the new number and tag
    // to take effect.
    walls.setActive(false);
    auto& setTag = *walls.getComponent<game::SetTag>();
    setTag.whichOne = {3};
    setTag._tag = "Key";
    walls.setActive(true);

    EXPECT_EQ(find("Wall3").tag(), "Key");
    EXPECT_EQ(find("Wall1").tag(), "Obstacle"); // listed before: left alone
    EXPECT_EQ(find("Wall12").tag(), "Obstacle");
    // Three entries from the first activation plus Wall3: the list is kept from one activation to
    // the next, and that is what protects the earlier tags.
    EXPECT_EQ(setTag.changed_To_Tag.size(), 4u);
}

// One row of the name table: the child's name, the numbers to look for, and the tag it must end up
// with.
struct NameCase {
    const char* name;
    std::vector<std::int32_t> numbers;
    const char* tag;
};

// "Wall21_1_2" for the name Wall21 with the numbers 1 and 2; "Wall10_None" for none.
std::string numbersName(const NameCase& c) {
    // gtest accepts only letters, digits and underscores in a parameter name, and each must be
    // unique. The numbers are therefore part of it: several rows share the name Wall21.
    std::string name = testsupport::caseName(c.name);
    for (const std::int32_t n : c.numbers) {
        name += "_" + testsupport::numberName(n);
    }
    return c.numbers.empty() ? name + "_None" : name;
}

// gtest finds this by its name and the argument type, and uses it to show the row in failure
// messages instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name << " with " << ::testing::PrintToString(c.numbers);
}

class SetTagNames : public SceneHelpers, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SetTagNames, MatchesTheDecimalTextAnywhereInTheName) {
    const NameCase& c = GetParam();
    engine::GameObject& walls = find("Walls");
    engine::GameObject& child = world().createObject(c.name, &walls);
    // A starting tag that is neither outcome of a search tells an untouched child from a cleared
    // one: an empty number list must leave Ground, a failed search must give Untagged.
    child.setTag("Ground");
    walls.getComponent<game::SetTag>()->whichOne = c.numbers;
    walls.setActive(true);
    EXPECT_EQ(child.tag(), c.tag) << c.name;
}

// The rows pin down plain text search: Wall21 holds 1, 2 and 21 but not 12, the minus sign counts,
// and 0 is found in Wall10. In the last row the miss on 1 must not outlast the match on 2.
INSTANTIATE_TEST_SUITE_P(
    Names, SetTagNames,
    ::testing::Values(NameCase{"Wall21", {1}, "Obstacle"}, NameCase{"Wall21", {2}, "Obstacle"},
                      NameCase{"Wall21", {21}, "Obstacle"}, NameCase{"Wall21", {12}, "Untagged"},
                      NameCase{"Wall-7", {-7}, "Obstacle"}, NameCase{"Wall7", {-7}, "Untagged"},
                      NameCase{"Wall10", {0}, "Obstacle"}, NameCase{"Wall10", {}, "Ground"},
                      NameCase{"Wall2", {1, 2}, "Obstacle"}),
    [](const auto& param) {
        const auto& c = param.param;
        return numbersName(c);
    });

// ---------------------------------------------------------------------------
// MeshBake

TEST_F(SceneHelpers, MeshBakeBakesEveryMeshAndLeavesTheLastOnTheCollider) {
    frames(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(baked("hazards-step-" + std::to_string(i))) << i;
    }
    EXPECT_EQ(find("Ground").getComponent<engine::MeshCollider>()->mesh, "hazards-step-2");

    // What the physics now collides with is the last mesh, at height 2.
    engine::GameObject& ball = world().createObject("Falling");
    // The ball's radius is 0.5, so it rests with its centre at 2 + 0.5 = 2.5. On the ground mesh
    // at height -1 it would come to rest at -0.5 instead. The 150 frames give it 2.5 seconds to
    // drop and settle.
    ball.setPosition({0, 5, 0});
    ball.addComponent<engine::SphereCollider>().radius = 0.5f;
    ball.addComponent<engine::Rigidbody>();
    frames(150);
    EXPECT_NEAR(ball.position().y, 2.5f, 0.05f);
}

TEST_F(SceneHelpers, MeshBakeWithEmptyListBakesAndAssignsNothing) {
    // Emptied before the first frame, since the baking is done in a frame and not while the scene
    // is instantiated.
    find("Baker").getComponent<game::MeshBake>()->meshes.clear();
    frames(2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(baked("hazards-step-" + std::to_string(i))) << i;
    }
    EXPECT_EQ(find("Ground").getComponent<engine::MeshCollider>()->mesh, "hazards-ground");
}

TEST_F(SceneHelpers, MeshBakeInBatchesOfOneStillBakesEveryMesh) {
    auto& bake = *find("Baker").getComponent<game::MeshBake>();
    bake.meshes.clear();
    // With one mesh per job, 40 meshes make 40 batches. The collider must still end with number
    // 39, the last in the list, whichever batch finishes last.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "hazards-many-" + std::to_string(i);
        addFlatMesh(name, 0.1f * static_cast<float>(i));
        bake.meshes.push_back(name);
    }
    bake.meshesPerJob = 1;
    frames(1);
    for (const std::string& name : bake.meshes) {
        EXPECT_TRUE(baked(name)) << name;
    }
    EXPECT_EQ(find("Ground").getComponent<engine::MeshCollider>()->mesh, "hazards-many-39");
}

TEST_F(SceneHelpers, MeshBakeNamesAMeshTheLibraryLacksOnce) {
    auto& bake = *find("Baker").getComponent<game::MeshBake>();
    bake.meshes = {"hazards-step-0", "hazards-nowhere"};
    engine::log::startCapture();
    // Three frames, so that a warning repeated every frame would be counted three times.
    frames(3);
    const auto logged = engine::log::stopCapture();
    int lines = 0;
    for (const auto& line : logged) {
        if (line.text.find("MeshBake on 'Baker': no mesh 'hazards-nowhere'") != std::string::npos) {
            ++lines;
            EXPECT_EQ(line.level, engine::log::Level::Warning);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(baked("hazards-step-0"));
}

// Runs the job directly, without the fixture, so it adds its own meshes and clears the bakes
// itself.
TEST(BakeJob, ExecuteBakesItsOwnIndexOnly) {
    addFlatMesh("hazards-job-0", 0.0f);
    addFlatMesh("hazards-job-1", 1.0f);
    engine::PhysicsWorld::clearBakedMeshes();
    const std::vector<std::int32_t> ids = {meshId("hazards-job-0"), meshId("hazards-job-1")};
    const game::BakeJob job{ids};
    job.Execute(1);
    EXPECT_FALSE(baked("hazards-job-0"));
    EXPECT_TRUE(baked("hazards-job-1"));
    job.Execute(2);  // past the end: nothing
    job.Execute(-1); // likewise
    EXPECT_FALSE(baked("hazards-job-0"));
}

// ---------------------------------------------------------------------------
// DestroyMeshColliders

TEST_F(SceneHelpers, DestroyMeshCollidersRemovesActiveOnesAtOnceAndLeavesInactiveChildren) {
    frames(1);
    engine::GameObject& remover = find("Remover");
    remover.setActive(true);
    // At once, inside the activation: no frame has run since.
    EXPECT_EQ(remover.getComponent<engine::MeshCollider>(), nullptr);
    EXPECT_EQ(find("ActivePart").getComponent<engine::MeshCollider>(), nullptr);
    EXPECT_EQ(find("Deeper").getComponent<engine::MeshCollider>(), nullptr);
    ASSERT_NE(find("SleepingPart").getComponent<engine::MeshCollider>(), nullptr);

    auto& destroy = *remover.getComponent<game::DestroyMeshColliders>();
    // Remover's own collider and those of ActivePart and Deeper. The entries stay in the list
    // after the removal, but each reference now tests false.
    ASSERT_EQ(destroy.allColliders.size(), 3u);
    for (const auto& ref : destroy.allColliders) {
        EXPECT_FALSE(ref) << "a collected collider is still there";
    }

    // The sleeping child's collider goes at the next activation that finds it live.
    find("SleepingPart").setActive(true);
    // Waking the child alone removes nothing; the search runs only when the remover itself is
    // activated, hence the off and on below.
    EXPECT_NE(find("SleepingPart").getComponent<engine::MeshCollider>(), nullptr);
    remover.setActive(false);
    remover.setActive(true);
    EXPECT_EQ(find("SleepingPart").getComponent<engine::MeshCollider>(), nullptr);
    // One entry, not four: unlike SetTag's list, this one starts afresh at each activation.
    EXPECT_EQ(destroy.allColliders.size(), 1u);
    frames(2);
}

TEST_F(SceneHelpers, RemovingAColliderBeforeItOnTheObjectSkipsNoOtherComponent) {
    engine::GameObject& remover = find("Remover");
    // The collider stands earlier in the component list and is removed while the object is being
    // activated. If that shifted the list under the walk, the counter behind it would be passed
    // over and stay at 0; a count of 2 would mean it was visited twice.
    auto& counter = remover.addComponent<ActivationCounter>(); // after DestroyMeshColliders
    ASSERT_EQ(counter.enabled, 0);
    remover.setActive(true);
    EXPECT_EQ(counter.enabled, 1);
    EXPECT_TRUE(counter.isActiveAndEnabled());
    frames(1);
}

// ---------------------------------------------------------------------------
// Object_Anim_Move

// At 60 frames per second the path is the one that adding sin(t x speed) x lift
// after every frame draws.
TEST_F(SceneHelpers, BobbingAtSixtyFramesASecondAddsTheSineOfGameTimeEachFrame) {
    engine::GameObject& ball = find("Ball");
    double expected = 0.8;
    float lowest = 10.0f;
    float highest = -10.0f;
    // 400 frames are about 6.7 seconds, just over two full swings, since sin(2t) repeats every pi
    // seconds.
    for (int n = 1; n <= 400; ++n) {
        frames(1);
        // Read after the frame, so the sine uses the game time that the frame has just advanced
        // to.
        expected += std::sin(world().time().time * 2.0) * 0.05;
        ASSERT_NEAR(ball.position().y, expected, 0.005) << "frame " << n;
        lowest = std::min(lowest, ball.position().y);
        highest = std::max(highest, ball.position().y);
        // The bobbing may change only the height; x and z must keep their starting values.
        ASSERT_FLOAT_EQ(ball.position().x, 4.0f);
        ASSERT_FLOAT_EQ(ball.position().z, -2.0f);
    }
    // From the start it swings between its own height and 2 x 0.05 x 60 / 2 = 3 above.
    EXPECT_GT(lowest, 0.8f - 0.01f);
    EXPECT_NEAR(highest - 0.8f, 3.0f, 0.05f);
}

TEST_F(SceneHelpers, BobbingHoldsStillWhileTheGameIsPausedAndGoesOnAfter) {
    engine::GameObject& ball = find("Ball");
    auto* bob = ball.getComponent<game::Object_Anim_Move>();
    ASSERT_NE(bob, nullptr);
    // A third of a second in, sin(2t) is still positive, and it stays so until pi / 2 = 1.57
    // seconds. The ball is therefore sure to be higher one frame after the pause.
    frames(20); // on its way up
    const float y = ball.position().y;
    world().time().timeScale = 0.0f;
    frames(120);
    EXPECT_FLOAT_EQ(ball.position().y, y);
    world().time().timeScale = 1.0f;
    frames(1);
    EXPECT_GT(ball.position().y, y);
    // The height depends on game time alone, so the two paused seconds leave no jump behind.
    EXPECT_FLOAT_EQ(ball.position().y, bob->HeightAt(world().time().time));
}

// The same swing at 30, 60 and 120 frames per second: at every shared moment the
// ball is at the same height, and the top is the same.
TEST_F(SceneHelpers, BobbingFollowsGameTimeWhateverTheFrameRate) {
    struct Run {
        double step;
        std::vector<float> heights; // every thirtieth of a second
        float top = -10.0f;
    };
    std::vector<Run> runs{{2 * kFrame, {}}, {kFrame, {}}, {kFrame / 2, {}}};
    for (Run& run : runs) {
        // A world of its own for each frame rate.
        engine::Engine own(options());
        auto parsed = engine::parseSceneText(
            readFile(std::filesystem::path(MAZEWING_TEST_FIXTURES) / "hazards" / "helpers.json"),
            "hazards/helpers.json");
        ASSERT_TRUE(parsed.scene) << parsed.error;
        engine::instantiateScene(own.world(), *parsed.scene, 1);
        engine::GameObject* found = own.world().findObject("Ball");
        ASSERT_NE(found, nullptr);
        engine::GameObject& ball = *found;
        // Frames per thirtieth of a second: 1, 2 and 4 for the three runs. Rounding matters
        // because a quotient a hair under 2 would be cut to 1.
        const int perSample = static_cast<int>(std::lround(2 * kFrame / run.step));
        for (int n = 1; n <= 200 * perSample; ++n) {
            own.frame(run.step);
            // The top is taken from every frame, not just the sampled ones, so a peak between two
            // samples still counts.
            run.top = std::max(run.top, ball.position().y);
            if (n % perSample == 0) {
                run.heights.push_back(ball.position().y);
            }
        }
    }
    for (const Run& run : runs) {
        EXPECT_NEAR(run.top - 0.8f, 3.0f, 0.06f) << "at " << 1.0 / run.step << " frames a second";
        // Equal lengths are required first, because the loop below indexes both lists; the 60
        // frame run is the reference, with 200 samples each.
        ASSERT_EQ(run.heights.size(), runs[1].heights.size());
        for (std::size_t i = 0; i < run.heights.size(); ++i) {
            ASSERT_NEAR(run.heights[i], runs[1].heights[i], 0.05f)
                << "at " << 1.0 / run.step << " frames a second, sample " << i;
        }
    }
}

} // namespace
