#pragma once
// Replays: every attempt at a level is recorded, kept in the data folder under
// replays/, and can be played back frame for frame.
//
// An attempt is recorded from the load of its level scene: the recording holds the
// state the frames start from (the stored settings, the clocks, the random source,
// the screen) and, for every frame, its duration and the input events it processed
// (see engine/replay.hpp for the file format). Playback loads the same scene on a
// copy of those values in memory and feeds the same frames, so it reaches the same
// end; it never writes the stored settings, analytics or replays.
//
// The attempt of a level ends when its win or lose menu opens (a continue after a
// loss goes on recording and the next end replaces the file), or when its scene is
// left or the game closes first ("left").

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
struct InputEvent;
struct ReplayData;
} // namespace engine

namespace game {

enum class AttemptResult { Won, Lost, Left };
// "won", "lost", "left".
const char* attemptResultName(AttemptResult result);

// What the recording says about its attempt (its notes, written at the attempt's end).
struct ReplayInfo {
    std::filesystem::path file;
    int level = 0;
    AttemptResult result = AttemptResult::Left;
    // Game time from the skill shop's close to the door (or the end), in seconds.
    double seconds = 0.0;
    int timeLeft = 0; // the countdown's seconds at the end
    int keys = 0;
    int keysNeeded = 0;
    int coins = 0; // coins picked up in the attempt
    int continues = 0;
    std::int64_t recordedAt = 0; // the attempt's end, seconds since 1970 (UTC)
    std::string date;            // the same as local time, "2026-12-25 13:08"
    std::string version;         // the game version that recorded it
    std::uint64_t frames = 0;
    bool best = false; // the kept best attempt of its level
};

// The files in <data>/replays: the last ten attempts (attempt-000001.mzreplay, ...,
// numbered in order) and, per level, the attempt won with the most time left
// (best-level-07.mzreplay). Writes happen on a worker thread; reads see every write asked for
// so far (they wait for the writer).
class ReplayLibrary {
public:
    static constexpr int kLastKept = 10;

    explicit ReplayLibrary(std::filesystem::path folder);
    ~ReplayLibrary(); // waits for pending writes
    ReplayLibrary(const ReplayLibrary&) = delete;
    ReplayLibrary& operator=(const ReplayLibrary&) = delete;

    // The library of the data folder (<data>/replays), made on first use; or the one
    // set with setShared (tests; nullptr goes back to the data folder's).
    static ReplayLibrary& shared();
    static void setShared(ReplayLibrary* library);

    const std::filesystem::path& folder() const { return folder_; }

    // Every stored replay that reads cleanly: the last attempts newest first, then the
    // bests by level. Files that do not read are left out (and left alone); with
    // `refused`, each one's "<file>: <reason>" goes there.
    std::vector<ReplayInfo> list(std::vector<std::string>* refused = nullptr);
    // The best attempt kept for `level`, if any.
    std::optional<ReplayInfo> best(int level);
    // The newest of the last attempts, if any.
    std::optional<ReplayInfo> newest();

    // Keeps a finished attempt: it becomes the newest of the last ten (the oldest
    // beyond ten goes) and, when won with more time left than the level's kept best
    // (or when there is none), the level's best. Returns at once; the file is
    // written on a worker thread. `replaceNewest` overwrites the newest instead of
    // adding one (an attempt that went on after a continue).
    void keep(std::shared_ptr<const engine::ReplayData> replay, bool replaceNewest = false);
    // Writes a copy to `file` too, on the same worker thread (--record).
    void writeCopy(std::shared_ptr<const engine::ReplayData> replay, std::filesystem::path file);
    // Blocks until every write asked for so far is done.
    void waitForWrites();

private:
    struct Writer;
    std::filesystem::path folder_;
    std::unique_ptr<Writer> writer_;
};

// How an attempt ended, measured the way the player bot measures it.
struct AttemptOutcome {
    int level = 0;
    AttemptResult result = AttemptResult::Left;
    std::string why;      // what ended a lost attempt ("time out", "lose menu, hit by ...")
    double seconds = 0.0; // game time from the skill shop's close to the door (or the end)
    int keys = 0;
    int keysNeeded = 0;
    int coins = 0;
    int timeLeft = 0;
    int continues = 0;
    // "level 7: won in 83.4 s, keys 3/3, coins 40, time left 36 s"
    std::string line() const;
};

// The name of the object nearest to `at`, "something" when none is left: what
// hurt the character, as the bot and a replay both report a hit.
std::string nearestName(const std::vector<engine::Ref<engine::GameObject>>& objects, glm::vec3 at);

// A digest of where the level on show left the character and every object of the
// level (pickups, keys, obstacles: name, tag, shown or not, position), to tell two
// ends apart that the result line does not.
std::string levelStateDigest();

// Reads a replay file's notes (the whole file is checked). nullopt with `error`
// ("<file>: <reason>") when the file is refused.
std::optional<ReplayInfo> readReplayInfo(const std::filesystem::path& file, std::string& error);

// Playback inside the running engine. Starting loads the attempt's level scene on a
// copy of its stored values in memory (the player's own store, analytics and the
// recording of attempts are set aside meanwhile); every engine frame then plays the
// next recorded frame with its recorded duration and input. Live input does not reach
// the game while a replay plays: it goes to liveInput (the playback controls).
// At the end (or stop()) the store, analytics and recording come back; the world is
// left as the replay left it (at the end: the attempt's win or lose menu, exactly as
// after the attempt itself).
class ReplayPlayer {
public:
    // The one player of the running engine (made on first use).
    static ReplayPlayer& shared();

    // Starts a file; false with `error` ("<file>: <reason>") when it is refused, and
    // then nothing changes.
    bool start(const std::filesystem::path& file, std::string& error);
    // Starts the attempt just made (the last recorded in this run, from memory).
    bool startLastAttempt(std::string& error);
    // Starts a recording already read.
    bool start(std::shared_ptr<const engine::ReplayData> replay, std::string& error);

    bool playing() const;
    // A paused replay runs no game frames (the window still draws the last one).
    bool paused() const;
    void setPaused(bool paused);
    // Playback speed for a window: recorded frame durations are paced over
    // duration / speed of wall time (the game still sees the recorded durations).
    void setSpeed(double speed);
    double speed() const;
    // Ends playback now (the world stays where the replay got to; load a scene next).
    void stop();
    // Plays every remaining frame within the next engine frame, as fast as it goes
    // (the window may still draw each).
    void skipToEnd();
    // Plays the frames before `frame` within the next engine frame (the frames before
    // attemptStartFrame(), say); nothing when played already.
    void skipTo(std::uint64_t frame);
    // Live input (the window's events) while a replay plays, for the playback controls.
    void setLiveInput(std::function<void(const engine::InputEvent&)> live);

    // Progress: frame i (0-based, frames played so far) of frameCount().
    std::uint64_t framesPlayed() const;
    std::uint64_t frameCount() const;
    float progress() const; // 0 ... 1
    // Header of the replay playing (or last played).
    const ReplayInfo& info() const;
    // The frame at which the attempt itself begins (its skill shop opened): a recording
    // runs from its level scene's load, which may have seen earlier attempts.
    std::uint64_t attemptStartFrame() const;
    // Set when a started replay could not go on (its scene did not load).
    const std::string& error() const;
    // True once the last frame has played (stays true until the next start).
    bool finished() const;
    // Called once when the last frame has played, after the world is handed back.
    void setOnFinished(std::function<void()> onFinished);

    // The result line of the end the replay reached, as the bot prints it
    // ("level 7: won in 83.4 s, keys 3/3, coins 40, time left 36 s").
    std::string resultLine() const;
    const AttemptOutcome& outcome() const;
    // levelStateDigest() at the replay's end.
    const std::string& endDigest() const;
    // Empty when the finished replay reached the end its recording noted (the same
    // result line and the same level state); otherwise how it differs.
    std::string divergence() const;

    struct Impl;

private:
    ReplayPlayer();
    std::unique_ptr<Impl> impl_;
};

// The recording of attempts in the running engine. On by default in the game; the
// bot and tests use it too. Off while a replay plays.
class AttemptRecorder {
public:
    static AttemptRecorder& shared();

    // Starts watching `eng` (scene loads, frames, attempt ends).
    void attach(engine::Engine& eng);
    void detach();
    // Recording on or off (a replay turns it off while it plays).
    void setEnabled(bool on);
    bool enabled() const;
    // Attempts are kept in this library (nullptr: none, only lastAttempt(); default: the
    // shared one, or none for an engine that keeps its stored values in memory).
    void setLibrary(ReplayLibrary* library);
    // The next finished attempt is also written to this file (--record).
    void alsoWriteTo(std::filesystem::path file);

    // The last finished attempt of this run (nullptr before the first).
    std::shared_ptr<const engine::ReplayData> lastAttempt() const;

    struct Impl;

private:
    AttemptRecorder();
    std::unique_ptr<Impl> impl_;
};

} // namespace game
