// The three generated level scenes, loaded with the real scene loader and the game's
// registry: every level of every scene fills the nine slots of every table, the
// selected level is the stored one, and the layout is the one the game reads.

#include "engine/core/paths.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"
#include "levelbuild/scene_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using engine::GameObject;
using game::Objects;

// Registered once: parsed scenes are kept between tests, and registering again would
// replace the type records they point to.
void registerTypesOnce() {
    // The comma expression runs the start-up and then yields true, so the static both triggers it
    // and remembers that it was done.
    static const bool done = (game::startUp(), true);
    (void)done;
}

std::filesystem::path sceneFile(int index) {
    return engine::paths::generated() / "scenes" / levelbuild::levelSceneFile(index);
}

const std::vector<levelbuild::CheckedLevel>& levels() {
    static const auto all =
        levelbuild::loadLevels(std::string(MAZEWING_SOURCE_DIR) + "/assets/levels");
    return all;
}

std::shared_ptr<const engine::SceneDesc> scene(int index) {
    static std::map<int, std::shared_ptr<const engine::SceneDesc>> cache;
    // Each scene file is parsed once and shared by the nine levels in it. A failed parse is cached
    // as null too: it is reported here once, and later callers get the null back, which is why the
    // test asserts on it.
    if (!cache.contains(index)) {
        auto r = engine::parseSceneFile(sceneFile(index));
        EXPECT_NE(r.scene, nullptr) << r.error;
        cache[index] = r.scene;
    }
    return cache[index];
}

// Gives each level number a fresh preference store in memory, so the level stored by one case
// cannot reach the next.
class LevelScene : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        registerTypesOnce();
        store = engine::makeMemoryPrefs();
        // Only a raw pointer is installed while the fixture keeps ownership. TearDown takes it out
        // again before the store is destroyed with the fixture.
        engine::installPrefs(store.get());
    }
    void TearDown() override { engine::installPrefs(nullptr); }

    std::unique_ptr<engine::PrefsStore> store;
};

TEST_P(LevelScene, FillsEveryTableAndSelectsTheStoredLevel) {
    const int level = GetParam();
    // Levels count from 1, so 1 is taken off before dividing. Level 9 gives scene 0, slot 9; level
    // 10 gives scene 1, slot 1.
    const int index = (level - 1) / 9;
    const int slot = (level - 1) % 9 + 1;
    // Stored before the scene is instantiated, so that the components find it when they choose the
    // level to show.
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, level);
    auto desc = scene(index);
    ASSERT_NE(desc, nullptr);
    engine::World world;
    auto roots = engine::instantiateScene(world, *desc, 1);
    // One frame is run before anything is checked, giving the components their chance to act on
    // the stored level.
    world.frame(1.0 / 60.0);
    ASSERT_TRUE(Objects::instance);
    Objects& o = *Objects::instance;

    ASSERT_EQ(o.Levels.size(), 9u);
    ASSERT_EQ(o._birdPos.size(), 9u);
    // The slot accessors count from 1 like the level numbers, while the vectors count from 0,
    // hence the s - 1 below.
    for (int s = 1; s <= 9; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        // Slot 3 of scene 1 is level 12, and its object must be named "12".
        const int number = index * 9 + s;
        EXPECT_EQ(o.Levels[static_cast<std::size_t>(s - 1)]->name(), std::to_string(number));
        ASSERT_TRUE(*o.slot_Labirent(s));
        EXPECT_TRUE(*o.slot_Keys_Small_Parent(s));
        EXPECT_TRUE(*o.slot_Keys_Big_Parent(s));
        EXPECT_TRUE(*o.slot_HintPowers_Parent(s));
        EXPECT_TRUE(*o.slot_TimePowers_Parent(s));
        EXPECT_TRUE(*o.slot_Heals_Parent(s));
        EXPECT_TRUE(*o.slot_coin_Parent(s));
        // A position cannot be null, so anything other than the origin is taken as the sign that
        // the entry was filled.
        EXPECT_NE(*o.slot_StartPos(s), glm::vec3(0.0f));
        EXPECT_NE(*o.slot_ShowLevelRef(s), glm::vec3(0.0f));
        const auto& checked = levels()[static_cast<std::size_t>(number - 1)];
        // One child for each key in the maze. A level without keys still needs the parent object,
        // only with no children.
        EXPECT_EQ((*o.slot_Keys_Small_Parent(s))->childCount(), checked.maze.keys.size());
        const auto& path = *o.slot_Hints(s);
        ASSERT_EQ(path.size(), checked.maze.hintNumbers.size());
        for (const auto& piece : path) {
            ASSERT_TRUE(piece);
            EXPECT_EQ(piece->tag(), "Ground");
            ASSERT_GE(piece->childCount(), 1u);
            EXPECT_FALSE(piece->child(0)->activeSelf()); // the marker waits for a hint
        }
        // The path's first piece runs from the start.
        const glm::vec3 start = *o.slot_StartPos(s);
        const glm::vec3 first = path.front()->position();
        // The piece's position is taken as its middle, so the start may lie at most half the
        // piece's length away. With five cells the limit is two and a half tiles, and the centre
        // of an end tile is two tiles off. A stretch is straight, so adding the x and z distances
        // gives its length along one axis; 0.01 covers rounding.
        const float halfLength =
            levelbuild::kTileSize * static_cast<float>(checked.maze.floor[0].cells.size()) / 2;
        EXPECT_LE(std::abs(start.z - first.z) + std::abs(start.x - first.x), halfLength + 0.01f);
    }
    // The stored level is on show, alone.
    EXPECT_EQ(o.currentLevel.get(), o.Levels[static_cast<std::size_t>(slot - 1)].get());
    // The bird position must come from the same slot as the level, not just from some filled
    // entry.
    EXPECT_EQ(o.currentBirdPos, o._birdPos[static_cast<std::size_t>(slot - 1)]);
    // Counts the active children of the object that holds the tables. Exactly one may be on, and
    // the check on currentLevel after it settles which one.
    int shown = 0;
    for (GameObject* child : o.gameObject().children()) {
        shown += child->activeSelf() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(o.currentLevel->activeSelf());
    // The manager keeps the number across all scenes, 1 to 27, not the slot within the scene.
    EXPECT_EQ(game::GameManager::instance->current_Level, level);
}

// The end of Range is left out, so this runs levels 1 to 27, each as a test of its own with a name
// such as "level12".
INSTANTIATE_TEST_SUITE_P(AllLevels, LevelScene, ::testing::Range(1, 28), [](const auto& caseInfo) {
    return "level" + std::to_string(caseInfo.param);
});

TEST(LevelSceneFiles, FollowTheLayoutTheGameReads) {
    registerTypesOnce();
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(sceneFile(index).string());
        std::ifstream in(sceneFile(index));
        ASSERT_TRUE(in);
        const auto doc = nlohmann::json::parse(in);
        // Points into doc, which stays alive and unchanged until the end of the loop body. Roots
        // without an id compare as "" and are passed over.
        const nlohmann::json* holder = nullptr;
        for (const auto& root : doc["objects"]) {
            if (root.value("id", "") == "holder") {
                holder = &root;
            }
        }
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ((*holder)["children"].size(), 9u);
        // Each level object is read from its own part file beside the scene.
        for (int i = 0; i < 9; ++i) {
            // Part files are numbered across the scenes: the first child of scene 2 must name the
            // part for level 19.
            EXPECT_EQ((*holder)["children"][static_cast<std::size_t>(i)].value("file", ""),
                      levelbuild::levelPartFile(index * 9 + i + 1));
        }
        const auto levelObjects = levelbuild::readLevelObjects(sceneFile(index));
        ASSERT_EQ(levelObjects.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            const int number = index * 9 + i + 1;
            EXPECT_EQ(levelbuild::checkLevelLayout(levelObjects[static_cast<std::size_t>(i)],
                                                   levels()[static_cast<std::size_t>(number - 1)],
                                                   number),
                      std::nullopt)
                << "level " << number;
        }
    }
}

TEST(LevelSceneFiles, LevelsOfASceneDoNotOverlap) {
    for (int index = 0; index < 3; ++index) {
        const auto levelObjects = levelbuild::readLevelObjects(sceneFile(index));
        ASSERT_EQ(levelObjects.size(), 9u);
        {
            // Starting at 0 also requires the first level to lie wholly to the right of x = 0.
            // After that, a level at x = 30 with a half width of 20 ends at 50, and the next one
            // must begin beyond 50.
            double previousRight = 0;
            for (int i = 0; i < 9; ++i) {
                const auto& lvl = levelObjects[static_cast<std::size_t>(i)];
                const double x = lvl["position"][0].get<double>();
                const double half =
                    levelbuild::levelWidth(levels()[static_cast<std::size_t>(index * 9 + i)]) / 2 +
                    // the fence stands a tile and more outside, the ground further
                    std::max(2 * levelbuild::kTileSize, levelbuild::kGroundMargin);
                EXPECT_GT(x - half, previousRight) << "level " << index * 9 + i + 1;
                previousRight = x + half;
            }
        }
    }
}

} // namespace
