// The mazewing command: its flags, the prefs tool and headless runs, driven as a
// player or a script would run them.

#include "support/case_name.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;

// Standard output and error together, as a player sees them.
Outcome run(const std::string& args) {
    // Together with the process id, this counter gives every call its own error file, also when
    // several test processes share the temporary directory.
    static int serial = 0;
    const fs::path err =
        fs::temp_directory_path() /
        ("mazewing-cli-err-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    Outcome r = testsupport::runMazewing(args, err);
    // Tests read r.out, so from here on it holds both streams. An exact match on it therefore also
    // shows that nothing went to standard error.
    r.out = r.all;
    fs::remove(err);
    return r;
}

// Gives each test a data directory of its own, so stored settings pass between the runs of one
// test but not from one test to another.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left under this name.
        fs::remove_all(dir);
        // The name of a parameterized test contains a slash, so dir may be nested and its parent
        // has to be made too.
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string data() const { return "--data-dir " + dir.string(); }

    // Runs one SQL statement on the game's settings file, as the sqlite3 client would.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        // ASSERT returns from the function at once, which GoogleTest allows only in functions
        // returning void; rows() returns a value and has to use EXPECT.
        ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
        // err stays null when the statement succeeds, and sqlite3_free() accepts null.
        sqlite3_free(err);
        sqlite3_close(db);
    }

    // Returns one string per result row with the columns joined by "|", so a row of Coin and 42
    // reads "Coin|42". A NULL column becomes an empty piece.
    std::vector<std::string> rows(const std::string& query) {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr), SQLITE_OK);
        // st is null if the statement could not be prepared; the loop is then skipped and the
        // result is empty.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(row);
        }
        // The statement must be finalized before the close, because sqlite3_close() refuses a
        // connection that still has one open.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    fs::path dir;
};

TEST_F(CliTest, PrefsSetWritesTheThreeEntriesAndAnOutsideEditReadsAsDefault) {
    ASSERT_EQ(run(data() + " prefs set Coin 42 --int").code, 0);
    // Sorted by key, so the comparison does not depend on the order of writing.
    const auto entries = rows("SELECT key FROM prefs WHERE key LIKE 'Coin%' ORDER BY key");
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Coin", "Coin_encryption_check", "Coin_used_key"}));
    Outcome get = run(data() + " prefs get Coin");
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, "42\n");

    // Changes the value alone and leaves the two companion entries as they were. The next get must
    // then print 0 rather than 7, and still exit with 0.
    sql("UPDATE prefs SET value = 7 WHERE key = 'Coin'");
    get = run(data() + " prefs get Coin");
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, "0\n");

    // Writing it again through the game makes it readable again.
    ASSERT_EQ(run(data() + " prefs set Coin 7 --int").code, 0);
    EXPECT_EQ(run(data() + " prefs get Coin").out, "7\n");
}

// A stored level and the scene to run with it. The pair decides which level object, if any, is
// active in the dump.
struct DumpCase {
    int currentLevel;
    int scene;
    const char* shown; // nullptr: no level object shown
};

// GoogleTest finds this by argument type and uses it to print the parameter in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const DumpCase& c, std::ostream* os) {
    *os << "CurrentLevel " << c.currentLevel << ", scene " << c.scene;
}

class DumpScene : public CliTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpScene, ShowsOnlyTheStoredLevelAfterSixtyFrames) {
    const DumpCase c = GetParam();
    // A separate run stores the level. The headless run below sees it only because both are given
    // the same data directory.
    ASSERT_EQ(
        run(data() + " prefs set CurrentLevel " + std::to_string(c.currentLevel) + " --int").code,
        0);
    const fs::path out = dir / "out.json";
    const Outcome r = run(data() + " --headless --scene " + std::to_string(c.scene) +
                          " --frames 60 --dump-scene " + out.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(out);
    const auto doc = nlohmann::json::parse(in);
    // Points into doc, so it is valid only as long as doc lives and is not changed.
    const nlohmann::json* holder = nullptr;
    // Looks at the top-level objects only, for the one that carries a GameManager component. Its
    // direct children are the level objects.
    for (const auto& o : doc["objects"]) {
        for (const auto& comp : o["components"]) {
            if (comp == "GameManager") {
                holder = &o;
            }
        }
    }
    ASSERT_NE(holder, nullptr);
    std::vector<std::string> shown;
    for (const auto& child : (*holder)["children"]) {
        // Reads the child's own flag, so a level counts as shown whatever the state of its
        // parents.
        if (child["active"].get<bool>()) {
            shown.push_back(child["name"].get<std::string>());
        }
    }
    // Comparing the whole list also proves that no second level is active beside the expected one.
    if (c.shown) {
        EXPECT_EQ(shown, (std::vector<std::string>{c.shown}));
    } else {
        EXPECT_TRUE(shown.empty());
    }
}

// The null case stores level 5 but runs scene 4, where no level object may be active; the other
// three pairs each show the object named after the stored level.
INSTANTIATE_TEST_SUITE_P(Levels, DumpScene,
                         ::testing::Values(DumpCase{14, 4, "14"}, DumpCase{5, 4, nullptr},
                                           DumpCase{3, 3, "3"}, DumpCase{27, 5, "27"}),
                         [](const auto& caseInfo) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so both numbers go in, as in "Level14Scene4".
                             return "Level" + std::to_string(caseInfo.param.currentLevel) +
                                    "Scene" + std::to_string(caseInfo.param.scene);
                         });

// A faulty command line and a piece of text its error output must contain: the flag, the value or
// the file at fault.
struct BadFlag {
    const char* args;
    const char* mentions;
};

void PrintTo(const BadFlag& c, std::ostream* os) {
    *os << c.args;
}

class BadFlags : public CliTest, public ::testing::WithParamInterface<BadFlag> {};

TEST_P(BadFlags, PrintUsageNamingTheFlagAndExitTwo) {
    // The data directory goes first, so the faulty arguments end the command line. This matters
    // for "--frames" without a value, which must find nothing after it.
    const Outcome r = run(data() + " " + GetParam().args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(GetParam().mentions), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
}

// Covers values that are missing, not numbers, negative, zero or out of range, then unknown flags
// and subcommands, a prefs set without its type, and an input script that does not exist. All of
// them count as wrong usage and exit with 2.
INSTANTIATE_TEST_SUITE_P(
    Usage, BadFlags,
    ::testing::Values(
        BadFlag{"--headless --frames abc", "--frames"}, BadFlag{"--headless --frames", "--frames"},
        BadFlag{"--headless --scene -1", "--scene"},
        BadFlag{"--headless --scene 99 --frames 1", "--scene 99"},
        BadFlag{"--headless --dt 0", "--dt"}, BadFlag{"--headless --dt x", "--dt"},
        BadFlag{"--headless --seed -4", "--seed"}, BadFlag{"--headless --bogus", "--bogus"},
        BadFlag{"prefs set Coin 3", "--int"}, BadFlag{"prefs frobnicate", "frobnicate"},
        BadFlag{"prefs set Coin abc --int", "abc"},
        BadFlag{"--headless --frames 1 --input /no/such/script.txt", "script.txt"}),
    [](const auto& caseInfo) { return testsupport::commandName(caseInfo.param.args); });

TEST_F(CliTest, HeadlessRunIsDeterministicForASeed) {
    const fs::path a = dir / "a.json", b = dir / "b.json";
    ASSERT_EQ(
        run(data() + " --headless --scene 3 --frames 30 --seed 5 --dump-scene " + a.string()).code,
        0);
    // The second run shares the data directory with the first, so anything the first stored there
    // must not alter the dump either.
    ASSERT_EQ(
        run(data() + " --headless --scene 3 --frames 30 --seed 5 --dump-scene " + b.string()).code,
        0);
    std::ifstream ia(a), ib(b);
    // Compares parsed documents, so layout and key order do not matter, but numbers must be
    // exactly equal.
    EXPECT_EQ(nlohmann::json::parse(ia), nlohmann::json::parse(ib));
}

TEST_F(CliTest, CorruptSettingsAreMovedAsideAndTheGameStartsFresh) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the game starts.
    std::ofstream(dir / "prefs.db") << "this is not a database, just some bytes of text";
    const Outcome r = run(data() + " --headless --scene 3 --frames 2");
    EXPECT_EQ(r.code, 0) << r.out;
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        // rfind() with position 0 tests for a prefix; what follows "prefs.db.corrupt-" is left
        // open.
        if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) {
            kept = true;
            std::ifstream in(e.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            // The old bytes must be intact: the file is set aside, not rewritten or emptied.
            EXPECT_EQ(text, "this is not a database, just some bytes of text");
        }
    }
    EXPECT_TRUE(kept);
    EXPECT_NE(r.out.find("prefs.db"), std::string::npos) << r.out;
    // The tool can read settings again in the same directory, and a key that was not stored reads
    // as 0.
    EXPECT_EQ(run(data() + " prefs get Level").out, "0\n");
}

} // namespace

namespace {

// Searches depth first, each object before its children, and returns the first match or null. The
// result points into the given document, which has to outlive it. Each object must have "name" and
// "children", since looking up a missing key in a const json is not allowed.
const nlohmann::json* findNamed(const nlohmann::json& objects, const std::string& name) {
    for (const auto& o : objects) {
        if (o["name"] == name) {
            return &o;
        }
        if (const nlohmann::json* c = findNamed(o["children"], name)) {
            return c;
        }
    }
    return nullptr;
}

TEST_F(CliTest, SceneDumpNamesSceneScreenRectsTextsAndMaterials) {
    const fs::path out = dir / "dump.json";
    const Outcome r = run(data() +
                          " --headless --scene 3 --size 540x960 --dt 0.1 --frames 3 "
                          "--seed 1 --dump-scene " +
                          out.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(out);
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["scene"], 3);
    // The order is width, then height, as in --size 540x960.
    EXPECT_EQ(doc["screen"], nlohmann::json({540, 960}));
    // The interface root covers the screen, top-left origin.
    const nlohmann::json* ui = findNamed(doc["objects"], "UI");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ((*ui)["screenRect"], nlohmann::json({0, 0, 540, 960}));
    // The countdown hangs from the top edge.
    const nlohmann::json* countdown = findNamed(doc["objects"], "Countdown");
    ASSERT_NE(countdown, nullptr);
    const auto rect = (*countdown)["screenRect"];
    // rect[1] is the distance from the top, as the origin is top left: the countdown must start
    // below the edge but within the first 100 of 960 pixels.
    EXPECT_GT(rect[1].get<double>(), 0.0);
    EXPECT_LT(rect[1].get<double>(), 100.0);
    const nlohmann::json* title = findNamed(doc["objects"], "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE((*title)["text"].is_string());
    EXPECT_GT((*title)["fontPixels"].get<double>(), 0.0);
    // Objects outside the interface have no rectangle; drawn ones name materials.
    const nlohmann::json* sun = findNamed(doc["objects"], "Sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_FALSE(sun->contains("screenRect"));
    bool materials = false;
    // A std::function because the lambda calls itself to go down the children. One object anywhere
    // whose first material is a string is enough.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& list) {
        for (const auto& o : list) {
            if (o.contains("materials") && !o["materials"].empty() &&
                o["materials"][0].is_string()) {
                materials = true;
            }
            walk(o["children"]);
        }
    };
    walk(doc["objects"]);
    EXPECT_TRUE(materials);
}

TEST_F(CliTest, InputScriptTapsAButtonByPathAndStopsOnOneNotOnScreen) {
    const fs::path script = dir / "taps.txt";
    // The skill shop opens after the 5 s fly-over; its Close button hides it.
    std::ofstream(script) << "at 8 tap InGameSkillMenu/Shop/CloseButton\n";
    const fs::path out = dir / "dump.json";
    // 95 frames of 0.1 s make 9.5 s, which leaves 1.5 s after the tap at 8 s for the shop to
    // close.
    const Outcome r = run(data() +
                          " --headless --scene 3 --size 540x960 --dt 0.1 --frames 95 "
                          "--seed 1 --input " +
                          script.string() + " --dump-scene " + out.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(out);
    const auto doc = nlohmann::json::parse(in);
    const nlohmann::json* shop = findNamed(doc["objects"], "InGameSkillMenu");
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE((*shop)["activeInHierarchy"].get<bool>());
    // The rest of the in-game interface must stay: the tap hides the shop and not the canvas.
    const nlohmann::json* inGame = findNamed(doc["objects"], "InGameCanvas");
    ASSERT_NE(inGame, nullptr);
    EXPECT_TRUE((*inGame)["activeInHierarchy"].get<bool>());

    // Before the fly-over ends the shop is not on screen yet.
    std::ofstream(script) << "# too early\nat 1 tap InGameSkillMenu/Shop/CloseButton\n";
    const Outcome early =
        run(data() + " --headless --scene 3 --dt 0.1 --frames 95 --input " + script.string());
    // The script itself is well formed and fails only while the game runs, so the exit code is 1,
    // not the 2 of wrong usage.
    EXPECT_EQ(early.code, 1) << early.out;
    EXPECT_NE(early.out.find(script.string() + ":2: tap InGameSkillMenu/Shop/CloseButton: "
                                               "'InGameSkillMenu/Shop/CloseButton' is hidden"),
              std::string::npos)
        << early.out;
}

} // namespace
