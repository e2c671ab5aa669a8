// Project physics settings files: gravity and ignored layer pairs, and clear
// messages for broken files.

#include "physics_test_util.hpp"

#include <filesystem>
#include <fstream>

namespace {

using physics_test::PhysicsTest;

class SettingsTest : public PhysicsTest {
protected:
    // Gives every test a file of its own, named after its suite and test, so tests do not
    // overwrite each other's settings. An older file of the same name is replaced.
    std::filesystem::path write(const std::string& text) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which a path would read as directories:
        // "Physics/BrokenSettings" becomes "Physics_BrokenSettings".
        std::replace(name.begin(), name.end(), '/', '_');
        const auto file = std::filesystem::path(::testing::TempDir()) / (name + ".physics.json");
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // its way to the file before the path is handed to the loader.
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(SettingsTest, GravityAndIgnoredPairsByNameOrNumberAreApplied) {
    const auto file = write(R"({"format": "mazewing-physics", "version": 1,
        "gravity": [0, -20, 0],
        "ignoreLayerCollisions": [["Ignore Raycast", "Water"], [5, 5]]})");
    std::string error;
    ASSERT_TRUE(physics.loadSettings(file, error)) << error;
    EXPECT_EQ(physics.gravity(), glm::vec3(0.0f, -20.0f, 0.0f));
    // The names in the file stand for layers 2 and 4. The pair is checked both ways round because
    // ignoring has no direction.
    EXPECT_TRUE(physics.layerCollisionIgnored(2, 4));
    EXPECT_TRUE(physics.layerCollisionIgnored(4, 2));
    EXPECT_TRUE(physics.layerCollisionIgnored(5, 5));
    // Both layers are mentioned in the file, but never together, so this pair must still collide.
    EXPECT_FALSE(physics.layerCollisionIgnored(2, 5));

    engine::GameObject& ball = sphere("Ball", {0.0f, 10.0f, 0.0f}, 0.5f);
    body(ball);
    steps(10);
    // Each step adds to the velocity first and then moves by the new velocity, so ten steps cover
    // 1 + 2 + ... + 10 = 55 units of g times step squared. That is 20 * 0.0004 * 55 = 0.44,
    // leaving y at 9.56. The continuous formula would give a drop of 0.4, far outside the
    // tolerance.
    EXPECT_NEAR(ball.position().y, 10.0f - 20.0f * 0.02f * 0.02f * 55.0f, 1e-3f);
}

// The name becomes part of the test's name, the text is the whole settings file, and the message
// is a part that the reported error must contain.
struct BrokenCase {
    const char* name;
    const char* text;
    const char* message;
};

// GoogleTest finds this through the argument's type and prints the case by name instead of dumping
// its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenSettings : public SettingsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSettings, AreRefusedWithTheEntryNamedAndNothingApplied) {
    const auto file = write(GetParam().text);
    std::string error;
    EXPECT_FALSE(physics.loadSettings(file, error));
    // The error must name the file as well as the faulty entry.
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    // Loading is all or nothing. The UnknownLayer file holds a valid gravity and the valid pair
    // [2, 4] ahead of its bad second pair, so applying entries while reading would show here and
    // in the gravity check.
    EXPECT_FALSE(physics.layerCollisionIgnored(2, 4)) << "nothing applied";
    EXPECT_EQ(physics.gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, BrokenSettings,
    ::testing::Values(
        BrokenCase{"UnknownLayer",
                   R"({"format": "mazewing-physics", "version": 1, "gravity": [0, 1, 0],
                       "ignoreLayerCollisions": [[2, 4], ["Ignore Raycast", "Ragdol"]]})",
                   "ignoreLayerCollisions[1]: no layer named 'Ragdol'"},
        BrokenCase{
            "LayerOutOfRange",
            R"({"format": "mazewing-physics", "version": 1, "ignoreLayerCollisions": [[2, 40]]})",
            "layer 40 is not between 0 and 31"},
        BrokenCase{
            "NotAPair",
            R"({"format": "mazewing-physics", "version": 1, "ignoreLayerCollisions": [[2]]})",
            "ignoreLayerCollisions[0]: expected a pair of layers"},
        BrokenCase{"BadGravity",
                   R"({"format": "mazewing-physics", "version": 1, "gravity": [0, -9]})",
                   "gravity: expected [x, y, z]"},
        BrokenCase{"WrongFormat", R"({"format": "mazewing-scene", "version": 1})",
                   "format: expected \"mazewing-physics\""},
        BrokenCase{"UnknownEntry",
                   R"({"format": "mazewing-physics", "version": 1, "gravty": [0, 0, 0]})",
                   "unknown entry 'gravty'"},
        BrokenCase{"NotJson", R"({"format": )", "1:12: syntax error"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A file that cannot be opened gives false and an error with its path, the same way as a broken
// one.
TEST_F(SettingsTest, AMissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(physics.loadSettings("/no/such/dir/physics.json", error));
    EXPECT_NE(error.find("/no/such/dir/physics.json"), std::string::npos) << error;
}

} // namespace
