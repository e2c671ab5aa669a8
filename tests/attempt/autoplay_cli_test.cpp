// The player bot through the mazewing command: its flags, and whole levels played
// headless through the touch stick and the buttons.

#include "support/case_name.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;

// Passes a stderr path inside the test's own directory, so tests that run at the same time do not
// write over each other's file. The tests match reports against the result's `out` and look for
// usage errors in `all`, which also serves as their failure text.
Outcome run(const std::string& args, const fs::path& dir) {
    return testsupport::runMazewing(args, dir / "stderr.txt");
}

// Counts the fixtures set up in this process. With the process id in the directory name, neither
// two tests of one process nor two processes running side by side share a directory.
int serial = 0;

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-autoplay-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // Process ids get reused, so a directory left by an interrupted run could carry the same
        // name. Clearing it first keeps old preferences out of this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Each call within one test gets the same data directory, so what one command stores the next
    // one can read. Another test starts from an empty directory.
    Outcome mazewing(const std::string& args) {
        return run("--data-dir " + dir.string() + " " + args, dir);
    }

    fs::path dir;
};

struct BadFlags {
    const char* args;
    // A piece of the expected message, searched for anywhere in the output, so the rest of the
    // wording is free to change.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the flags for a failing case
// instead of the struct's raw bytes.
void PrintTo(const BadFlags& c, std::ostream* os) {
    *os << c.args;
}

class AutoplayFlags : public Autoplay, public ::testing::WithParamInterface<BadFlags> {};

// A refused command line has to do three things: exit with 2, name the actual mistake and show the
// usage text.
TEST_P(AutoplayFlags, BadLevelIsAUsageError) {
    const Outcome r = mazewing(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.all;
    EXPECT_NE(r.all.find(GetParam().says), std::string::npos) << r.all;
    EXPECT_NE(r.all.find("usage:"), std::string::npos);
}

// The cases cover a number on each side of the range (0 and 28; level 27 is played further down),
// a word, a flag with its value missing, and two flags given without the --autoplay they depend
// on.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoplayFlags,
    ::testing::Values(BadFlags{"--autoplay --level 0 --headless", "--level needs a level number"},
                      BadFlags{"--autoplay --level 28 --headless", "got '28'"},
                      BadFlags{"--autoplay --level seven --headless", "got 'seven'"},
                      BadFlags{"--autoplay --headless --level", "--level needs"},
                      BadFlags{"--level 3 --headless", "--level needs --autoplay"},
                      BadFlags{"--camera-report --headless", "--camera-report needs --autoplay"}),
    [](const auto& param) {
        // GoogleTest accepts only letters, digits and underscores in a case name, and each name
        // must be unique in its suite, so the raw flags cannot be used directly.
        const auto& c = param.param;
        return testsupport::commandName(c.args);
    });

class AutoplayWins : public Autoplay, public ::testing::WithParamInterface<int> {};

TEST_P(AutoplayWins, PlaysTheLevelToTheWinMenu) {
    const int level = GetParam();
    const Outcome r =
        mazewing("--autoplay --level " + std::to_string(level) + " --headless --seed 5");
    EXPECT_EQ(r.code, 0) << r.all;
    // The back-reference \1 makes the two key counts equal: "keys 3/3" matches, "keys 2/3" does
    // not. As regex_match has to cover the whole output, a further line would fail the test too.
    const std::regex line(
        "level " + std::to_string(level) +
        R"(: won in [0-9]+\.[0-9] s, keys ([0-9]+)/\1, coins [0-9]+, time left [0-9]+ s\n)");
    EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
}

// The first level of each level scene; 10 and 19 pass under cannon balls.
INSTANTIATE_TEST_SUITE_P(OneOfEachScene, AutoplayWins, ::testing::Values(1, 10, 19),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Level" + std::to_string(c);
                         });

// The camera's figures over a played level: the last line of the output.
struct CameraFigures {
    // Tells a missing report from a perfect one: the zeros below would otherwise pass both limits
    // of the camera test.
    bool found = false;
    int nearPercent = 0;
    int hiddenPercent = 0;
};

// Searches instead of matching the whole text, because the win line comes first. "camera: near 4%,
// hidden 1%" gives 4 and 1; without a match the result keeps found at false.
CameraFigures cameraFigures(const std::string& out) {
    static const std::regex line(R"(camera: near ([0-9]+)%, hidden ([0-9]+)%\n$)");
    std::smatch m;
    CameraFigures f;
    if (std::regex_search(out, m, line)) {
        f.found = true;
        f.nearPercent = std::stoi(m[1].str());
        f.hiddenPercent = std::stoi(m[2].str());
    }
    return f;
}

TEST_F(Autoplay, CameraReportEndsTheOutput) {
    const Outcome r = mazewing("--autoplay --level 2 --headless --seed 1 --camera-report");
    EXPECT_EQ(r.code, 0) << r.all;
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(r.out.rfind("level 2: won in ", 0), 0u) << r.out;
    EXPECT_TRUE(cameraFigures(r.out).found) << r.out;
}

// Over a played level the character camera keeps its distance (pulled in close
// under a tenth of the frames) and keeps the character in sight (hidden behind a
// wall under 2 % of the frames).
class CameraKeepsTheCharacterInView : public Autoplay, public ::testing::WithParamInterface<int> {};

TEST_P(CameraKeepsTheCharacterInView, OverAWholeLevel) {
    const int level = GetParam();
    const Outcome r = mazewing("--autoplay --level " + std::to_string(level) +
                               " --headless --seed 1 --camera-report");
    EXPECT_EQ(r.code, 0) << r.all;
    const CameraFigures f = cameraFigures(r.out);
    // Stops here when the report is missing, since the limits below mean nothing without figures.
    ASSERT_TRUE(f.found) << r.out;
    // The report gives whole percents, so 9 is the highest near figure that passes, and 1 the
    // highest hidden one.
    EXPECT_LT(f.nearPercent, 10) << r.out;
    EXPECT_LT(f.hiddenPercent, 2) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Levels, CameraKeepsTheCharacterInView, ::testing::Values(1, 12, 27),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Level" + std::to_string(c);
                         });

// `--frame-stats` ends the output with the frames' figures and one line per load.
TEST_F(Autoplay, FrameStatsEndTheOutput) {
    const Outcome r = mazewing("--autoplay --level 1 --headless --seed 1 --frame-stats");
    EXPECT_EQ(r.code, 0) << r.all;
    // The leading newline demands a line before the figures, here the win line. The frame count
    // must not start with 0, so a run that measured no frames fails. Playing level 1 loads scene
    // 3, and its load line has to come last.
    const std::regex tail(
        R"(\nframe: mean [0-9]+\.[0-9] us, median [0-9]+\.[0-9] us, p99 [0-9]+\.[0-9] us over )"
        R"([1-9][0-9]* frames\nload: scene 3 in [0-9]+\.[0-9] ms\n$)");
    EXPECT_TRUE(std::regex_search(r.out, tail)) << r.out;
    EXPECT_EQ(r.out.rfind("level 1: won in ", 0), 0u) << r.out;
}

// Without the bot: every frame run after the scene is in place is counted.
TEST_F(Autoplay, FrameStatsCountTheFramesAfterTheLoad) {
    // Asks for 12 frames and expects "over 12 frames" below: a frame spent on loading must neither
    // add to the count nor use up one of the 12.
    const Outcome r = mazewing("--headless --scene 1 --frames 12 --seed 1 --frame-stats");
    EXPECT_EQ(r.code, 0) << r.all;
    const std::regex all(R"(memory: peak [1-9][0-9]* KiB\n)"
                         R"(frame: mean [0-9.]+ us, median [0-9.]+ us, p99 [0-9.]+ us over 12 )"
                         R"(frames\nload: scene 1 in [0-9]+\.[0-9] ms\n)");
    EXPECT_TRUE(std::regex_match(r.out, all)) << r.out;
}

// With a picture drawn, the figures also say when the first frame was shown.
TEST_F(Autoplay, FrameStatsNameTheFirstFrameDrawn) {
    // The screenshot is what calls for a picture here. It goes into the test's directory, so
    // TearDown removes it as well.
    const Outcome r = mazewing("--headless --scene 1 --frames 3 --seed 1 --size 270x480 "
                               "--frame-stats --screenshot " +
                               (dir / "shot.png").string());
    EXPECT_EQ(r.code, 0) << r.all;
    // The start line comes before the memory line. [^\n]* skips the timing figures but cannot run
    // past the end of the frame line.
    const std::regex all(R"(start: first frame drawn in [0-9]+\.[0-9] ms\n)"
                         R"(memory: peak [1-9][0-9]* KiB\nframe: [^\n]* over 3 frames\n)"
                         R"(load: scene 1 in [0-9]+\.[0-9] ms\n)");
    EXPECT_TRUE(std::regex_match(r.out, all)) << r.out;
}

TEST_F(Autoplay, PlaysTheStoredLevelWhenNoneIsGiven) {
    // Stores the level through a separate run of the command; the second run finds it because both
    // use the same data directory.
    const Outcome set = mazewing("prefs set CurrentLevel 2 --int");
    ASSERT_EQ(set.code, 0) << set.all;
    const Outcome r = mazewing("--autoplay --headless");
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(r.out.rfind("level 2: won in ", 0), 0u) << r.out;
}

} // namespace
