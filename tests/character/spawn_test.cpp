// The spawner in a level scene (the equipped character and bird from the stored
// indices) and in the store (one preview at a time), and the store camera.

#include "character_harness.hpp"
#include "support/case_name.hpp"

#include "engine/core/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/economy/market_camera.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/level/objects.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>

namespace {

using chartest::CharacterTest;
using chartest::fixtures;
using engine::GameObject;
using game::Objects;
using game::SecurePrefs;
using game::SpawnManager;

// Reads the mesh from the model's first child, where the templates keep the skinned body. A model
// without children or without a skin gives "(no skin)", so a comparison fails with readable text
// instead of following a null pointer.
std::string bodyMesh(const GameObject& model) {
    const GameObject* body = model.child(0);
    const auto* skin = body ? body->getComponent<engine::SkinnedMeshRenderer>() : nullptr;
    return skin ? skin->meshName : "(no skin)";
}

// Looks at root objects and compares whole names: "Character" does not count "Character B", and an
// object parented under another one is not seen.
int countNamed(engine::World& w, const std::string& name) {
    int n = 0;
    for (GameObject* r : w.roots()) {
        n += r->name() == name ? 1 : 0;
    }
    return n;
}

// q and -q describe the same rotation, hence the absolute value of the dot product. For unit
// quaternions the limit of 0.99999 lets the two differ by about half a degree.
bool sameRotation(const glm::quat& a, const glm::quat& b) {
    return std::abs(glm::dot(a, b)) > 0.99999f;
}

// Matches part of the text, and at warning level only, so the same words logged as plain
// information do not satisfy a test.
bool logged(const std::vector<engine::log::Captured>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
        return l.level == engine::log::Level::Warning && l.text.find(part) != std::string::npos;
    });
}

class LevelSpawn : public CharacterTest {};

TEST_F(LevelSpawn, StoredZerosGiveTheFirstModelsWithTheirFirstMeshesAtTheOrigin) {
    // The second argument is the scene's index, which tells the spawner whether this is a level or
    // the store. Nothing is stored beforehand here, so index 0 applies to both models and both
    // meshes.
    loadScene(fixtures() / "spawn-level.json", 3);
    Objects* hub = Objects::instance.get();
    ASSERT_NE(hub, nullptr);
    GameObject* character = hub->_character.get();
    GameObject* bird = hub->_bird.get();
    ASSERT_NE(character, nullptr);
    ASSERT_NE(bird, nullptr);
    EXPECT_EQ(character->name(), "Character");
    EXPECT_EQ(bodyMesh(*character), "chartest-body-0");
    EXPECT_EQ(character->position(), glm::vec3(0.0f));
    EXPECT_TRUE(sameRotation(character->rotation(), glm::quat(1, 0, 0, 0)));
    EXPECT_EQ(bird->name(), "Bird");
    EXPECT_EQ(bodyMesh(*bird), "chartest-bird-0");
    EXPECT_EQ(bird->position(), glm::vec3(0.0f));
    EXPECT_EQ(countNamed(world(), "Character"), 1);
    EXPECT_EQ(countNamed(world(), "Bird"), 1);
    frame(); // they live in the scene like any other object
    EXPECT_TRUE(character->activeInHierarchy());
}

TEST_F(LevelSpawn, TheStoredIndicesPickModelAndMeshIndependently) {
    // The indices must be stored before the scene loads, because the spawner reads them while it
    // loads. The pairs are crossed on purpose, character model 1 with mesh 0 and bird model 0 with
    // mesh 1, so using one index for both lists would show.
    SecurePrefs::SetInt("CurrentCharacterPrefab", 1);
    SecurePrefs::SetInt("CurrentCharacterMesh", 0);
    SecurePrefs::SetInt("CurrentBirdPrefab", 0);
    SecurePrefs::SetInt("CurrentBirdMesh", 1);
    loadScene(fixtures() / "spawn-level.json", 4);
    GameObject* character = Objects::instance->_character.get();
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->name(), "Character B");
    EXPECT_EQ(bodyMesh(*character), "chartest-body-0");
    // Its template places and turns it; the spawner puts it at the origin, unturned.
    EXPECT_EQ(character->position(), glm::vec3(0.0f));
    EXPECT_TRUE(sameRotation(character->rotation(), glm::quat(1, 0, 0, 0)));
    EXPECT_EQ(bodyMesh(*Objects::instance->_bird), "chartest-bird-1");
}

TEST_F(LevelSpawn, TheStoreSceneGetsNoLevelCharacter) {
    // The same fixture as in the level tests, so the scene index alone makes the difference.
    loadScene(fixtures() / "spawn-level.json", game::kStoreSceneIndex);
    EXPECT_FALSE(Objects::instance->_character);
    EXPECT_FALSE(Objects::instance->_bird);
    EXPECT_EQ(countNamed(world(), "Character"), 0);
    EXPECT_EQ(countNamed(world(), "Bird"), 0);
}

// One stored index outside its list. The key is the preference to set, and the warning is the list
// name that the log message must start from.
struct BadIndexCase {
    const char* key;
    int value;
    const char* warning;
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of
// BadIndexCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadIndexCase& c, std::ostream* os) {
    *os << c.key << " = " << c.value;
}

class LevelSpawnBadIndex : public LevelSpawn, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(LevelSpawnBadIndex, CreatesNothingForThatOneAndSaysWhichList) {
    const BadIndexCase& c = GetParam();
    SecurePrefs::SetInt(c.key, c.value);
    // The capture has to start before loading, since the spawner logs its warning during the load.
    engine::log::startCapture();
    loadScene(fixtures() / "spawn-level.json", 3);
    const auto lines = engine::log::stopCapture();
    // For the first case the text looked for is "char_Prefabs has no entry 2".
    EXPECT_TRUE(logged(lines, std::string(c.warning) + " has no entry " + std::to_string(c.value)))
        << c.key;
    // A bad index must cost just its own model. With "CurrentBirdMesh" this is false, so the
    // character is expected and the bird is not. A bad mesh index prevents the model as much as a
    // bad model index does.
    const bool characterKey = std::string(c.key).find("Character") != std::string::npos;
    EXPECT_EQ(static_cast<bool>(Objects::instance->_character), !characterKey);
    EXPECT_EQ(static_cast<bool>(Objects::instance->_bird), characterKey);
}

// Both ends of the range are covered. Index 1 exists for the character models and the bird meshes,
// as the tests above show, so 2 is an index beyond the valid ones; -1 is below the start.
INSTANTIATE_TEST_SUITE_P(Cases, LevelSpawnBadIndex,
                         ::testing::Values(BadIndexCase{"CurrentCharacterPrefab", 2,
                                                        "char_Prefabs"},
                                           BadIndexCase{"CurrentCharacterMesh", 7, "char_Meshes"},
                                           BadIndexCase{"CurrentBirdPrefab", -1, "bird_Prefabs"},
                                           BadIndexCase{"CurrentBirdMesh", 2, "bird_Meshes"}),
                         [](const auto& param) {
                             // The outer param is GoogleTest's info object and the inner one is
                             // the case. Test names must be unique and free of signs such as the
                             // minus in -1, so the value goes through numberName.
                             const auto& c = param.param;
                             return testsupport::caseName(c.key) + "_" +
                                    testsupport::numberName(c.value);
                         });

TEST_F(LevelSpawn, AModelWithoutASkinnedBodyIsStillCreatedAndNamedInAWarning) {
    loadScene(fixtures() / "spawn-level.json", 3);
    auto* spawner = find("SpawnManager")->getComponent<SpawnManager>();
    // The load has already spawned once with the fixture's lists. The list now gets a single
    // entry, which index 0 picks, and the second spawn replaces the character held by the hub.
    spawner->char_Prefabs = {"chartest/no-body"};
    engine::log::startCapture();
    spawner->SpawnCharacter();
    const auto lines = engine::log::stopCapture();
    // The warning quotes the template's path, while the object itself carries the template's own
    // name, "No body".
    EXPECT_TRUE(logged(lines, "'chartest/no-body' has no skinned body as its first child"));
    ASSERT_TRUE(Objects::instance->_character);
    EXPECT_EQ(Objects::instance->_character->name(), "No body");
}

TEST_F(LevelSpawn, TheRealLevelScenesSpawnerMakesTheEquippedModels) {
    ASSERT_TRUE(loadBuildScene(3));
    auto* spawner = world().findComponent<SpawnManager>();
    ASSERT_NE(spawner, nullptr);
    ASSERT_FALSE(spawner->char_Prefabs.empty());
    ASSERT_FALSE(spawner->bird_Prefabs.empty());
    GameObject* character = Objects::instance->_character.get();
    GameObject* bird = Objects::instance->_bird.get();
    ASSERT_NE(character, nullptr);
    ASSERT_NE(bird, nullptr);
    // The expected meshes come from the scene's own lists, so changing the equipped defaults in
    // the scene does not break this test.
    EXPECT_EQ(bodyMesh(*character), spawner->char_Meshes.at(0));
    EXPECT_EQ(bodyMesh(*bird), spawner->bird_Meshes.at(0));
    // Before the first frame's level reset puts it at the level's start.
    EXPECT_EQ(character->position(), glm::vec3(0.0f));
    EXPECT_TRUE(sameRotation(character->rotation(), glm::quat(1, 0, 0, 0)));
}

// ---------------------------------------------------------------------------

class StorePreview : public CharacterTest {
protected:
    // A failed assertion in here makes GoogleTest skip the test body, so the tests can use the
    // spawner without checking it again.
    void SetUp() override {
        loadScene(fixtures() / "store.json", game::kStoreSceneIndex);
        spawner = find("SpawnManager")->getComponent<SpawnManager>();
        ASSERT_NE(spawner, nullptr);
        frame();
    }
    // The pictures' own active flags in child order, so {false, true, false} means that the second
    // one is shown. A hidden parent does not change the result.
    std::vector<bool> skillPictures() {
        std::vector<bool> shown;
        for (GameObject* c : find("Skill images")->children()) {
            shown.push_back(c->activeSelf());
        }
        return shown;
    }
    // Adds up the root names that the fixture's templates produce. A template with a new name has
    // to be added here, or its preview would go uncounted.
    int previews() {
        return countNamed(world(), "Character") + countNamed(world(), "Character B") +
               countNamed(world(), "Bird");
    }
    // Belongs to the loaded scene, not to the fixture; SetUp looks it up again for each test.
    SpawnManager* spawner = nullptr;
};

TEST_F(StorePreview, TwoCharacterPressesLeaveOnePreview) {
    EXPECT_EQ(previews(), 0); // the store scene creates no level character
    spawner->StoreSpawn("Character", 0, 0, "", 0);
    // Both presses fall in the same frame, so the second one has to replace a preview that has not
    // lived through a frame yet.
    spawner->StoreSpawn("Character", 1, 1, "", 0);
    GameObject* shown = spawner->storeItem.get();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name(), "Character B");
    EXPECT_EQ(bodyMesh(*shown), "chartest-body-1");
    EXPECT_EQ(shown->position(), find("Character spot")->position());
    // A character is turned half round and also tilted by 15 degrees about x, unlike a bird, which
    // gets no tilt.
    EXPECT_TRUE(sameRotation(shown->rotation(), engine::quatFromEuler({15, 180, 0})));
    frame(); // the replaced one goes at the end of the frame
    EXPECT_EQ(previews(), 1);
    EXPECT_EQ(spawner->storeItem.get(), shown);
}

TEST_F(StorePreview, ABirdStandsOnItsOwnSpotFacingTheCamera) {
    spawner->StoreSpawn("Character", 0, 0, "", 0);
    // The first preview is a character, so this also checks that a bird replaces a model of the
    // other kind.
    spawner->StoreSpawn("Bird", 0, 1, "", 0);
    GameObject* shown = spawner->storeItem.get();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name(), "Bird");
    EXPECT_EQ(bodyMesh(*shown), "chartest-bird-1");
    EXPECT_EQ(shown->position(), find("Bird spot")->position());
    EXPECT_TRUE(sameRotation(shown->rotation(), engine::quatFromEuler({0, 180, 0})));
    frame();
    EXPECT_EQ(previews(), 1);
}

TEST_F(StorePreview, ASkillShowsOnlyItsPictureAndItsNumber) {
    spawner->StoreSpawn("Character", 0, 0, "", 0);
    spawner->StoreSpawn("Skill", 0, 0, "DoubleDash", 3);
    // Removed models stay in the world until the frame ends, so the count below needs this frame.
    frame();
    EXPECT_EQ(previews(), 0);
    EXPECT_FALSE(spawner->storeItem);
    EXPECT_TRUE(find("Amount")->activeSelf());
    // "DoubleDash" belongs to the second picture and "HealthDouble" to the third, which ties the
    // order of the children in the scene to the skill names.
    EXPECT_EQ(skillPictures(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(find("Amount text")->getComponent<engine::Text>()->text, "3");

    // No frame follows this call: the picture flags and the text change at once, while model
    // removal waits.
    spawner->StoreSpawn("Skill", 0, 0, "HealthDouble", 12);
    EXPECT_EQ(skillPictures(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(find("Amount text")->getComponent<engine::Text>()->text, "12");

    // An unknown skill keeps the picture; the number still changes.
    spawner->StoreSpawn("Skill", 0, 0, "Magnet", 5);
    EXPECT_EQ(skillPictures(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(find("Amount text")->getComponent<engine::Text>()->text, "5");
}

TEST_F(StorePreview, ReplacingAModelHidesTheNumberAndAnyOtherNameOnlyClears) {
    // Switched on by hand, since otherwise finding it hidden at the end would prove nothing.
    find("Amount")->setActive(true);
    spawner->StoreSpawn("Bird", 0, 0, "", 0);
    spawner->StoreSpawn("Hat", 0, 0, "", 0);
    frame();
    EXPECT_EQ(previews(), 0);
    EXPECT_FALSE(spawner->storeItem);
    EXPECT_FALSE(find("Amount")->activeSelf());
}

TEST_F(StorePreview, SkillActiveImageShowsExactlyTheIndex) {
    spawner->SkillActiveImage(2);
    EXPECT_EQ(skillPictures(), (std::vector<bool>{false, false, true}));
    spawner->SkillActiveImage(0);
    EXPECT_EQ(skillPictures(), (std::vector<bool>{true, false, false}));
    spawner->SkillActiveImage(3); // no such picture: all hidden
    EXPECT_EQ(skillPictures(), (std::vector<bool>{false, false, false}));
}

TEST_F(StorePreview, TheCameraTurnsAroundTheSpotWithTheSidewaysDrag) {
    GameObject& cam = *find("Store Camera");
    const glm::vec3 target = find("Character spot")->position();
    // Gives the pointer a known starting place, so the movement in the next frame is measured from
    // here.
    mouse(engine::InputEvent::Kind::MouseMove, {500, 500});
    frame();
    const glm::vec3 p0 = cam.position();
    const glm::vec3 f0 = cam.forward();
    // 50 pixels to the right read 5 on "Mouse X": 5 degrees about the vertical.
    mouse(engine::InputEvent::Kind::MouseMove, {550, 500});
    frame();
    const glm::quat turn = glm::angleAxis(glm::radians(5.0f), glm::vec3(0, 1, 0));
    // Turns the offset from the spot to the camera, which keeps the camera's distance and height
    // and changes only its place on the circle.
    const glm::vec3 expected = target + turn * (p0 - target);
    EXPECT_NEAR(cam.position().x, expected.x, 1e-4);
    EXPECT_NEAR(cam.position().y, expected.y, 1e-4);
    EXPECT_NEAR(cam.position().z, expected.z, 1e-4);
    // The view direction must turn by the same angle, or the spot would drift out of the picture.
    // For unit vectors a dot product of 1 means the same direction.
    const glm::vec3 f = turn * f0;
    EXPECT_NEAR(glm::dot(cam.forward(), f), 1.0f, 1e-5);
    // Without movement it stays.
    const glm::vec3 p1 = cam.position();
    frame();
    EXPECT_EQ(cam.position(), p1);
}

} // namespace
