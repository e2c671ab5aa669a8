// The engine's analytics: result codes, the SQLite file (order of parameters, one
// transaction per frame, a damaged file moved aside), the session record whose check
// runs on a worker thread and whose continuation runs on the main thread, and a game
// killed while it writes events.

#include "engine/engine.hpp"
#include "engine/services/analytics.hpp"
#include "engine/storage/prefs_store.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart, and remove_all clears what an
// earlier process with the same id left. Each test needs its own name, since a second call with
// the same one would wipe the first folder.
fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) /
                         ("mazewing-analytics-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A single-cell query on its own connection, as another program would see the file.
std::string cell(const fs::path& file, const std::string& sql) {
    // Stays null if SQLite cannot even allocate a handle; sqlite3_close accepts null, so the close
    // below needs no check.
    sqlite3* db = nullptr;
    std::string out;
    // Read-only, so asking about a missing file does not create it. A separate connection sees
    // only committed rows, which is what lets the tests tell pending events from written ones.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // A failed prepare, an empty result and a NULL cell all leave the answer empty, just like
        // a file that cannot be opened. Callers that pass the answer to std::stoi get an exception
        // in those cases.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
            // The text belongs to the statement, so it is copied before the statement is
            // finalized.
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        // The statement has to go before the connection, because sqlite3_close refuses to close
        // while one is still open.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// The version and the quality callback's 3 are looked up again in the sessions table by the
// session test.
engine::SessionInfo info() {
    return {"9.9.9", [] { return 3; }};
}

// One event and the result code it must get; what is printed on a failure and also gives the case
// its name.
struct Answer {
    const char* what;
    std::string name;
    engine::EventParams params;
    engine::AnalyticsResult result;
};
void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.what;
}

class EventAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(EventAnswer, IsTheResultCodeOfItsData) {
    auto service = engine::makeMemoryAnalytics(info());
    EXPECT_EQ(service->customEvent(GetParam().name, GetParam().params), GetParam().result);
}

// The keys all differ, k0 to k9 for n = 10, so the ten and eleven parameter cases differ in their
// number alone and not through a repeated key.
engine::EventParams manyParams(int n) {
    engine::EventParams p;
    for (int i = 0; i < n; ++i) {
        p.emplace_back("k" + std::to_string(i), i);
    }
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventAnswer,
    ::testing::Values(
        Answer{"a level event",
               "EndOfTheLevel",
               {{"Level: ", 7}, {"Time: ", 45}},
               engine::AnalyticsResult::Ok},
        Answer{"no parameters", "Start", {}, engine::AnalyticsResult::Ok},
        Answer{"ten parameters", "Many", manyParams(10), engine::AnalyticsResult::Ok},
        Answer{"no name", "", {{"a", 1}}, engine::AnalyticsResult::InvalidData},
        Answer{"a name too long", std::string(101, 'x'), {}, engine::AnalyticsResult::InvalidData},
        Answer{"eleven parameters", "Many", manyParams(11), engine::AnalyticsResult::InvalidData},
        Answer{"an empty key", "Event", {{"", 1}}, engine::AnalyticsResult::InvalidData}),
    [](const auto& param) {
        const auto& c = param.param;
        return testsupport::caseName(c.what);
    });

TEST(AnalyticsService, TooManyEventsInOneFrameAreRefusedUntilTheNextFrame) {
    auto service = engine::makeMemoryAnalytics(info());
    // Fills the frame exactly to its limit, and each of these events must still be accepted.
    for (int i = 0; i < engine::kMaxEventsPerFrame; ++i) {
        ASSERT_EQ(service->customEvent("tick", {{"i", i}}), engine::AnalyticsResult::Ok);
    }
    // An event without parameters is valid in itself, so this refusal comes from the count alone.
    EXPECT_EQ(service->customEvent("tick", {}), engine::AnalyticsResult::TooManyRequests);
    service->commit();
    EXPECT_EQ(service->customEvent("tick", {}), engine::AnalyticsResult::Ok);
}

TEST(AnalyticsService, SwitchedOffInTheSettingsItAnswersDisabledAndKeepsNothing) {
    const fs::path dir = freshDir("off");
    auto service = engine::openSqliteAnalytics(dir / "analytics.db", info(), /*enabled=*/false);
    EXPECT_EQ(service->customEvent("currentLevel", {{"CurrentLevel", 1}}),
              engine::AnalyticsResult::AnalyticsDisabled);
    // Ending the frame is when events would be written, so the file is looked for only after it.
    service->commit();
    EXPECT_FALSE(fs::exists(dir / "analytics.db"));
}

TEST(AnalyticsService, BeforeAnEngineRunsNothingIsInitialised) {
    // Takes away any service installed earlier in this process; analytics() must still return an
    // object that answers.
    engine::installAnalytics(nullptr);
    EXPECT_EQ(engine::analytics().customEvent("currentLevel", {}),
              engine::AnalyticsResult::NotInitialized);
}

TEST(AnalyticsService, EventsAreWrittenInTheGamesOrderWhenTheirFrameEnds) {
    const fs::path dir = freshDir("order");
    const fs::path file = dir / "analytics.db";
    auto service = engine::openSqliteAnalytics(file, info());
    // Time comes before Level on purpose of the check: a store that sorted its keys would turn
    // them round and fail the comparisons below.
    EXPECT_EQ(service->customEvent("EndOfTheLevel", {{"Time: ", 45}, {"Level: ", 7}}),
              engine::AnalyticsResult::Ok);
    // The answer is "0" and not empty, so the table already exists before the first commit.
    EXPECT_EQ(cell(file, "SELECT count(*) FROM events"), "0") << "kept until the frame ends";
    ASSERT_EQ(service->storedEvents(std::nullopt).size(), 1u) << "the game sees its own frame";
    service->commit();
    EXPECT_EQ(cell(file, "SELECT count(*) FROM events"), "1");
    EXPECT_EQ(cell(file, "SELECT params FROM events"), "{\"Time: \":45,\"Level: \":7}");
    EXPECT_EQ(cell(file, "SELECT result FROM events"), "Ok");
    EXPECT_EQ(cell(file, "SELECT session FROM events"), service->session());
    std::string error;
    // Reads from the path without the service; a failed read gives an empty optional and its
    // reason in error.
    const auto read = engine::readStoredEvents(file, std::string("EndOfTheLevel"), error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].params, (engine::EventParams{{"Time: ", 45}, {"Level: ", 7}}));
    // A name that was never sent gives an empty list, not a failed read.
    EXPECT_TRUE(engine::readStoredEvents(file, std::string("LoseDie"), error)->empty());
}

TEST(AnalyticsService, TheSessionCheckRunsOnAWorkerAndItsContinuationOnTheMainThread) {
    const fs::path dir = freshDir("session");
    const fs::path file = dir / "analytics.db";
    auto service = engine::openSqliteAnalytics(file, info());
    const std::thread::id main = std::this_thread::get_id();
    int calls = 0;
    engine::DependencyStatus status = engine::DependencyStatus::Unavailable;
    // The continuation refers to the locals and to service itself, so all of them must outlive the
    // loop that polls for it.
    service->checkDependencies([&](engine::DependencyStatus s) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        ++calls;
        status = s;
        service->setCollectionEnabled(true);
    });
    // Nothing has polled yet, so the continuation cannot have run even if the worker has already
    // finished.
    EXPECT_FALSE(service->collectionEnabled()) << "nothing before the check is over";
    // The worker needs real time, so each round polls, ends a frame and sleeps 1 ms, and the wait
    // is limited to 2000 rounds.
    for (int i = 0; i < 2000 && calls == 0; ++i) {
        service->pollCompletions();
        service->commit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(status, engine::DependencyStatus::Repaired) << "a fresh file gets its table";
    EXPECT_TRUE(service->collectionEnabled());
    // The rounds of the wait above committed too, and their number varies, so the frame count is
    // later checked only as at least 120.
    for (int i = 0; i < 120; ++i) {
        service->commit();
    }
    service.reset(); // the last frame count and end are written as the game closes
    EXPECT_EQ(cell(file, "SELECT version FROM sessions"), "9.9.9");
    EXPECT_EQ(cell(file, "SELECT quality FROM sessions"), "3");
    EXPECT_GE(std::stoi(cell(file, "SELECT frames FROM sessions")), 120);
    EXPECT_EQ(cell(file, "PRAGMA user_version"), "1");

    // The same file a second time: its table is there now, so the check has nothing to repair.
    auto again = engine::openSqliteAnalytics(file, info());
    int second = 0;
    // status still holds Repaired from the first check, so it becomes Available only if this
    // continuation runs.
    again->checkDependencies([&](engine::DependencyStatus s) {
        ++second;
        status = s;
    });
    for (int i = 0; i < 2000 && second == 0; ++i) {
        again->pollCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(status, engine::DependencyStatus::Available);
}

TEST(AnalyticsService, AFileThatIsNotADatabaseIsMovedAsideAndEventsGoOn) {
    const fs::path dir = freshDir("damaged");
    const fs::path file = dir / "analytics.db";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // service opens the file.
    std::ofstream(file) << "these are not the events you are looking for, not at all, no......";
    auto service = engine::openSqliteAnalytics(file, info());
    EXPECT_EQ(service->customEvent("LoseDie", {{"CurrentLevel: ", 2}}),
              engine::AnalyticsResult::Ok);
    service->commit();
    EXPECT_EQ(cell(file, "SELECT count(*) FROM events"), "1");
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        // The comparison adds 1 for a file with the mark in its name and 0 for others.
        aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    }
    EXPECT_EQ(aside, 1) << "the damaged file is kept";
}

// A child writes a stored setting and five events every frame and reports each
// finished frame through a pipe; it is killed at once after frame 150. Every
// reported frame's events are in the file, and both files pass their checks.
TEST(AnalyticsService, AGameKilledWhileWritingEventsLosesAtMostItsCurrentFrame) {
    const fs::path dir = freshDir("kill");
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFd[0]);
        // Both files are opened after the fork, because an SQLite connection must not be carried
        // into a child process.
        auto prefs = engine::openSqlitePrefs(dir / "prefs.db");
        auto events = engine::openSqliteAnalytics(dir / "analytics.db", info());
        // The loop has no end of its own: the child leaves it by the kill or by a failed write to
        // the pipe.
        for (std::int32_t frame = 1;; ++frame) {
            prefs->setInt("Coin", frame);
            for (std::int32_t i = 0; i < 5; ++i) {
                events->customEvent("tick", {{"frame", frame}, {"i", i}});
            }
            // Both commits return before the frame number is sent, so a number in the pipe
            // promises that the frame's events are stored.
            prefs->commit();
            events->commit();
            if (::write(pipeFd[1], &frame, sizeof frame) != sizeof frame) {
                ::_exit(3);
            }
        }
    }
    ::close(pipeFd[1]);
    std::int32_t done = 0;
    // Each read blocks until the next report; the loop also ends if the pipe closes, and the later
    // check on done then fails.
    while (done < 150 && ::read(pipeFd[0], &done, sizeof done) == sizeof done) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::int32_t last = done;
    // Reads the reports still in the pipe after the kill, up to its end, which comes because the
    // parent closed its own write end. With done at 150 and 151 and 152 waiting, last becomes 152.
    while (::read(pipeFd[0], &last, sizeof last) == sizeof last) {
    }
    ::close(pipeFd[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(done, 150);

    EXPECT_EQ(cell(dir / "analytics.db", "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(cell(dir / "prefs.db", "PRAGMA integrity_check"), "ok");
    const int rows = std::stoi(cell(dir / "analytics.db", "SELECT count(*) FROM events"));
    EXPECT_GE(rows, 5 * last) << "a finished frame lost its events";
    // The kill can land after a commit but before its report, so one more frame may be stored: for
    // last = 152, from 760 to 765 rows.
    EXPECT_LE(rows, 5 * (last + 1));
    EXPECT_EQ(rows % 5, 0) << "a frame's events are kept whole or not at all";
}

} // namespace
