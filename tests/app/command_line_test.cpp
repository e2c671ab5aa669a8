// The mazewing command line as a shell user meets it: flags in any position, the
// --name=value form, --version, the help of every command and the exit statuses.

#include "support/case_name.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;

// Each test gets an empty data folder of its own, named by process id and test name, so tests in
// separate processes never share a store. A parameterised test's name holds a slash, which makes
// the folder one level deeper; that is why SetUp needs create_directories and not
// create_directory.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-cmdline-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process may have had the same id and left its folder behind; values stored
        // there would otherwise leak into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // `args` with DATA replaced by the test's own data folder.
    Outcome run(std::string args) {
        // The search starts again from the front after each replacement, so the loop ends only if
        // the folder's own path does not contain DATA. "prefs get Coin --data-dir DATA" keeps its
        // words and only the last one becomes the path.
        for (auto at = args.find("DATA"); at != std::string::npos; at = args.find("DATA")) {
            args.replace(at, 4, dir.string());
        }
        return testsupport::runMazewing(args, dir / "stderr.txt");
    }
    // Relies on `all` being standard output followed directly by standard error: cutting off the
    // first out.size() characters leaves the error text.
    static std::string errorsOf(const Outcome& r) { return r.all.substr(r.out.size()); }

    fs::path dir;
};

TEST_F(CommandLine, SharedFlagsMayComeBeforeAfterOrInsideACommand) {
    // Stored once for the whole loop below, so a failure here has to end the test.
    ASSERT_EQ(run("prefs set Coin 42 --int --data-dir DATA").code, 0);
    for (const char* args : {"--data-dir DATA prefs get Coin", "prefs get Coin --data-dir DATA",
                             "prefs --data-dir DATA get Coin", "prefs get --data-dir=DATA Coin",
                             "--data-dir=DATA prefs get Coin"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.code, 0) << args << "\n" << r.all;
        // An exact match, newline included: a warning or extra line on standard output fails too.
        EXPECT_EQ(r.out, "42\n") << args;
    }
    // The kind flag of set goes anywhere among its words too.
    ASSERT_EQ(run("prefs set --float Speed 2.5 --data-dir DATA").code, 0);
    EXPECT_EQ(run("prefs get Speed --data-dir DATA").out, "2.5\n");
    // A negative value after "--", which ends the flags.
    ASSERT_EQ(run("--data-dir DATA prefs set Coin --int -- -3").code, 0);
    // Coin held 42 until now, so reading -3 shows that the value was stored and not merely that
    // the command was accepted.
    EXPECT_EQ(run("--data-dir DATA prefs get Coin").out, "-3\n");
}

TEST_F(CommandLine, FlagsTakeTheirValueAfterAnEqualsSign) {
    const fs::path out = dir / "scene.json";
    const Outcome r =
        run("--headless --scene=3 --frames=2 --dt=0.05 --seed=7 --data-dir=DATA --dump-scene=" +
            out.string());
    ASSERT_EQ(r.code, 0) << r.all;
    EXPECT_TRUE(fs::exists(out));
    // The last of a repeated flag wins, as with most tools.
    EXPECT_EQ(run("--headless --frames=abc --frames 1 --data-dir DATA").code, 0);
}

TEST_F(CommandLine, VersionPrintsTheProjectVersionAndExitsZero) {
    const Outcome r = run("--version");
    EXPECT_EQ(r.code, 0);
    // regex_match has to cover the whole output: "mazewing 1.2.3" with one newline passes, while a
    // second line or a two-part number fails.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("mazewing [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << r.out;
}

// One way of asking for help. `flags` also holds actions and operands such as "list" and "KEY",
// because the help lays them out on lines of the same shape.
struct HelpCase {
    const char* args;
    std::vector<const char*> flags; // each listed on a line with its meaning
};

// GoogleTest finds PrintTo through the type's namespace and uses it in failure messages; without
// it the struct would show as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.args;
}

// WithParamInterface instead of TestWithParam, because CommandLine already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class Help : public CommandLine, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, ListsEveryFlagWithItsMeaningAndExitsZero) {
    const Outcome r = run(GetParam().args);
    ASSERT_EQ(r.code, 0) << r.all;
    EXPECT_NE(r.out.find("usage: mazewing"), std::string::npos) << r.out;
    for (const char* flag : GetParam().flags) {
        // "  --frames N      stop after N frames ...": the name, maybe a value, then words.
        const std::regex line("(^|\n)  (-h,)?" + std::string(flag) + "( [A-Z0-9|x-]+)? +[a-zA-Z]");
        // The flag must be followed by a space, so "--screenshot" cannot be satisfied by the
        // "--screenshot-frame" line. The lower-case x in the value's character set lets "--size
        // WIDTHxHEIGHT" through, and "-h," may stand before "--help".
        EXPECT_TRUE(std::regex_search(r.out, line)) << flag << " in\n" << r.out;
    }
}

// The last argument makes the test's name from the command line. GoogleTest takes only letters,
// digits and underscores there and wants the names in a suite to differ, so args cannot be used as
// it stands.
INSTANTIATE_TEST_SUITE_P(
    Commands, Help,
    ::testing::Values(
        HelpCase{"--help",
                 {"--help", "--version", "--data-dir", "--headless", "--scene", "--frames", "--dt",
                  "--seed", "--dump-scene", "--input", "--screenshot", "--screenshot-frame",
                  "--size", "--quality", "--autoplay", "--level", "--camera-report", "prefs"}},
        HelpCase{"-h", {"--headless", "prefs"}},
        HelpCase{"prefs --help", {"list", "get", "set", "delete"}},
        HelpCase{"prefs help", {"list", "get", "set", "delete"}},
        HelpCase{"prefs list --help", {"--all"}}, HelpCase{"prefs get --help", {"KEY"}},
        HelpCase{"prefs set --help", {"KEY", "VALUE", "--int", "--float", "--string"}},
        HelpCase{"prefs delete --help", {"KEY"}}),
    [](const auto& param) { return testsupport::commandName(param.param.args); });

TEST_F(CommandLine, TopLevelHelpShowsListAll) {
    EXPECT_NE(run("--help").out.find("prefs list [--all]"), std::string::npos);
}

// One command line and how it must end. In the table, 0 is success, 1 a well-formed command that
// could not do its work, and 2 a command line that was refused.
struct Status {
    const char* args;
    int code;
    const char* says; // on standard error; "" for nothing to check
    const char* help; // the help a usage error points to; nullptr when none
};

void PrintTo(const Status& c, std::ostream* os) {
    *os << c.args;
}

class Statuses : public CommandLine, public ::testing::WithParamInterface<Status> {};

TEST_P(Statuses, ExitWithTheirStatusAndPointToTheRightHelp) {
    const Status c = GetParam();
    // The shared flag goes in front, so each row runs on the test's own store while its words stay
    // as a user would type them.
    const Outcome r = run("--data-dir DATA " + std::string(c.args));
    EXPECT_EQ(r.code, c.code) << r.all;
    // An empty `says` is found at position 0, so rows without a text to check pass here without a
    // branch of their own.
    EXPECT_NE(errorsOf(r).find(c.says), std::string::npos) << r.all;
    // Set for the rows with status 2 only; the failed write, status 1, is no misuse and points to
    // no help.
    if (c.help) {
        EXPECT_EQ(r.out, "") << "a usage error prints nothing on standard output";
        EXPECT_NE(
            errorsOf(r).find("Try '" + std::string(c.help) + " --help' for more information.\n"),
            std::string::npos)
            << r.all;
    }
}

// The help named depends on how far the words were understood: "prefs frob" gets the help of
// prefs, while "prefs get" without its key gets the help of prefs get.
INSTANTIATE_TEST_SUITE_P(
    Cases, Statuses,
    ::testing::Values(
        Status{"--headless --frames 1", 0, "", nullptr}, Status{"prefs list", 0, "", nullptr},
        Status{"--headless --frames 1 --dump-scene /no/such/folder/x.json", 1, "cannot write",
               nullptr},
        Status{"--bogus", 2, "--bogus", "mazewing"},
        Status{"--headless --frames", 2, "--frames needs a frame count", "mazewing"},
        Status{"--headless --size 10by20", 2, "--size needs WIDTHxHEIGHT", "mazewing"},
        Status{"stray", 2, "stray", "mazewing"},
        Status{"prefs", 2, "prefs needs an action", "mazewing prefs"},
        Status{"prefs frob", 2, "unknown action 'frob'", "mazewing prefs"},
        Status{"prefs list --headless", 2, "--headless is a flag of the game",
               "mazewing prefs list"},
        Status{"prefs get", 2, "KEY", "mazewing prefs get"},
        Status{"prefs get Coin Hint", 2, "'Hint'", "mazewing prefs get"},
        Status{"prefs set Coin 1 --int --float", 2, "not several", "mazewing prefs set"},
        Status{"prefs set '' 1 --int", 2, "must not be empty", "mazewing prefs set"},
        Status{"prefs set Coin 1.5 --int", 2, "'1.5' is not a 32-bit", "mazewing prefs set"}),
    [](const auto& param) { return testsupport::commandName(param.param.args); });

// One prefs command, written without the leading "prefs", and what it must say about its key.
struct KeyCase {
    const char* args;
    bool warned;
    const char* suggestion; // nullptr: none
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.args;
}

class UnusedKeys : public CommandLine, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(UnusedKeys, AKeyTheGameNeverUsesIsNamedInAWarning) {
    const KeyCase c = GetParam();
    const Outcome r = run(std::string("--data-dir DATA prefs ") + c.args);
    // The warning is advice only: even "set coins 3 --int", with a key the game does not use, has
    // to exit with 0.
    EXPECT_EQ(r.code, 0) << r.all;
    const std::string errors = errorsOf(r);
    // Comparing the two truth values checks both directions, so a key that the game does use must
    // bring no warning.
    EXPECT_EQ(errors.find("warning: the game never uses the key") != std::string::npos, c.warned)
        << errors;
    if (c.suggestion) {
        EXPECT_NE(errors.find("did you mean '" + std::string(c.suggestion) + "'?"),
                  std::string::npos)
            << errors;
    }
}

// A key that differs only in case gets a suggestion, as with coin and Coin; "coins" is a letter
// too long and is listed without one. Items12 counts as used and Itemsx does not, so what follows
// Items matters.
INSTANTIATE_TEST_SUITE_P(Keys, UnusedKeys,
                         ::testing::Values(KeyCase{"get coin", true, "Coin"},
                                           KeyCase{"get CURRENTLEVEL", true, "CurrentLevel"},
                                           KeyCase{"get Nothing", true, nullptr},
                                           KeyCase{"set coins 3 --int", true, nullptr},
                                           KeyCase{"get Coin", false, nullptr},
                                           KeyCase{"get spinRewardTime", false, nullptr},
                                           KeyCase{"get Items12", false, nullptr},
                                           KeyCase{"get Itemsx", true, nullptr}),
                         [](const auto& param) {
                             return testsupport::commandName(param.param.args);
                         });

TEST_F(CommandLine, AMistypedKeyStillPrintsWhatTheGameWouldRead) {
    ASSERT_EQ(run("--data-dir DATA prefs set Coin 5 --int").code, 0);
    // Keys are case-sensitive: Coin holds 5, yet coin is a key that was never stored and reads as
    // 0. The exact match also keeps the warning off standard output.
    EXPECT_EQ(run("--data-dir DATA prefs get coin").out, "0\n");
}

} // namespace
