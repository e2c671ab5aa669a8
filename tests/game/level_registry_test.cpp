// The level registry's tables and the game manager's level selection, on small
// level scenes built by the real scene loader.

#include "engine/scene/scene_file.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using engine::GameObject;
using game::GameManager;
using game::Objects;
using game::SecurePrefs;

// Writes a level part as a JSON object.
std::string part(const std::string& name, float x = 0, const std::string& children = "") {
    // The name goes in unescaped, so it must not contain quotes or backslashes. children is a
    // comma-separated list without its brackets, and when it is empty the key is left out.
    std::ostringstream o;
    o << R"({"name": ")" << name << R"(", "position": [)" << x << ", 0, 0]";
    if (!children.empty()) {
        o << R"(, "children": [)" << children << "]";
    }
    o << "}";
    return o.str();
}

// Numbers start at 1 while child indexes start at 0, so "Piece 5" is child 4. The hint tests rely
// on this.
std::string pieces(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            s += ",";
        }
        s += R"({"name": "Piece )" + std::to_string(i) + "\"}";
    }
    return s;
}

// One level object: its parts are chosen by `parts` (default: the usual set).
std::string levelObject(int number, const std::string& partsJson, const std::string& hints = "") {
    // hints is a JSON array written as text, such as "[5, 2, 9]". When it is empty the level has
    // no HintNumbers component at all, which is not the same as an empty list.
    std::string comps = R"([{"type": "LevelTime", "fields": {"_time": 120}})";
    if (!hints.empty()) {
        comps += R"(, {"type": "HintNumbers", "fields": {"hint_Numbers": )" + hints + "}}";
    }
    comps += "]";
    // The parts sit under "Content", not directly under the level, so a part's level object is its
    // parent's parent.
    return R"({"name": ")" + std::to_string(number) + R"(", "components": )" + comps +
           R"(, "children": [{"name": "Content", "children": [)" + partsJson + "]}]}";
}

// Positions carry the level number, so a value put in the wrong slot shows up. Level 12 gives 12
// for StartPos, 12.5 for ShowLevelRef and 12.25 for Bird_Follow; the quarters and halves are exact
// in a float.
std::string usualParts(int number) {
    const float x = static_cast<float>(number);
    return part("Labirent", x, pieces(10)) + "," + part("KeysSmall", x) + "," + part("KeysBig", x) +
           "," + part("StartPos", x) + "," + part("ShowLevelRef", x + 0.5f) + "," +
           part("Bird_Follow", x + 0.25f) + "," + part("Hints", x) + "," + part("Times", x) + "," +
           part("Heals", x) + "," + part("Coins", x);
}

// Makes nine levels in a row from first, as children of the one root object in rising order.
// levelFor gets the level's number, not its slot, so a test can replace one level and leave the
// rest usual.
std::string levelScene(int first, const std::function<std::string(int)>& levelFor) {
    std::string levels;
    for (int n = first; n < first + 9; ++n) {
        if (n > first) {
            levels += ",";
        }
        levels += levelFor(n);
    }
    return R"({"format": "mazewing-scene", "version": 1, "objects": [
        {"name": "Level Holder", "components": [{"type": "Objects"}, {"type": "GameManager"}],
         "children": [)" +
           levels + "]}]}";
}

class LevelRegistryTest : public ::testing::Test {
protected:
    // Each test gets an empty store in memory, so a level stored by one test cannot change the
    // selection in the next.
    void SetUp() override {
        game::startUp();
        store = engine::makeMemoryPrefs();
        engine::installPrefs(store.get());
    }
    void TearDown() override { engine::installPrefs(nullptr); }

    // Anything the selection reads, such as CurrentLevel, must be stored before this call, because
    // the first frame runs here. The 1 is the scene number that unloadScene takes later.
    Objects& load(const std::string& text) {
        auto r = engine::parseSceneText(text, "level-scene.json");
        EXPECT_NE(r.scene, nullptr) << r.error;
        roots = engine::instantiateScene(world, *r.scene, 1);
        world.frame(1.0 / 60.0); // first frame: selection
        return *Objects::instance;
    }
    Objects& loadUsual(int first) {
        return load(levelScene(first, [](int n) { return levelObject(n, usualParts(n)); }));
    }

    // Declared before world, so it is destroyed after it.
    std::unique_ptr<engine::PrefsStore> store;
    engine::World world;
    std::vector<GameObject*> roots;
};

TEST_F(LevelRegistryTest, FillsEverySlotFromItsLevelObject) {
    Objects& o = loadUsual(10);
    ASSERT_EQ(o.Levels.size(), 9u);
    ASSERT_EQ(o._birdPos.size(), 9u);
    for (int slot = 1; slot <= 9; ++slot) {
        // The scene starts at level 10, so slot 1 is level 10 and slot 9 is level 18. Slots count
        // from 1, while the vectors are indexed by slot - 1.
        const int level = 9 + slot;
        const std::string name = std::to_string(level);
        SCOPED_TRACE(name);
        EXPECT_EQ(o.Levels[static_cast<std::size_t>(slot - 1)]->name(), name);
        // The accessor returns a pointer to the table entry, and the entry may itself be empty.
        // This has to stop the test, because the next line goes through the entry to its parents.
        ASSERT_TRUE(*o.slot_Labirent(slot));
        EXPECT_EQ((*o.slot_Labirent(slot))->parent()->parent()->name(), name);
        EXPECT_TRUE(*o.slot_Keys_Small_Parent(slot));
        EXPECT_TRUE(*o.slot_Keys_Big_Parent(slot));
        EXPECT_TRUE(*o.slot_HintPowers_Parent(slot));
        EXPECT_TRUE(*o.slot_TimePowers_Parent(slot));
        EXPECT_TRUE(*o.slot_Heals_Parent(slot));
        EXPECT_TRUE(*o.slot_coin_Parent(slot));
        EXPECT_FLOAT_EQ(o.slot_StartPos(slot)->x, static_cast<float>(level));
        EXPECT_FLOAT_EQ(o.slot_ShowLevelRef(slot)->x, static_cast<float>(level) + 0.5f);
        EXPECT_FLOAT_EQ(o._birdPos[static_cast<std::size_t>(slot - 1)].x,
                        static_cast<float>(level) + 0.25f);
    }
    // Slots outside 1 to 9 give a null pointer instead of an entry, so a caller with an unchecked
    // slot has to test for it.
    EXPECT_EQ(o.slot_Labirent(0), nullptr);
    EXPECT_EQ(o.slot_Labirent(10), nullptr);
}

struct SelectionCase {
    int first;
    int currentLevel;
    std::size_t index; // into Levels and _birdPos
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << "first level " << c.first << ", CurrentLevel " << c.currentLevel;
}

class LevelSelection : public LevelRegistryTest,
                       public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(LevelSelection, SelectsTheSlotOfTheStoredLevel) {
    const auto c = GetParam();
    // Stored before the scene loads, since the selection happens in the first frame inside load().
    SecurePrefs::SetInt(game::keys::CurrentLevel, c.currentLevel);
    Objects& o = loadUsual(c.first);
    EXPECT_EQ(o.currentLevel.get(), o.Levels[c.index].get());
    EXPECT_EQ(o.currentBirdPos, o._birdPos[c.index]);
}

// Covers the first, a middle and the last slot. Level 23 leaves 5 when divided by 9, so its index
// is 4; levels 9, 18 and 27 leave 0, which means slot 9 and index 8. The level number alone names
// each case, so it must not repeat in this list.
INSTANTIATE_TEST_SUITE_P(Slots, LevelSelection,
                         ::testing::Values(SelectionCase{1, 9, 8}, SelectionCase{10, 18, 8},
                                           SelectionCase{19, 27, 8}, SelectionCase{10, 10, 0},
                                           SelectionCase{1, 1, 0}, SelectionCase{19, 23, 4}),
                         [](const auto& caseInfo) {
                             return "Level" + std::to_string(caseInfo.param.currentLevel);
                         });

// 18 leaves 0 and so gives 9, and 0 itself does too. A negative level gives no slot.
TEST(LevelSlot, IsLevelModNineWithZeroMeaningNine) {
    EXPECT_EQ(game::levelSlot(1), 1);
    EXPECT_EQ(game::levelSlot(9), 9);
    EXPECT_EQ(game::levelSlot(10), 1);
    EXPECT_EQ(game::levelSlot(18), 9);
    EXPECT_EQ(game::levelSlot(0), 9);
    EXPECT_EQ(game::levelSlot(-3), std::nullopt);
}

TEST_F(LevelRegistryTest, NameTestsContainsAndEquals) {
    // Level 1: "Coins" inside a longer name counts; "Hints" inside one does not.
    Objects& o = load(levelScene(1, [](int n) {
        if (n == 1) {
            return levelObject(n, part("Labirent", 0, pieces(3)) + "," + part("Bird_Follow") + "," +
                                      part("Gold Coins group") + "," + part("Extra Hints") + "," +
                                      part("Times (old)"));
        }
        return levelObject(n, usualParts(n));
    }));
    // The coin parent is found by a name that contains "Coins", but hints and times need the exact
    // name, so "Extra Hints" and "Times (old)" are passed over. Level 2 has the usual names and
    // shows that an exact match still works.
    EXPECT_TRUE(o.level1_coin_Parent);
    EXPECT_EQ(o.level1_coin_Parent->name(), "Gold Coins group");
    EXPECT_FALSE(o.level1_HintPowers_Parent);
    EXPECT_FALSE(o.level1_TimePowers_Parent);
    EXPECT_TRUE(o.level2_HintPowers_Parent);
}

// Both names count as a start position and the parts are read in order, so the second one, at 7,
// replaces the first, at 1.
TEST_F(LevelRegistryTest, LaterStartPosWins) {
    Objects& o = load(levelScene(1, [](int n) {
        if (n == 3) {
            return levelObject(n, part("Bird_Follow") + "," + part("StartPos", 1) + "," +
                                      part("StartPos (2)", 7));
        }
        return levelObject(n, usualParts(n));
    }));
    EXPECT_FLOAT_EQ(o.level3_StartPos.x, 7.0f);
}

TEST_F(LevelRegistryTest, MissingBirdFollowShiftsLaterBirdPositions) {
    Objects& o = load(levelScene(1, [](int n) {
        if (n == 4) {
            return levelObject(n, part("StartPos", 4)); // no Bird_Follow
        }
        return levelObject(n, usualParts(n));
    }));
    // Bird positions are added to the list as they are found, not placed by slot. With level 4
    // lacking one there are eight entries, and from there on an index no longer equals slot - 1.
    ASSERT_EQ(o._birdPos.size(), 8u);
    EXPECT_FLOAT_EQ(o._birdPos[2].x, 3.25f);
    EXPECT_FLOAT_EQ(o._birdPos[3].x, 5.25f); // level 5's, one index early
}

// The numbers are looked up as given and not sorted: 5, 2, 9 stays in that order, and number 5 is
// the piece at sibling index 4. Level 1 has no HintNumbers component, so its path is empty.
TEST_F(LevelRegistryTest, HintPathKeepsTheListOrderAsOneBasedPieces) {
    Objects& o = load(levelScene(
        1, [](int n) { return levelObject(n, usualParts(n), n == 2 ? "[5, 2, 9]" : ""); }));
    ASSERT_EQ(o.level2_Hints.size(), 3u);
    EXPECT_EQ(o.level2_Hints[0]->name(), "Piece 5");
    EXPECT_EQ(o.level2_Hints[1]->name(), "Piece 2");
    EXPECT_EQ(o.level2_Hints[2]->name(), "Piece 9");
    EXPECT_EQ(o.level2_Hints[0]->siblingIndex(), 4u);
    EXPECT_TRUE(o.level1_Hints.empty());
}

TEST_F(LevelRegistryTest, HintNumberOutsideTheMazeIsSkipped) {
    Objects& o = load(levelScene(
        1, [](int n) { return levelObject(n, usualParts(n), n == 1 ? "[1, 40, 0, 2]" : ""); }));
    // The maze has ten pieces, so 40 is too high and 0 is too low. Skipped numbers leave no gap: 2
    // was fourth in the list but ends up at index 1.
    ASSERT_EQ(o.level1_Hints.size(), 2u);
    EXPECT_EQ(o.level1_Hints[1]->name(), "Piece 2");
}

TEST_F(LevelRegistryTest, MissingPartLeavesItsEntryEmpty) {
    Objects& o = load(levelScene(1, [](int n) {
        // Level 6 keeps its Bird_Follow, so only the other parts are missing and the bird
        // positions of later levels do not shift.
        return n == 6 ? levelObject(n, part("Bird_Follow")) : levelObject(n, usualParts(n));
    }));
    EXPECT_FALSE(o.level6_Labirent);
    EXPECT_FALSE(o.level6_coin_Parent);
    // A missing position reads as the origin, so unlike the object entries it cannot be told apart
    // from a part placed at zero.
    EXPECT_EQ(o.level6_StartPos, glm::vec3(0.0f));
    EXPECT_TRUE(o.level7_Labirent);
}

// shown is null when the stored level is not one of the nine in the scene, which run from first to
// first + 8.
struct ShowCase {
    int first;
    int currentLevel;
    const char* shown; // nullptr: none
};

void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << "first level " << c.first << ", CurrentLevel " << c.currentLevel;
}

class LevelsOff : public LevelRegistryTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(LevelsOff, ShowsOnlyTheStoredLevel) {
    const auto c = GetParam();
    SecurePrefs::SetInt(game::keys::CurrentLevel, c.currentLevel);
    loadUsual(c.first);
    GameObject& holder = *roots[0];
    int shown = 0;
    for (GameObject* child : holder.children()) {
        if (child->activeSelf()) {
            ++shown;
            // When no level should show, the first active child fails here, before its name is
            // compared with a null pointer.
            ASSERT_NE(c.shown, nullptr);
            EXPECT_EQ(child->name(), c.shown);
        }
    }
    EXPECT_EQ(shown, c.shown ? 1 : 0);
    // The manager keeps the stored number even when the scene does not hold that level.
    EXPECT_EQ(GameManager::instance->current_Level, c.currentLevel);
}

// Levels 5 and 14 share slot 5, so choosing by slot alone would show 14 in the case where 5 is
// stored. In the same way 28 shares slot 1 with 19. Both cases must show nothing.
INSTANTIATE_TEST_SUITE_P(Scenes, LevelsOff,
                         ::testing::Values(ShowCase{10, 14, "14"}, ShowCase{10, 5, nullptr},
                                           ShowCase{1, 1, "1"}, ShowCase{19, 27, "27"},
                                           ShowCase{19, 28, nullptr}),
                         [](const auto& caseInfo) {
                             return "Level" + std::to_string(caseInfo.param.currentLevel) + "In" +
                                    std::to_string(caseInfo.param.first);
                         });

// Nothing has been stored, so the level comes from the default, and the first child is shown while
// the second is hidden.
TEST_F(LevelRegistryTest, FreshInstallStartsAtLevelOne) {
    loadUsual(1);
    EXPECT_EQ(GameManager::instance->current_Level, 1);
    EXPECT_TRUE(roots[0]->child(0)->activeSelf());
    EXPECT_FALSE(roots[0]->child(1)->activeSelf());
}

TEST_F(LevelRegistryTest, SharedInstanceIsTheFirstAndGoesWithItsScene) {
    Objects& first = loadUsual(1);
    EXPECT_EQ(Objects::instance.get(), &first);
    // The components go with their scene, so the reference named first must not be used after this
    // line. Both shared instances must read as empty before the next scene's objects can take
    // their place.
    world.unloadScene(1);
    EXPECT_FALSE(Objects::instance);
    EXPECT_FALSE(GameManager::instance);
    Objects& second = loadUsual(10);
    EXPECT_EQ(Objects::instance.get(), &second);
}

} // namespace
