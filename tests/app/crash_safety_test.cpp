// The stored prefs survive the game being killed at any moment: the player bot
// plays while the test kills it with SIGKILL at random (seeded) moments. After every
// kill the file passes SQLite's integrity check, every level the bot reported as won
// is still unlocked and its coins still counted, and the next start says nothing.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Killed {
    std::string out; // what the bot printed before it died
    bool finished = false;
};

// Starts the bot and kills it `ms` milliseconds after it has reported `results`
// levels (so that the moments fall within play however fast the machine is), unless
// it finished before.
Killed playAndKill(const fs::path& data, int results, int ms, unsigned seed) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string dataArg = data.string();
    const std::string seedArg = std::to_string(seed);
    const char* argv[] = {MAZEWING_BINARY, "--autoplay", "--level",       "all",
                          "--headless",    "--dt",       "0.05",          "--seed",
                          seedArg.c_str(), "--data-dir", dataArg.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, MAZEWING_BINARY, &actions, nullptr,
                               const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Killed k;
    if (rc != 0) {
        ::close(pipeFds[0]);
        return k;
    }
    auto readSome = [&](int waitMs) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) {
            return false; // the bot finished
        }
        k.out.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    while (std::count(k.out.begin(), k.out.end(), '\n') < results && readSome(600000)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    k.finished = WIFEXITED(status);
    while (readSome(0)) {
    }
    ::close(pipeFds[0]);
    return k;
}

std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

TEST(CrashSafety, KilledAtRandomMomentsThePlayersProgressIsAllThere) {
    const fs::path data =
        fs::temp_directory_path() / ("mazewing-kill-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    const char* runsText = std::getenv("MAZEWING_KILL_RUNS"); // more, for a long soak
    const int runs = runsText ? std::atoi(runsText) : 12;
    std::mt19937 random(20261225u);
    std::uniform_int_distribution<int> results(0, 3);
    std::uniform_int_distribution<int> moment(0, 1500);

    const std::regex won(R"(^level (\d+): won in .*, coins (\d+),)");
    int highestWon = 0;
    int unlocked = 3; // what "Level" must read by what the bot reported
    long coinsReported = 0;
    int lost = 0;
    for (int run = 0; run < runs; ++run) {
        // Every third run is killed after its first report at the earliest.
        const int after = run % 3 == 1 ? std::max(1, results(random)) : results(random);
        const Killed k = playAndKill(data, after, moment(random), static_cast<unsigned>(run));
        std::istringstream lines(k.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, won)) {
                // The win menu unlocks the next level only when the level won is the
                // highest one open (levels 1 to 3 are open from the start).
                const int level = std::stoi(m[1]);
                if (level == unlocked) {
                    ++unlocked;
                }
                highestWon = std::max(highestWon, level);
                coinsReported += std::stol(m[2]);
            }
        }
        if (!fs::exists(data / "prefs.db")) {
            continue; // killed before the store was made
        }
        EXPECT_EQ(integrity(data / "prefs.db"), "ok") << "after run " << run;

        const fs::path err = data / "stderr.txt";
        const auto level =
            testsupport::runMazewing("--data-dir " + data.string() + " prefs get Level", err);
        EXPECT_EQ(level.all, level.out) << "the next start warned after run " << run;
        const auto coins =
            testsupport::runMazewing("--data-dir " + data.string() + " prefs get Coin", err);
        // Levels 1 to 3 are open from the start: "Level" is first stored when level 3
        // is won, and reads as 0 here until then.
        const int open = std::max(3, std::stoi(level.out));
        if (open < unlocked) {
            ++lost;
        }
        if (std::stol(coins.out) < coinsReported) {
            ++lost;
        }
        EXPECT_GE(open, unlocked) << "after run " << run;
        EXPECT_GE(std::stol(coins.out), coinsReported) << "after run " << run;
    }
    std::cout << runs << " kills, " << highestWon << " the highest level won, level " << unlocked
              << " unlocked, " << coinsReported << " coins reported, " << lost << " values lost\n";
    EXPECT_GT(highestWon, 0) << "the bot never got to report a win";
    fs::remove_all(data);
}

} // namespace
