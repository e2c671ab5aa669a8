// The game command from a fresh data folder: the bot plays level 4 through the end
// door's long interstitial, and `mazewing analytics` shows what was sent.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the real command on a data folder of its own, cleared before each test and removed after
// it. The name holds only the process id, so the tests of one process share the path in turn.
class AnalyticsCommand : public ::testing::Test {
protected:
    AnalyticsCommand()
        : dir(fs::path(::testing::TempDir()) /
              ("mazewing-analytics-cli-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~AnalyticsCommand() override { fs::remove_all(dir); }
    // The data folder goes in front of the given words, so successive calls in one test see the
    // same files.
    testsupport::Outcome mazewing(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args, dir / "err.txt");
    }
    // Reads the whole log afresh on each call; a missing file gives an empty string.
    std::string log() const {
        std::ifstream in(dir / "mazewing.log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(AnalyticsCommand, TheBotsLevelFourWinIsListedWithTheTimeItReported) {
    const auto played = mazewing("--autoplay --level 4 --headless --seed 3");
    ASSERT_EQ(played.code, 0) << played.all;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(played.out, m, std::regex(R"(time left ([0-9]+) s)")))
        << played.out;
    // The time is taken from what the bot printed, and the event and the record must then repeat
    // it. It is digits only, so it can go into the patterns below unescaped.
    const std::string left = m[1];
    EXPECT_NE(log().find("adverts: 'video10s' Finished after 10.0 s"), std::string::npos)
        << "the bot waited out the door's interstitial:\n"
        << log();

    const auto listed = mazewing("analytics list");
    ASSERT_EQ(listed.code, 0) << listed.all;
    // The pattern takes in the line end, so each event is one line and the result is its last
    // field.
    EXPECT_TRUE(std::regex_search(
        listed.out, std::regex(R"(\{"time": "[0-9T:.-]+", "name": "currentLevel", )"
                               R"("params": \{"CurrentLevel": 4\}, "result": "Ok"\}\n)")))
        << listed.out;
    EXPECT_TRUE(std::regex_search(
        listed.out, std::regex(R"("name": "EndOfTheLevel", "params": \{"Level: ": 4, )"
                               R"("Time: ": )" +
                               left + R"(\}, "result": "Ok"\})")))
        << listed.out;

    const auto one = mazewing("analytics list --name EndOfTheLevel");
    // With one event to a line, the newlines count the events; the name filter must leave out the
    // currentLevel event listed above.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;

    const auto records = mazewing("analytics records");
    ASSERT_EQ(records.code, 0) << records.all;
    // The leading newline ties the 4 to the start of a row, so a number that merely ends in 4 does
    // not match.
    EXPECT_TRUE(std::regex_search(records.out, std::regex("\n4 +1 +1 +0 +" + left + " s\n")))
        << records.out;
}

TEST_F(AnalyticsCommand, WithSkipAdsTheBotSkipsTheInterstitialAfterThreeSeconds) {
    const auto played = mazewing("--autoplay --level 4 --headless --skip-ads");
    ASSERT_EQ(played.code, 0) << played.all;
    // The first decimal is left open because the skip falls on some frame after the third second.
    EXPECT_TRUE(
        std::regex_search(log(), std::regex(R"(adverts: 'video10s' Skipped after 3\.[0-9] s)")))
        << log();
}

TEST_F(AnalyticsCommand, OfflineTheBotStopsAtTheConnectionPanel) {
    const auto played = mazewing("--autoplay --level 4 --headless --offline");
    EXPECT_EQ(played.code, 1);
    EXPECT_NE(played.out.find("lost (no connection for the advert)"), std::string::npos)
        << played.out;
}

// A single cell from a file, read as another program would.
std::string cell(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The game may be writing at this moment, so a locked file is waited for up to 2 s instead
        // of giving an empty answer at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// The real game, its bot playing level after level, killed as soon as its events are
// coming in: both files stay whole and every kept event reads back.
TEST_F(AnalyticsCommand, TheGameKilledWhileItSendsEventsLeavesBothFilesWhole) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child becomes the game itself, so the process id from fork is the one to kill. execl
    // returns only when it fails, and 127 then ends the child.
    if (child == 0) {
        const std::string data = dir.string();
        ::execl(MAZEWING_BINARY, MAZEWING_BINARY, "--autoplay", "--level", "all", "--headless",
                "--skip-ads", "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path events = dir / "analytics.db";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int seen = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Early on the file may be missing or still lack its table; both give an empty string,
        // which counts as 0 because std::stoi would throw on it.
        const std::string n = fs::exists(events) ? cell(events, "SELECT count(*) FROM events") : "";
        seen = n.empty() ? 0 : std::stoi(n);
        if (seen >= 3) {
            break;
        }
        // A short pause keeps the kill close to the moment the third event is seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the kill and the wait, so a failure here leaves no game running.
    ASSERT_GE(seen, 3) << "no events came in";
    // A game that ended by itself, or never started, would not have been stopped in the middle of
    // its work.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(cell(events, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(cell(dir / "prefs.db", "PRAGMA integrity_check"), "ok");
    const auto listed = mazewing("analytics list");
    EXPECT_EQ(listed.code, 0) << listed.all;
    // More events may have been stored between the last count and the kill, so seen is only a
    // lower bound.
    EXPECT_GE(std::count(listed.out.begin(), listed.out.end(), '\n'), seen);
}

// The build's generated level scenes with level 1 given only 4 seconds: the bot runs
// out of time on the way.
fs::path hurriedScenes(const fs::path& into) {
    const fs::path built = fs::path(MAZEWING_BINARY).parent_path() / "generated";
    fs::copy(built, into, fs::copy_options::recursive);
    const fs::path scene = into / "scenes" / "levels-1-1.json"; // level 1's part file
    std::ifstream in(scene);
    std::ostringstream text;
    text << in.rdbuf();
    // Closed before the same file is opened again for writing below.
    in.close();
    std::string s = text.str();
    const std::string from = "\"_time\": 90";
    const auto at = s.find(from);
    if (at == std::string::npos) {
        return {};
    }
    s.replace(at, from.size(), "\"_time\": 4");
    // Opening empties the old file, and the temporary stream closes at the end of the statement,
    // so the game started next reads the full text.
    std::ofstream(scene) << s;
    return into;
}

TEST_F(AnalyticsCommand, WithContinueTheBotWatchesTheRewardedAdvertAfterATimeOutAndWins) {
    const fs::path scenes = hurriedScenes(dir / "generated");
    ASSERT_FALSE(scenes.empty()) << "level 1 no longer lasts 90 s in the generated scene";
    ::setenv("MAZEWING_GENERATED", scenes.c_str(), 1);
    // The game inherits the variable set above. This run without --continue shows that 4 s is too
    // short; the next differs only in that word, so the win comes from continuing.
    const auto lost = mazewing("--autoplay --level 1 --headless");
    const auto played = mazewing("--autoplay --level 1 --headless --continue");
    ::unsetenv("MAZEWING_GENERATED");
    EXPECT_EQ(lost.code, 1);
    EXPECT_NE(lost.out.find("lost (time out"), std::string::npos) << lost.out;
    EXPECT_EQ(played.code, 0) << played.all;
    EXPECT_TRUE(std::regex_search(played.out, std::regex(R"(level 1: won in .*, continued 1x\n)")))
        << played.out;
    EXPECT_NE(log().find("adverts: 'rewardedVideo' Finished after 15.0 s"), std::string::npos)
        << log();
    const auto listed = mazewing("analytics list --name LoseTime");
    // Both runs share the data folder: one LoseTime comes from the lost run and one from the
    // time-out before the continued win.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
}

TEST_F(AnalyticsCommand, AFreshFolderHasNoEventsAndBadWordsAreRefused) {
    const auto listed = mazewing("analytics list");
    EXPECT_EQ(listed.code, 0);
    // A folder without events is a success with no output, not an error.
    EXPECT_EQ(listed.out, "");
    // Words the command cannot use end with 2, which sets them apart from the 1 of a lost game.
    EXPECT_EQ(mazewing("analytics").code, 2);
    EXPECT_EQ(mazewing("analytics list --name").code, 2);
    const auto bad = mazewing("analytics show");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.all.find("unknown action 'show'"), std::string::npos) << bad.all;
    const auto none = mazewing("analytics");
    EXPECT_NE(none.all.find("analytics needs 'list' or 'records'"), std::string::npos) << none.all;
    // --skip-ads is refused here, where --autoplay is not given with it.
    EXPECT_EQ(mazewing("--skip-ads --headless").code, 2);
}

} // namespace
