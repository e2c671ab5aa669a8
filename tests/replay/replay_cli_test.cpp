// Recorded attempts play back headless to the very end the attempt reached: the
// bot's result line, and the level's objects where the attempt left them (the replay
// checks the digest its recording noted and fails when it differs).

#include "engine/replay.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class ReplayCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() /
              ("mazewing-replay-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    testsupport::Outcome run(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args, dir / "err");
    }
    // The bot plays `level` and records it to `file`; its result line.
    std::string record(int level, const fs::path& file, const std::string& extra = "") {
        const testsupport::Outcome bot =
            run("--headless --seed 11 --autoplay --level " + std::to_string(level) + " --record " +
                file.string() + " " + extra);
        EXPECT_EQ(bot.code, 0) << bot.all;
        return bot.out;
    }
    // Plays `file` back headless: the replay must reach the recorded end.
    void expectSameEnd(const fs::path& file, const std::string& botLine) {
        const testsupport::Outcome replay = run("--headless --replay " + file.string());
        EXPECT_EQ(replay.code, 0) << replay.all;
        EXPECT_EQ(replay.out, botLine);
        // The recording noted the same end, with a digest of the level's objects.
        std::string error;
        const auto data = engine::readReplayFile(file, error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->note("line") + "\n", botLine);
        EXPECT_EQ(data->note("digest").size(), 32u);
    }

    fs::path dir;
};

// One level of each level scene, short and long, with and without keys.
class ReplayEachScene : public ReplayCli, public ::testing::WithParamInterface<int> {};

TEST_P(ReplayEachScene, BotAttemptReplaysHeadlessToTheSameEnd) {
    const fs::path file = dir / "attempt.mzreplay";
    const std::string line = record(GetParam(), file);
    ASSERT_NE(line.find(": won in "), std::string::npos) << line;
    expectSameEnd(file, line);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReplayEachScene, ::testing::Values(1, 8, 14, 24),
                         [](const auto& p) { return "Level" + std::to_string(p.param); });

// Every level (slow: the replay_all_levels target runs it, see README).
TEST_F(ReplayCli, DISABLED_EveryLevelReplaysHeadlessToTheSameEnd) {
    for (int level = 1; level <= 27; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const fs::path file = dir / ("level-" + std::to_string(level) + ".mzreplay");
        expectSameEnd(file, record(level, file));
    }
}

TEST_F(ReplayCli, AttemptAtAnUnevenFrameRateReplaysToTheSameEnd) {
    const fs::path file = dir / "uneven.mzreplay";
    const std::string line = record(3, file, "--dt 0.011,0.029,0.017,0.041,0.008");
    expectSameEnd(file, line);
    std::string error;
    const auto data = engine::readReplayFile(file, error);
    ASSERT_TRUE(data) << error;
    // The frames took turns at five durations, from 8 ms to 41 ms.
    std::set<std::int64_t> durations;
    for (const engine::ReplayFrame& f : data->frames) {
        durations.insert(f.ns);
    }
    ASSERT_EQ(durations.size(), 5u);
    EXPECT_NEAR(static_cast<double>(*durations.begin()), 8e6, 10.0);
    EXPECT_NEAR(static_cast<double>(*durations.rbegin()), 41e6, 10.0);
}

// From the home screen the level's scene loads in the background and starts inside a
// frame; the recording starts there too.
TEST_F(ReplayCli, AttemptReachedThroughTheHomeScreenReplaysToTheSameEnd) {
    const fs::path file = dir / "home.mzreplay";
    const std::string line = record(1, file, "--scene 1 --skip-ads");
    std::string error;
    const auto data = engine::readReplayFile(file, error);
    ASSERT_TRUE(data) << error;
    EXPECT_TRUE(data->start.activatedInFrame);
    expectSameEnd(file, line);
}

// A lost attempt played through an input script (the skill shop closed, then nothing
// until the countdown runs out) is kept in replays/ and replays to the same loss.
TEST_F(ReplayCli, ScriptedLostAttemptIsKeptAndReplaysToTheSameLoss) {
    std::ofstream(dir / "script.txt") << "at 8 tap InGameSkillMenu/Shop/CloseButton\n";
    const testsupport::Outcome played = run("--headless --scene 3 --dt 0.1 --frames 1100 --seed 2 "
                                            "--input " +
                                            (dir / "script.txt").string());
    ASSERT_EQ(played.code, 0) << played.all;
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir / "replays")) {
        kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u); // lost: no best
    const testsupport::Outcome replay = run("--headless --replay " + kept[0].string());
    EXPECT_EQ(replay.code, 0) << replay.all;
    EXPECT_EQ(replay.out,
              "level 1: lost (time out) after 90.3 s, keys 0/0, coins 0, time left 0 s\n");

    const testsupport::Outcome list = run("replays list");
    EXPECT_EQ(list.code, 0) << list.all;
    EXPECT_NE(list.out.find("last    1      "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("lost    0 s        " + kept[0].filename().string()), std::string::npos)
        << list.out;
}

// Played on after a loss (the rewarded advert watched), the attempt stays one: its
// file is rewritten at the next end, and replays through the continue.
TEST_F(ReplayCli, AttemptContinuedAfterALossKeepsOneFileAndReplaysThroughTheContinue) {
    std::ofstream(dir / "script.txt") << "at 8 tap InGameSkillMenu/Shop/CloseButton\n"
                                         "at 100 tap LoseMenu/WatchAdButton\n";
    const testsupport::Outcome played = run("--headless --scene 3 --dt 0.1 --frames 1600 --seed 2 "
                                            "--input " +
                                            (dir / "script.txt").string());
    ASSERT_EQ(played.code, 0) << played.all;
    const fs::path kept = dir / "replays" / "attempt-000001.mzreplay";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(dir / "replays" / "attempt-000002.mzreplay"));
    const testsupport::Outcome replay = run("--headless --replay " + kept.string());
    EXPECT_EQ(replay.code, 0) << replay.all;
    EXPECT_EQ(replay.out, "level 1: lost (time out) after 122.3 s, keys 0/0, coins 0, time left "
                          "0 s, continued 1x\n");
}

// Left for the menu through the pause menu: the attempt ends as the home scene comes
// in (loaded in the background), and the replay ends there too.
TEST_F(ReplayCli, AttemptLeftForTheMenuIsKeptAndReplaysToTheSameEnd) {
    std::ofstream(dir / "script.txt") << "at 8 tap InGameSkillMenu/Shop/CloseButton\n"
                                         "at 12 tap InGameCanvas/PauseButton\n"
                                         "at 13 tap PauseMenu/MenuButton\n"
                                         "at 14 tap AreUSureMenu/Dialog/YesButton\n";
    const testsupport::Outcome played = run("--headless --scene 3 --dt 0.05 --frames 400 --seed 2 "
                                            "--input " +
                                            (dir / "script.txt").string());
    ASSERT_EQ(played.code, 0) << played.all;
    const fs::path kept = dir / "replays" / "attempt-000001.mzreplay";
    std::string error;
    const auto data = engine::readReplayFile(kept, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->note("result"), "left");
    const testsupport::Outcome replay = run("--headless --replay " + kept.string());
    EXPECT_EQ(replay.code, 0) << replay.all;
    EXPECT_EQ(replay.out, data->note("line") + "\n");
    EXPECT_EQ(replay.out.rfind("level 1: left after ", 0), 0u) << replay.out;
}

// The game closed in the middle of an attempt: the attempt is kept as left.
TEST_F(ReplayCli, AttemptCutShortByClosingTheGameIsKeptAsLeft) {
    std::ofstream(dir / "script.txt") << "at 8 tap InGameSkillMenu/Shop/CloseButton\n";
    const testsupport::Outcome played = run("--headless --scene 3 --dt 0.1 --frames 150 --seed 2 "
                                            "--input " +
                                            (dir / "script.txt").string());
    ASSERT_EQ(played.code, 0) << played.all;
    const fs::path kept = dir / "replays" / "attempt-000001.mzreplay";
    const testsupport::Outcome replay = run("--headless --replay " + kept.string());
    EXPECT_EQ(replay.code, 0) << replay.all;
    EXPECT_EQ(replay.out, "level 1: left after 6.9 s, keys 0/0, coins 0, time left 84 s\n");
}

TEST_F(ReplayCli, ReplaysListShowsTheLastAttemptsAndEachLevelsBest) {
    record(1, dir / "one.mzreplay");
    record(2, dir / "two.mzreplay");
    const testsupport::Outcome list = run("replays list");
    ASSERT_EQ(list.code, 0) << list.all;
    // Newest first, then the bests by level.
    const auto last2 = list.out.find("last    2 ");
    const auto last1 = list.out.find("last    1 ");
    const auto best1 = list.out.find("best    1 ");
    const auto best2 = list.out.find("best    2 ");
    ASSERT_NE(last2, std::string::npos) << list.out;
    EXPECT_LT(last2, last1);
    EXPECT_LT(last1, best1);
    EXPECT_LT(best1, best2);
    EXPECT_NE(list.out.find("best-level-02.mzreplay"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("won     56 s"), std::string::npos) << list.out;

    // A spoilt file is left out, named with the reason, and left alone.
    std::vector<std::uint8_t> bytes = readBytes(dir / "replays" / "best-level-01.mzreplay");
    bytes[bytes.size() / 2] ^= 0x40;
    writeBytes(dir / "replays" / "best-level-01.mzreplay", bytes);
    const testsupport::Outcome spoilt = run("replays list");
    EXPECT_EQ(spoilt.code, 0);
    EXPECT_EQ(spoilt.out.find("best    1 "), std::string::npos) << spoilt.out;
    EXPECT_NE(spoilt.out.find("best    2 "), std::string::npos) << spoilt.out;
    EXPECT_NE(spoilt.all.find(
                  "mazewing: replays: " + (dir / "replays" / "best-level-01.mzreplay").string() +
                  ": its checksum does not match (corrupt) (left out)"),
              std::string::npos)
        << spoilt.all;
    EXPECT_EQ(readBytes(dir / "replays" / "best-level-01.mzreplay"), bytes);

    fs::remove_all(dir / "replays");
    const testsupport::Outcome none = run("replays list");
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "no replays in " + (dir / "replays").string() + "\n");
}

// What a player's data folder holds, to tell whether anything was written.
std::string folderState(const fs::path& dir) {
    std::string state;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // (The run's log is no stored value.)
        if (e.is_regular_file() && e.path().filename() != "err" &&
            e.path().filename().string().rfind("mazewing.log", 0) != 0) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        const auto bytes = readBytes(f);
        state += f.string() + " " + std::to_string(bytes.size()) + " " +
                 std::to_string(fs::last_write_time(f).time_since_epoch().count()) + "\n";
    }
    return state;
}

TEST_F(ReplayCli, PlaybackWritesNoStoredSettingsAnalyticsOrReplays) {
    const fs::path file = dir / "attempt.mzreplay";
    const std::string line = record(2, file);
    const std::string prefsBefore = run("prefs list --all").out;
    const std::string eventsBefore = run("analytics list").out;
    const std::string filesBefore = folderState(dir);
    ASSERT_NE(prefsBefore.find("Coin"), std::string::npos) << prefsBefore;

    // The attempt picks up coins and wins: played on the stored values, it would add
    // to them, unlock a level and send events.
    const testsupport::Outcome replay = run("--headless --replay " + file.string());
    ASSERT_EQ(replay.code, 0) << replay.all;
    EXPECT_EQ(replay.out, line);
    EXPECT_EQ(folderState(dir), filesBefore); // not even opened

    EXPECT_EQ(run("prefs list --all").out, prefsBefore);
    EXPECT_EQ(run("analytics list").out, eventsBefore);
}

struct Refusal {
    const char* name;
    // Spoils a good recording's bytes.
    std::vector<std::uint8_t> (*spoil)(std::vector<std::uint8_t>);
    const char* reason;
};

std::vector<std::uint8_t> reencoded(const std::vector<std::uint8_t>& bytes,
                                    void (*change)(engine::ReplayData&)) {
    std::string reason;
    auto data = engine::decodeReplay(bytes, reason);
    if (!data) {
        return {};
    }
    change(*data);
    return engine::encodeReplay(*data);
}

const Refusal kRefusals[] = {
    {"Truncated",
     [](std::vector<std::uint8_t> b) {
         b.resize(b.size() / 2);
         return b;
     },
     "the file ends early (truncated)"},
    {"LastByteMissing",
     [](std::vector<std::uint8_t> b) {
         b.pop_back();
         return b;
     },
     "the file ends early (truncated)"},
    {"BitFlipped",
     [](std::vector<std::uint8_t> b) {
         b[b.size() / 2] ^= 0x10;
         return b;
     },
     "its checksum does not match (corrupt)"},
    {"Empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; },
     "the file ends early (truncated)"},
    {"NotAReplay",
     [](std::vector<std::uint8_t>) {
         const std::string text = "level 1: won in 6.1 s\n";
         return std::vector<std::uint8_t>(text.begin(), text.end());
     },
     "not a Mazewing replay"},
    {"OtherFormat",
     [](std::vector<std::uint8_t> b) {
         b[8] = 2;
         return b;
     },
     "replay format 2, this game reads format 1"},
    {"OtherGameVersion",
     [](std::vector<std::uint8_t> b) {
         return reencoded(b, [](engine::ReplayData& d) { d.version = "0.0.1"; });
     },
     "recorded by game version 0.0.1, this is version "},
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ReplayRefusal : public ReplayCli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ReplayRefusal, IsRefusedNamingTheFileAndWhyAndPlaysNothing) {
    const fs::path good = dir / "good.mzreplay";
    record(1, good);
    const fs::path bad = dir / "bad.mzreplay";
    const auto spoilt = GetParam().spoil(readBytes(good));
    writeBytes(bad, spoilt);
    const std::string prefsBefore = run("prefs list --all").out;
    const std::string filesBefore = folderState(dir);

    const testsupport::Outcome r = run("--headless --replay " + bad.string());
    EXPECT_EQ(r.code, 1) << r.all;
    EXPECT_EQ(r.out, ""); // no result line: nothing played
    EXPECT_NE(r.all.find("mazewing: --replay: " + bad.string() + ": " + GetParam().reason),
              std::string::npos)
        << r.all;
    // Nothing lost or changed: the file, the stored values, the replays.
    EXPECT_EQ(readBytes(bad), spoilt);
    EXPECT_EQ(folderState(dir), filesBefore);
    EXPECT_EQ(run("prefs list --all").out, prefsBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, ReplayRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReplayCli, MissingFileIsRefused) {
    const testsupport::Outcome r = run("--headless --replay " + (dir / "none.mzreplay").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.all.find((dir / "none.mzreplay").string() + ": cannot be read"), std::string::npos)
        << r.all;
}

// A recording whose noted end the replay does not reach says so and fails.
TEST_F(ReplayCli, ReplayThatEndsElsewhereThanItsRecordingFails) {
    const fs::path file = dir / "attempt.mzreplay";
    record(1, file);
    writeBytes(file, reencoded(readBytes(file), [](engine::ReplayData& d) {
                   d.notes["digest"] = std::string(32, '0');
               }));
    const testsupport::Outcome r = run("--headless --replay " + file.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.all.find("the replay did not reach the recorded end"), std::string::npos) << r.all;
}

TEST_F(ReplayCli, ReplayFlagsCheckEachOther) {
    EXPECT_EQ(run("--headless --speed 2").code, 2);
    EXPECT_EQ(run("--headless --record x.mzreplay").code, 2);
    EXPECT_EQ(run("--headless --autoplay --replay x.mzreplay").code, 2);
    const testsupport::Outcome slow = run("--replay x.mzreplay --speed 0");
    EXPECT_EQ(slow.code, 2);
    EXPECT_NE(slow.all.find("--speed needs a speed from 0.1 to 16, got '0'"), std::string::npos)
        << slow.all;
}

} // namespace
