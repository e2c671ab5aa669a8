// Replays inside a running game: the attempt just made plays back in the same engine
// and hands the world back at its menu; the library keeps the last ten attempts and
// each level's best; the file format refuses every cut.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/replay.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/replay.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test passes its own name, and the process id keeps runs at the same time apart. A leftover
// folder from an earlier run with the same id is removed, which is no error when there is none.
// The folder is not created here, so the library starts from a path that does not exist yet.
fs::path freshFolder(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("mazewing-replay-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    return dir;
}

// Polled between frames, so each pointer is checked before it is followed. False means either that
// the menu is hidden or that there is no hub or menu at all.
bool loseMenuShown() {
    game::Objects* hub = game::Objects::instance.get();
    return hub && hub->LoseMenu && hub->LoseMenu->activeInHierarchy();
}

// One engine goes through four stages that build on each other: a level is lost by time, that
// attempt is played back, the game goes on from the menu it was left at, and the longer attempt is
// played back too. The order matters, because the continue works only if the first playback really
// gave the world back.
TEST(ReplayInGame, AttemptJustMadePlaysBackAndLeavesTheGameAtItsMenu) {
    const fs::path folder = freshFolder("in-game");
    engine::Engine eng(testsupport::headlessOptions(0.1, 4));
    game::startUp();
    std::string error;
    ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
    game::ReplayLibrary library(folder);
    game::AttemptRecorder& recorder = game::AttemptRecorder::shared();
    recorder.setLibrary(&library);
    recorder.attach(eng);

    // The skill shop closed, then nothing until the countdown runs out.
    auto script = engine::parseInputScript("at 8 tap InGameSkillMenu/Shop/CloseButton\n", "lose");
    ASSERT_TRUE(script.script) << script.error;
    eng.input().installScript(*script.script);
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, 1);
    ASSERT_TRUE(eng.scenes().loadScene(3));
    const auto frame = [&eng] { eng.frame(); };
    // framesUntil gives the limit back when the condition never held, so a result below 1200 means
    // the menu did open.
    ASSERT_LT(testsupport::framesUntil(frame, loseMenuShown, 1200), 1200);
    eng.frame(); // the attempt ends a frame after its menu opens
    const auto attempt = recorder.lastAttempt();
    ASSERT_NE(attempt, nullptr);
    EXPECT_EQ(attempt->note("result"), "lost");
    // The store's address and its contents are both noted: the address shows during playback that
    // another store is in use, and both are compared again once the playback is over.
    const engine::PrefsStore* own = &eng.prefs();
    const auto storedBefore = eng.prefs().list();

    game::ReplayPlayer& player = game::ReplayPlayer::shared();
    ASSERT_TRUE(player.startLastAttempt(error)) << error;
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(player.frameCount(), attempt->frames.size());
    for (int i = 0; i < 100; ++i) {
        eng.frame();
    }
    EXPECT_NE(&eng.prefs(), own); // playing on a copy
    const std::uint64_t played = player.framesPlayed();
    // The count may lag a little behind the 100 engine frames just run, so more than 90 is asked
    // for, not exactly 100.
    EXPECT_GT(played, 90u);
    EXPECT_GT(player.progress(), 0.0f);
    EXPECT_LT(player.progress(), 1.0f);
    // Paused, no game frame runs.
    player.setPaused(true);
    // The engine's own frames still run while paused, but neither the replay's count nor the game
    // clock may move. The clock is compared exactly, since even a tiny step would be a game frame.
    const double gameTime = eng.world().time().time;
    eng.frame();
    eng.frame();
    EXPECT_EQ(player.framesPlayed(), played);
    EXPECT_EQ(eng.world().time().time, gameTime);
    player.setPaused(false);

    bool told = false;
    player.setOnFinished([&told] { told = true; });
    ASSERT_LT(testsupport::framesUntil(
                  frame, [&player] { return !player.playing(); }, 2000),
              2000);
    // The player is shared and outlives this test, while the callback holds a reference to a
    // local. Clearing it also keeps the second playback below from calling it.
    player.setOnFinished(nullptr);
    EXPECT_TRUE(told);
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(player.divergence(), "");
    EXPECT_EQ(player.resultLine(), attempt->note("line"));
    EXPECT_TRUE(loseMenuShown()); // back at the menu the attempt ended on
    EXPECT_EQ(&eng.prefs(), own);
    const auto storedAfter = eng.prefs().list();
    // Stops the test on a different size, as the loop indexes both lists by the same position.
    ASSERT_EQ(storedAfter.size(), storedBefore.size());
    for (std::size_t i = 0; i < storedAfter.size(); ++i) {
        EXPECT_EQ(storedAfter[i].key, storedBefore[i].key);
        EXPECT_EQ(storedAfter[i].value, storedBefore[i].value) << storedAfter[i].key;
    }
    // Only the attempt itself was kept, not its replay.
    library.waitForWrites();
    // A loss makes no best entry, so the one entry is the attempt itself. A playback kept as an
    // attempt would make it two.
    ASSERT_EQ(library.list().size(), 1u);
    EXPECT_EQ(library.list()[0].result, game::AttemptResult::Lost);

    // The recording goes on where the attempt left it: played on after the rewarded
    // advert, the continued attempt is recorded whole and replays to its new end.
    auto more = engine::parseInputScript(
        "at " + std::to_string(eng.world().time().realtimeSinceStartup + 1.0) +
            " tap LoseMenu/WatchAdButton\n",
        "continue");
    // Script times count from the engine's start, not from when the script is installed, so the
    // tap is set one second after the present real time.
    ASSERT_TRUE(more.script) << more.error;
    eng.input().installScript(*more.script);
    ASSERT_LT(testsupport::framesUntil(
                  frame, [] { return !loseMenuShown(); }, 400),
              400);
    // The wait before this one is needed: the menu is still open when the script is installed, and
    // waiting only for it to be shown would succeed at once on the old loss.
    ASSERT_LT(testsupport::framesUntil(frame, loseMenuShown, 1200), 1200);
    eng.frame();
    const auto continued = recorder.lastAttempt();
    ASSERT_NE(continued, attempt);
    EXPECT_EQ(continued->note("continues"), "1");
    EXPECT_GT(continued->frames.size(), attempt->frames.size());
    ASSERT_TRUE(player.startLastAttempt(error)) << error;
    eng.frame();
    // The frames before a frame asked for play at once.
    player.skipTo(continued->frames.size() - 10);
    eng.frame();
    // A single engine frame plays the whole skipped stretch and stops exactly at the target: of
    // 1300 recorded frames, 1290 would be played. The ten left over run at the normal pace, well
    // within the limit of 100 below.
    EXPECT_EQ(player.framesPlayed(), continued->frames.size() - 10);
    ASSERT_LT(testsupport::framesUntil(
                  frame, [&player] { return !player.playing(); }, 100),
              100);
    EXPECT_EQ(player.divergence(), "");
    EXPECT_EQ(player.resultLine(), continued->note("line"));
    library.waitForWrites();
    EXPECT_EQ(library.list().size(), 1u); // the same attempt, its file rewritten

    // The recorder is shared too, while the engine and the library are locals of this test, so it
    // must let go of both before they are destroyed.
    recorder.detach();
    recorder.setLibrary(nullptr);
    fs::remove_all(folder);
}

// Makes a small recording without running a game. Notes hold text, so the numbers are turned into
// strings; the library gives them back as the level, result and time left of its entries, and
// ranks wins by the time left. The two frames last 16 ms and 17 ms, so a round trip can tell them
// apart.
engine::ReplayData attemptOf(int level, const char* result, int timeLeft) {
    engine::ReplayData r;
    r.version = engine::gameVersion();
    r.notes["level"] = std::to_string(level);
    r.notes["result"] = result;
    r.notes["timeLeft"] = std::to_string(timeLeft);
    r.start.buildIndex = 3;
    r.start.random = "1 2";
    r.frames.resize(2);
    r.frames[0].ns = 16'000'000;
    r.frames[1].ns = 17'000'000;
    return r;
}

TEST(ReplayLibraryKeeps, TheLastTenAttemptsAndEachLevelsBestWin) {
    const fs::path folder = freshFolder("library");
    game::ReplayLibrary library(folder);
    struct Kept {
        int level;
        const char* result;
        int timeLeft;
    };
    // Level 3's best is its 40 s win: neither the later 20 s win nor a loss replaces it.
    const Kept attempts[] = {{3, "won", 30}, {3, "lost", 90}, {3, "won", 40}, {4, "won", 10},
                             {3, "won", 20}, {5, "left", 50}, {4, "lost", 0}, {1, "won", 5},
                             {1, "won", 6},  {2, "lost", 0},  {2, "lost", 0}, {2, "won", 1}};
    for (const Kept& k : attempts) {
        library.keep(
            std::make_shared<engine::ReplayData>(attemptOf(k.level, k.result, k.timeLeft)));
    }
    const std::vector<game::ReplayInfo> all = library.list();
    // Twelve attempts were kept, so the first two have dropped out of the last ten. Levels 1 to 4
    // each have a win and so a best, which makes 14 entries.
    ASSERT_EQ(all.size(), 10u + 4u);
    // The newest first: the last ten in reverse order.
    for (std::size_t i = 0; i < 10; ++i) {
        // Entry 0 is attempts[11], the level 2 win, and entry 9 is attempts[2], level 3's 40 s
        // win.
        const Kept& k = attempts[11 - i];
        EXPECT_FALSE(all[i].best);
        EXPECT_EQ(all[i].level, k.level) << i;
        EXPECT_EQ(all[i].timeLeft, k.timeLeft) << i;
    }
    const std::pair<int, int> bests[] = {{1, 6}, {2, 1}, {3, 40}, {4, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(all[10 + i].best);
        EXPECT_EQ(all[10 + i].level, bests[i].first);
        EXPECT_EQ(all[10 + i].timeLeft, bests[i].second);
        EXPECT_EQ(all[10 + i].result, game::AttemptResult::Won);
    }
    EXPECT_FALSE(library.best(5)); // left, never won
    ASSERT_TRUE(library.newest());
    EXPECT_EQ(library.newest()->level, 2);

    // An attempt that went on after a continue replaces its own file.
    library.keep(std::make_shared<engine::ReplayData>(attemptOf(2, "won", 7)), true);
    // Still ten attempts and four bests. The 7 s left also beat the 1 s of level 2's earlier win,
    // so its best changes along with the newest entry.
    EXPECT_EQ(library.list().size(), 14u);
    EXPECT_EQ(library.newest()->timeLeft, 7);
    EXPECT_EQ(library.best(2)->timeLeft, 7);

    // A best that does not read is set aside by the next win, not overwritten.
    std::ofstream(folder / "best-level-01.mzreplay", std::ios::app) << "x";
    // One byte added at the end is enough for the file to be refused, and best() then gives
    // nothing.
    EXPECT_FALSE(library.best(1));
    library.keep(std::make_shared<engine::ReplayData>(attemptOf(1, "won", 2)));
    library.waitForWrites();
    // 2 s is less than the 6 s of the earlier best, yet it becomes the best, since the unreadable
    // file no longer counts as one to beat.
    EXPECT_EQ(library.best(1)->timeLeft, 2);
    EXPECT_TRUE(fs::exists(folder / "best-level-01.mzreplay.unreadable"));
    fs::remove_all(folder);
}

TEST(ReplayFormat, RoundTripsEveryFieldAndRefusesEveryCut) {
    engine::ReplayData r = attemptOf(7, "won", 36);
    r.start.activatedInFrame = true;
    r.start.time.timeNs = 123'456'789;
    r.start.time.realNs = 223'456'789;
    r.start.time.frameCount = 77;
    r.start.time.timeScale = 0.0f;
    // One stored value of each kind: whole number, fraction and text.
    r.start.prefs = {{"Coin", engine::PrefKind::Int, std::int32_t{40}},
                     {"Music", engine::PrefKind::Float, 0.5f},
                     {"spinRewardTime", engine::PrefKind::String, std::string("-8585")}};
    r.start.screen = {540, 960};
    engine::InputEvent down;
    down.kind = engine::InputEvent::Kind::TouchDown;
    down.finger = 9;
    down.position = {12.5f, 700.25f};
    engine::InputEvent key;
    key.kind = engine::InputEvent::Kind::KeyDown;
    key.key = engine::Key::C;
    r.frames[0].events = {down, key};
    // The second frame carries a turned screen and a focus change, while the first carries the
    // input events, so what belongs to one frame must not end up in the other.
    r.frames[1].screen = glm::ivec2(960, 540);
    r.frames[1].focusLost = true;

    const std::vector<std::uint8_t> bytes = engine::encodeReplay(r);
    std::string reason;
    const auto back = engine::decodeReplay(bytes, reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(back->version, r.version);
    EXPECT_EQ(back->notes, r.notes);
    EXPECT_TRUE(back->start.activatedInFrame);
    EXPECT_EQ(back->start.time.timeNs, 123'456'789);
    EXPECT_EQ(back->start.time.realNs, 223'456'789);
    // Only the nanoseconds were set above; the seconds follow from them, 123456789 ns being
    // 0.123456789 s.
    EXPECT_DOUBLE_EQ(back->start.time.time, 0.123456789);
    EXPECT_EQ(back->start.time.frameCount, 77u);
    EXPECT_EQ(back->start.time.timeScale, 0.0f);
    ASSERT_EQ(back->start.prefs.size(), 3u);
    EXPECT_EQ(back->start.prefs[1].value, r.start.prefs[1].value);
    EXPECT_EQ(back->start.prefs[2].value, r.start.prefs[2].value);
    EXPECT_EQ(back->start.screen, glm::ivec2(540, 960));
    ASSERT_EQ(back->frames.size(), 2u);
    ASSERT_EQ(back->frames[0].events.size(), 2u);
    EXPECT_EQ(back->frames[0].events[0].finger, 9);
    EXPECT_EQ(back->frames[0].events[0].position, down.position);
    EXPECT_EQ(back->frames[0].events[1].key, engine::Key::C);
    EXPECT_EQ(back->frames[1].screen, glm::ivec2(960, 540));
    EXPECT_EQ(back->frames[1].focusLost, true);
    EXPECT_EQ(back->frames[1].ns, 17'000'000);

    // Tries every shorter length, from the empty file to one byte short. The reason must be the
    // early end each time, so a cut file is never reported as corrupt or as something else.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_FALSE(engine::decodeReplay(cut, reason)) << n;
        EXPECT_EQ(reason, "the file ends early (truncated)") << n;
    }
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> flipped = bytes;
        flipped[i] ^= 0x01;
        // From byte 12 on, a single changed bit anywhere must be refused. Only the refusal is
        // checked here, not the reason given.
        EXPECT_FALSE(engine::decodeReplay(flipped, reason)) << i;
    }
}

} // namespace
