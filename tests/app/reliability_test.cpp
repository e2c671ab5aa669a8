// What a new player or a hostile file meets at start: no display, no sound card, a
// prefs store the game cannot open, a broken or foreign settings file, bad flags.
// Each gets one clear line, and nothing stored is lost.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;

// Each test gets an empty folder that is passed as --data-dir, so the store and settings.json it
// plants there are the ones the game meets. The captured output files land in the same folder,
// which a test that lists it has to allow for.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-startup-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left; a stale store or
        // settings.json would change what the start says.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Standard output and error together; `env` goes before the command.
    Outcome run(const std::string& args, const std::string& env = "") {
        const fs::path err = dir / "stderr.txt";
        // This run happens even when `env` is given. The command then runs twice on the same
        // folder, first in the ordinary environment, so args must stand being repeated.
        Outcome r = testsupport::runMazewing("--data-dir " + dir.string() + " " + args, err);
        // With both streams in `out`, a test finds a message wherever it was printed; those that
        // need standard output alone use stdoutOf or call runMazewing directly.
        r.out = r.all;
        // `env` is pasted in unquoted, so it can carry several words for the env tool: "-u
        // DISPLAY" removes a variable and NAME=value sets one.
        if (!env.empty()) {
            // runMazewing starts the binary itself: run it again under `env`.
            const std::string cmd = "env " + env + " " + std::string(MAZEWING_BINARY) +
                                    " --data-dir " + dir.string() + " " + args + " > " +
                                    (dir / "all.txt").string() + " 2>&1";
            const int status = std::system(cmd.c_str());
            // system() returns a wait status, not the exit code. A command ended by a signal
            // becomes -1, which no expected status here equals.
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::ifstream in(dir / "all.txt");
            std::ostringstream ss;
            ss << in.rdbuf();
            // Only `code` and `out` are replaced; `all` still holds the text of the first run.
            r.out = ss.str();
        }
        return r;
    }

    // Only what the command printed to standard output.
    std::string stdoutOf(const std::string& args) {
        // Leaves standard error out, so a warning printed there cannot upset an exact comparison
        // such as "70\n".
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args,
                                        dir / "stderr.txt")
            .out;
    }

    // A file that does not exist reads as "", which lets the skip message of the full-disk test
    // join files that may never have been written.
    static std::string readAll(const fs::path& file) {
        std::ifstream in(file);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Blank lines are kept, and a last line without a newline still counts: "a\n\nb" gives three
    // entries.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        return out;
    }

    fs::path dir;
};

TEST_F(StartUp, WithoutADisplayTheGameRefusesWithOneLineUnlessDrawingOffscreenWasAsked) {
    // SDL_VIDEODRIVER has to go as well, since it can make SDL pick a driver that needs no display
    // at all.
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    const Outcome windowed = run("--scene 3 --frames 5", noDisplay);
    EXPECT_EQ(windowed.code, 1) << windowed.out;
    const auto said = lines(windowed.out);
    // Exactly one: the message missing and the message repeated both fail, while other lines
    // around it are allowed.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("no display to open a window on") !=
                                       std::string::npos;
                            }),
              1)
        << windowed.out;

    // The same environment with --screenshot must succeed, so the refusal hangs on needing a
    // window and not on the missing variables alone.
    const Outcome shot =
        run("--scene 3 --frames 2 --screenshot " + (dir / "s.png").string(), noDisplay);
    EXPECT_EQ(shot.code, 0) << shot.out;
    EXPECT_TRUE(fs::exists(dir / "s.png"));
}

TEST_F(StartUp, WithoutASoundCardAtMostOneLineIsAboutSound) {
    // Offscreen drawing, but the sound goes to the device, as in a windowed game.
    const Outcome r = run("--scene 3 --frames 2 --screenshot " + (dir / "s.png").string(),
                          "-u DISPLAY -u WAYLAND_DISPLAY ALSA_CONFIG_PATH=/dev/null");
    EXPECT_EQ(r.code, 0) << r.out;
    for (const std::string& l : lines(r.out)) {
        // rfind with position 0 looks only at the start of the line. These are the prefixes that
        // ALSA and OpenAL Soft put before their own diagnostics, which would otherwise reach the
        // player next to the game's line.
        EXPECT_NE(l.rfind("ALSA lib", 0), 0u) << r.out;
        EXPECT_NE(l.rfind("AL lib", 0), 0u) << r.out;
    }
    const auto said = lines(r.out);
    // None is fine too, so the test does not depend on whether the game has anything to say about
    // sound.
    EXPECT_LE(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("audio") != std::string::npos ||
                                       l.find("sound") != std::string::npos;
                            }),
              1)
        << r.out;
}

TEST_F(StartUp, FlagsThatCouldNeverWorkAreRefused) {
    // The path exists, so a mere check for existence would let it through; the refusal has to come
    // from its being a folder.
    fs::create_directories(dir / "script");
    const Outcome input =
        run("--headless --scene 3 --frames 2 --input " + (dir / "script").string());
    EXPECT_EQ(input.code, 2) << input.out;
    EXPECT_NE(input.out.find((dir / "script").string() + ": is a folder, not an input script"),
              std::string::npos)
        << input.out;

    // A valid positive number, but a hundred times below the 0.001 limit, so it is the range check
    // that has to catch it.
    const Outcome dt = run("--headless --scene 3 --frames 2 --dt 0.00001");
    EXPECT_EQ(dt.code, 2) << dt.out;
    EXPECT_NE(dt.out.find("--dt needs a frame time in seconds from 0.001 to 1"), std::string::npos)
        << dt.out;
}

TEST_F(StartUp, AStoreThatCannotBeOpenedIsLeftAloneAndThePrefsToolSaysSo) {
    // A folder where the database file belongs cannot be opened even by root, whereas a file
    // stripped of its permissions could be.
    fs::create_directories(dir / "prefs.db");
    std::ofstream(dir / "prefs.db" / "mine.txt") << "kept";

    const Outcome list = run("prefs list");
    // Status 1 and not 2: the command line is well formed, it is the store that fails.
    EXPECT_EQ(list.code, 1) << list.out;
    EXPECT_NE(list.out.find((dir / "prefs.db").string()), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("cannot be opened"), std::string::npos) << list.out;

    const Outcome set = run("prefs set Coin 5 --int");
    EXPECT_EQ(set.code, 1) << set.out;
    EXPECT_NE(set.out.find("cannot be opened"), std::string::npos) << set.out;

    // No value is made up: a script reading the output must not take a 0 for Coin.
    const Outcome get =
        testsupport::runMazewing("--data-dir " + dir.string() + " prefs get Coin", dir / "err.txt");
    EXPECT_EQ(get.code, 1) << get.all;
    // Called through runMazewing directly because run would have mixed the error text into `out`,
    // which must be empty here.
    EXPECT_EQ(get.out, "") << get.all;
    EXPECT_NE(get.all.find("mazewing prefs: the settings store " + (dir / "prefs.db").string() +
                           " cannot be opened (it is a folder)"),
              std::string::npos)
        << get.all;

    // The game itself plays on without saving.
    const Outcome game = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(game.code, 0) << game.out;
    EXPECT_TRUE(fs::is_directory(dir / "prefs.db"));
    // The store must not be moved aside either: no name in the data folder may contain
    // ".corrupt-".
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
    }
}

TEST_F(StartUp, ABrokenSettingsFileInTheDataFolderWarnsAndTheGameRuns) {
    // Three ways to be broken: nesting 100000 deep, which can exhaust the stack of a recursive
    // parser; a number where text belongs together with 1e999, beyond the range of a double; and a
    // string that is never closed.
    const std::string cases[] = {std::string(100000, '[') + std::string(100000, ']'),
                                 R"({"privateKey": 12, "keys": [1e999]})",
                                 R"({"privateKey": "abc)"};
    ASSERT_EQ(run("prefs set Coin 70 --int").code, 0);
    for (const std::string& text : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the game starts, and trunc removes the case before it.
        std::ofstream(dir / "settings.json", std::ios::binary | std::ios::trunc) << text;
        const Outcome r = run("--headless --scene 3 --frames 2");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find((dir / "settings.json").string()), std::string::npos) << r.out;
        // Read while the broken file is still in place: the value stored before it appeared must
        // come back unchanged.
        EXPECT_EQ(stdoutOf("prefs get Coin"), "70\n");
    }
}

TEST_F(StartUp, ValuesWrittenWithOtherDigestKeysWarnOnceAndStayUntouched) {
    // Stored while there is no settings.json. Two values, so that a single line later shows one
    // warning for the start and not one for each value.
    ASSERT_EQ(run("prefs set Coin 120 --int").code, 0);
    ASSERT_EQ(run("prefs set StoreBird Owl --string").code, 0);
    // The comparison case: with the keys unchanged, the start must not mention them.
    const Outcome same = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(same.out.find("written with another"), std::string::npos) << same.out;

    std::ofstream(dir / "settings.json")
        << R"({"privateKey": "Zz9Yy8Xx7Ww6Vv5Uu4Tt", "keys": ["11", "22", "33", "44"]})";
    const Outcome other = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(other.code, 0);
    const auto said = lines(other.out);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("written with another") != std::string::npos;
                            }),
              1)
        << other.out;

    // Without the file the first keys apply again. Both values reading as before shows that the
    // start with other keys neither rewrote nor removed them.
    fs::remove(dir / "settings.json");
    EXPECT_EQ(stdoutOf("prefs get Coin"), "120\n");
    EXPECT_EQ(stdoutOf("prefs get StoreBird"), "Owl\n");
}

// A real full disk: a small tmpfs mounted in a mount namespace of the test's own, so
// it vanishes with the shell that made it. The store holds values before the disk
// fills; `prefs set` must then fail with the reason, and once there is room again
// every value stored before reads as it was.
TEST_F(StartUp, PrefsSetOnAFullDiskExitsWithTheReasonAndLosesNothing) {
    struct Case {
        const char* what;
        // The script reserves this much in a file named spare, fills the rest, then deletes spare.
        // With 32 that frees 32 KiB; with 0 spare is empty and deleting it frees nothing.
        int spareKib; // left free when the disk is full
        std::string says;
    };
    const Case cases[] = {
        {"no room at all", 0, "cannot be opened (the disk is full)"},
        {"room to open the store but not to save", 32, "nothing was stored: the disk is full"},
    };
    // Root may make a mount namespace directly; another user needs -r, which adds a user namespace
    // in which they count as root.
    const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path disk = dir / "disk";
        fs::remove_all(disk);
        fs::create_directories(disk);
        // A full.code left from the case before would make a run that never got going look
        // finished.
        for (const char* f : {"mount.txt", "full.txt", "full.code", "after.txt", "files.txt"}) {
            fs::remove(dir / f);
        }
        const std::string game = std::string(MAZEWING_BINARY) + " --data-dir " + disk.string();
        // Exit 77 marks a refused mount. The second dd has no count and is meant to run into the
        // end of the disk; its failure does not stop the script. The captured output goes to
        // `dir`, outside the small disk, or it could not be written when that is full. Paths
        // streamed with << arrive in double quotes, which the shell removes.
        std::ofstream(dir / "full.sh")
            << "mount -t tmpfs -o size=512k tmpfs " << disk << " 2>" << dir / "mount.txt"
            << " || exit 77\n"
            << game << " prefs set Coin 70 --int || exit 1\n"
            << game << " prefs set StoreBird Owl --string || exit 1\n"
            << "dd if=/dev/zero of=" << disk / "spare"
            << " bs=1k count=" << c.spareKib << " 2>/dev/null\n"
            << "dd if=/dev/zero of=" << disk / "filler"
            << " bs=4k 2>/dev/null\n"
            << "rm " << disk / "spare"
            << "\n"
            << game << " prefs set Coin 99 --int >" << dir / "full.txt"
            << " 2>&1\n"
            << "echo $? >" << dir / "full.code"
            << "\n"
            << "rm " << disk / "filler"
            << "\n"
            << game << " prefs get Coin >" << dir / "after.txt"
            << " 2>&1\n"
            << game << " prefs get StoreBird >>" << dir / "after.txt"
            << " 2>&1\n"
            << "ls -A " << disk << " >" << dir / "files.txt"
            << "\n";
        const int status = std::system((unshare + " sh " + (dir / "full.sh").string() + " >" +
                                        (dir / "script.txt").string() + " 2>&1")
                                           .c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Without full.code the script never reached the set on the full disk, as when unshare
        // itself is not permitted.
        if (code == 77 || !fs::exists(dir / "full.code")) {
            GTEST_SKIP() << "cannot mount a small file system here: " << readAll(dir / "mount.txt")
                         << readAll(dir / "script.txt");
        }
        ASSERT_EQ(code, 0) << readAll(dir / "script.txt");
        const std::string said = readAll(dir / "full.txt");
        EXPECT_EQ(readAll(dir / "full.code"), "1\n") << said;
        EXPECT_NE(said.find("mazewing prefs: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Coin is still 70, not the 99 that was refused. Standard error is in the same file, so a
        // warning from either command would fail the comparison as well.
        EXPECT_EQ(readAll(dir / "after.txt"), "70\nOwl\n");
        EXPECT_EQ(readAll(dir / "files.txt").find(".corrupt-"), std::string::npos)
            << readAll(dir / "files.txt");
    }
}

} // namespace
