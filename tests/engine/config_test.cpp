/*
 * Loads a shipped JSON settings file with an overlay on top and checks what the merged result
 * answers. The fixture tests write small files into a folder of their own, pass the two paths to
 * `fromFiles` and query the typed getters, which give an empty optional for a key that is absent
 * or of another type. Tests about diagnostics put the load between `startCapture` and
 * `stopCapture`, so they can count the messages it caused. The last test reads the real settings
 * asset instead.
 */
#include "engine/core/config.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id separates test programs running at once, the counter separates tests
        // within one process: process 4321 uses mazewing-config-4321-0, then -1.
        static std::atomic<int> serial{0};
        dir_ = fs::temp_directory_path() /
               ("mazewing-config-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test loads it. Binary mode keeps the newlines as written, which the expected
        // columns count on.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    fs::path dir_;
};

TEST_F(ConfigTest, OverlayKeysWinAndOthersRemain) {
    const fs::path shipped = write("shipped.json", R"({"a": "one", "b": 2, "c": true})");
    const fs::path overlay = write("overlay.json", R"({"b": 5.5, "d": ["x", "y"]})");
    const engine::Config config = engine::Config::fromFiles(shipped, overlay);
    EXPECT_EQ(config.string("a"), "one");
    EXPECT_EQ(config.number("b"), 5.5);
    EXPECT_EQ(config.boolean("c"), true);
    EXPECT_EQ(config.strings("d"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ConfigTest, ValuesOfAnotherTypeAreAbsent) {
    const fs::path shipped =
        write("shipped.json", R"({"n": 3, "s": "3", "mixed": ["a", 1], "b": 0, "nil": null})");
    const engine::Config config = engine::Config::fromFiles(shipped, dir_ / "none.json");
    EXPECT_EQ(config.number("n"), 3.0);
    EXPECT_EQ(config.string("n"), std::nullopt);
    EXPECT_EQ(config.number("s"), std::nullopt);
    // One element of the wrong type makes the whole list absent; it is not shortened to the
    // strings in it.
    EXPECT_EQ(config.strings("mixed"), std::nullopt);
    // A lone string is not taken for a list of one, nor is 0 below taken for false.
    EXPECT_EQ(config.strings("s"), std::nullopt);
    EXPECT_EQ(config.boolean("b"), std::nullopt);
    EXPECT_EQ(config.string("nil"), std::nullopt);
    EXPECT_EQ(config.string("missing"), std::nullopt);
}

TEST_F(ConfigTest, BrokenOverlayIsReportedWithLineAndColumnAndIgnored) {
    const fs::path shipped = write("shipped.json", R"({"a": "one"})");
    // The overlay's "a" is valid and stands before the error, so still reading "one" below shows
    // that a broken file is dropped whole, not merged up to the fault.
    const fs::path overlay = write("overlay.json", "{\n  \"a\": \"two\",\n  \"b\": tru\n}\n");
    engine::log::startCapture();
    const engine::Config config = engine::Config::fromFiles(shipped, overlay);
    const auto lines = engine::log::stopCapture();

    EXPECT_EQ(config.string("a"), "one");
    // Must be an ASSERT: the next lines index the first element, which an empty list does not
    // have.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
    // The parser stops at the character after "tru": line 3, column 11.
    EXPECT_NE(lines[0].text.find(overlay.string() + ":3:11:"), std::string::npos) << lines[0].text;
}

TEST_F(ConfigTest, CutOffFileIsReportedAtItsEnd) {
    // The second line holds the four characters "b": with its quotes, so the end of the text is
    // column 5. The "a" read before the cut is not kept.
    const fs::path shipped = write("shipped.json", "{\"a\": 1,\n\"b\":");
    engine::log::startCapture();
    const engine::Config config = engine::Config::fromFiles(shipped, dir_ / "none.json");
    const auto lines = engine::log::stopCapture();
    EXPECT_EQ(config.number("a"), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(shipped.string() + ":2:5:"), std::string::npos) << lines[0].text;
}

TEST_F(ConfigTest, TopLevelMustBeAnObject) {
    const fs::path shipped = write("shipped.json", R"({"a": 1})");
    // Valid JSON, but an array has no keys to merge.
    const fs::path overlay = write("overlay.json", R"([1, 2])");
    engine::log::startCapture();
    const engine::Config config = engine::Config::fromFiles(shipped, overlay);
    const auto lines = engine::log::stopCapture();
    EXPECT_EQ(config.number("a"), 1.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(overlay.string()), std::string::npos);
}

TEST_F(ConfigTest, MissingOverlayIsSilentMissingShippedFileIsNot) {
    const fs::path shipped = write("shipped.json", R"({"a": 1})");
    engine::log::startCapture();
    engine::Config::fromFiles(shipped, dir_ / "none.json");
    EXPECT_TRUE(engine::log::stopCapture().empty());

    // Both paths are absent here, yet one message is expected, and it names the shipped file.
    engine::log::startCapture();
    const engine::Config config = engine::Config::fromFiles(dir_ / "gone.json", dir_ / "none.json");
    const auto lines = engine::log::stopCapture();
    EXPECT_EQ(config.number("a"), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("gone.json"), std::string::npos);
}

TEST(ShippedConfig, ParsesWithoutWarnings) {
    const fs::path shipped = engine::paths::assets() / "settings.json";
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    engine::log::startCapture();
    const engine::Config config = engine::Config::fromFiles(shipped, "/nonexistent/settings.json");
    const auto lines = engine::log::stopCapture();
    // The message is evaluated only when the check fails, and then there is a first line to show.
    EXPECT_TRUE(lines.empty()) << lines.front().text;
    EXPECT_TRUE(config.string("privateKey"));
    EXPECT_TRUE(config.strings("keys"));
}

} // namespace
