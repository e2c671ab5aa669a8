// The player bot's hint presses and bird flight through the mazewing command: level 12
// won with three hints spent and exactly the first three path pieces lit in its scene
// dump, level 20 won after a flight in the view from above, and the flags' checks.

#include "support/case_name.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Together with the process id it gives every test a directory of its own, also when several test
// processes run at once.
int serial = 0;

class BotTrips : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-bottrips-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // A process id can come round again, so a directory left by an earlier run is cleared
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Every run within a test gets the same data directory, so stored values set by one command
    // are seen by the next, and log() finds what the runs wrote.
    testsupport::Outcome mazewing(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args,
                                        dir / "stderr.txt");
    }
    // A missing log gives an empty string, so a search in it fails the expectation instead of
    // throwing.
    std::string log() const {
        std::ifstream in(dir / "mazewing.log");
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Starts the command once more to read the value. stoi ignores the line end after the number,
    // but throws if the output does not begin with one.
    int storedHints() {
        const auto r = mazewing("prefs get Hint");
        return std::stoi(r.out);
    }
    fs::path dir;
};

// Looks at direct children and returns the first match, or null. The pointer leads into the parsed
// dump and is valid as long as that lives. The object must have "children", since operator[] on a
// const json cannot add a missing key.
const json* childNamed(const json& o, const std::string& name) {
    for (const json& c : o["children"]) {
        if (c["name"] == name) {
            return &c;
        }
    }
    return nullptr;
}

TEST_F(BotTrips, ThreeHintsAtLevel12LightThePathsFirstThreePiecesAndTheBotWins) {
    // Starting from 5, three spent hints leave the 2 checked below.
    ASSERT_EQ(mazewing("prefs set Hint 5 --int").code, 0);
    const auto r = mazewing("--autoplay --level 12 --hints 3 --headless --dump-scene " +
                            (dir / "dump.json").string());
    EXPECT_EQ(r.code, 0) << r.all;
    // rfind from position 0 can match at the very start alone, so this means "begins with".
    EXPECT_EQ(r.out.rfind("level 12: won", 0), 0u) << r.out;
    EXPECT_EQ(storedHints(), 2);
    // Read after the prefs run inside storedHints(), so the bot's line has to outlast that run.
    EXPECT_NE(log().find("bot: 3 of 3 hint presses spent a hint"), std::string::npos);

    std::ifstream in(dir / "dump.json");
    const json dump = json::parse(in);
    const json* maze = nullptr;
    // The path down is Level Holder > "12" > its first child > "Labirent"; other root objects are
    // skipped.
    for (const json& root : dump["objects"]) {
        if (root["name"] != "Level Holder") {
            continue;
        }
        const json* level = childNamed(root, "12");
        ASSERT_NE(level, nullptr);
        maze = childNamed(level->at("children").at(0), "Labirent");
    }
    ASSERT_NE(maze, nullptr);
    std::vector<std::string> lit;
    int markers = 0;
    for (const json& piece : (*maze)["children"]) {
        // Pieces without materials are passed over first, as at() would throw on them.
        if (piece.contains("materials") && piece["materials"].at(0) == "MazeHint") {
            lit.push_back(piece["name"]);
        }
        for (const json& c : piece["children"]) {
            // Counted over all pieces, lit or not, so a total of 3 also rules out active markers
            // elsewhere.
            markers += c["name"] == "Marker" && c["active"] == true ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, (std::vector<std::string>{"Floor 1", "Floor 2", "Floor 3"}));
    EXPECT_EQ(markers, 3);
}

// The data directory is new and nothing sets Hint, so the stored count reads 0 before and after. A
// press without a hint must not stop the run from ending with code 0.
TEST_F(BotTrips, WithNoHintStoredTheBotSpendsNothingAndAsksForNoAdvert) {
    const auto r = mazewing("--autoplay --level 3 --hints 2 --headless");
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(storedHints(), 0);
    EXPECT_NE(log().find("bot: no hint stored for press 1 of 2"), std::string::npos);
}

TEST_F(BotTrips, Level20IsWonAfterFourSecondsOfFlightFromAbove) {
    const auto r = mazewing("--autoplay --level 20 --bird 4 --headless");
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(r.out.rfind("level 20: won", 0), 0u) << r.out;
    const std::string l = log();
    const auto at = l.find("bot: the bird flew 4.0 s, ");
    ASSERT_NE(at, std::string::npos) << l;
    // The searched text is 26 characters long, so this starts right at the distance; stod stops at
    // the first character after the number.
    const double units = std::stod(l.substr(at + 26));
    EXPECT_GT(units, 10.0) << "the bird hardly moved";
    EXPECT_NE(l.find("Idle..."), std::string::npos) << "the bird never banked back";
}

struct BadFlag {
    const char* args;
    const char* says;
};

void PrintTo(const BadFlag& c, std::ostream* os) {
    *os << c.args;
}

class BotTripFlags : public BotTrips, public ::testing::WithParamInterface<BadFlag> {};

TEST_P(BotTripFlags, AreUsageErrors) {
    const auto r = mazewing(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.all;
    EXPECT_NE(r.all.find(GetParam().says), std::string::npos) << r.all;
}

// Both flags without --autoplay, then a negative and a non-numeric hint count, then flight times
// beyond either end of the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Cases, BotTripFlags,
    ::testing::Values(BadFlag{"--hints 2 --headless", "--hints needs --autoplay"},
                      BadFlag{"--bird 3 --headless", "--bird needs --autoplay"},
                      BadFlag{"--autoplay --hints -1 --headless", "got '-1'"},
                      BadFlag{"--autoplay --hints many --headless", "got 'many'"},
                      BadFlag{"--autoplay --bird 0 --headless", "--bird needs seconds"},
                      BadFlag{"--autoplay --bird 61 --headless", "got '61'"}),
    [](const auto& param) {
        const auto& c = param.param;
        // Test names may hold only letters, digits and underscores, and the arguments have spaces
        // and dashes, so they are turned into a name first.
        return testsupport::commandName(c.args);
    });

} // namespace
