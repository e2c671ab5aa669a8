#pragma once
// Recording frames and playing them back exactly.
//
// A recording starts at a scene's activation. It keeps what the frames after it
// start from (the build index, every clock of the world, the random source's
// state, every stored pref, the screen size and focus) and, for every frame, the
// real time it ran for and the input events its input phase processed (after the
// window's poll and any input script, so real windows, scripts and the bot are
// recorded the same way). Playback restores that state, activates the scene at the
// same point of a frame and runs each recorded frame with its duration and its
// events; live input goes to a side handler meanwhile. The engine is deterministic
// for a given start, so playback reaches the same end.
//
// The file format (little-endian, version 1):
//
//   magic      8 bytes  "MZREPLAY"
//   format     u32      1
//   length     u64      bytes of the body that follows
//   body       ...      (below)
//   checksum   32 bytes MD5 of magic, format, length and body, as hexadecimal text
//
//   body: str version                        the game version that recorded it
//         u32 n, n x (str key, str value)    the game's own notes (level, result ...)
//         start:
//           i32 buildIndex, u8 activatedInFrame (1: inside a frame's first phase)
//           the world clock: f32 fixedDeltaTime, timeScale, maximumDeltaTime,
//             smoothDeltaTime, deltaTime, unscaledDeltaTime; f64 unscaledTime;
//             u64 frameCount; i64 timeNs, realNs, fixedAccumulatorNs
//           str random (the generator's state as text)
//           u32 n, n x (str key, u8 kind 0 int / 1 float / 2 text, value i32 | f32 | str)
//           i32 screenWidth, screenHeight, u8 focusLost
//         u64 frames, frames x frame:
//           i64 ns                            the frame's real duration
//           u8 flags                          1: screen size follows, 2: focus follows
//           [i32 width, height] [u8 focusLost]
//           u32 n, n x event: u8 kind, i64 finger, f32 x, y, i32 button, i32 key,
//                             i32 width, height
//
//   str = u32 length + UTF-8 bytes. A file is refused, with the reason, when it is
//   short, its magic or checksum does not match, its format is another, anything in
//   it is out of range, or (for playback) it was recorded by another game version.

#include "engine/input/input.hpp"
#include "engine/scene/world.hpp"
#include "engine/storage/prefs_store.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;

constexpr std::uint32_t kReplayFormat = 1;

// The game version this build reports (also in analytics sessions and --version).
const char* gameVersion();

struct ReplayFrame {
    std::int64_t ns = 0;
    std::vector<InputEvent> events;
    std::optional<glm::ivec2> screen; // the screen size from this frame on
    std::optional<bool> focusLost;    // the window's focus from this frame on
};

struct ReplayStart {
    int buildIndex = -1;
    bool activatedInFrame = false;
    Time time;
    std::string random;
    std::vector<PrefEntry> prefs;
    glm::ivec2 screen{1080, 1920};
    bool focusLost = false;
};

struct ReplayData {
    std::string version;
    std::map<std::string, std::string> notes;
    ReplayStart start;
    // A recording grows by a frame at a time for as long as a level is played: in
    // blocks, so it never holds twice its frames while it moves them to more room.
    std::deque<ReplayFrame> frames;

    // A note, or `fallback`.
    std::string note(const std::string& key, const std::string& fallback = {}) const;
};

std::vector<std::uint8_t> encodeReplay(const ReplayData& replay);
// nullopt with `reason` ("truncated", "checksum does not match (corrupt)" ...).
std::optional<ReplayData> decodeReplay(const std::vector<std::uint8_t>& bytes, std::string& reason);

// Writes through a temporary file and a rename, so a reader never sees half a file.
// False with `error` ("<file>: <why>").
bool writeReplayFile(const std::filesystem::path& file, const ReplayData& replay,
                     std::string& error);
// nullopt with `error` ("<file>: <reason>").
std::optional<ReplayData> readReplayFile(const std::filesystem::path& file, std::string& error);

// Records the engine's frames from each scene activation on.
class ReplayRecorder : private InputTap, private Service {
public:
    explicit ReplayRecorder(Engine& engine);
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Off: frames and scene activations are not recorded (a replay playing); the
    // recording so far stays and goes on when it is back on.
    void setEnabled(bool on) { enabled_ = on; }
    // Drops the recording so far.
    void clear() { recording_.reset(); }
    bool enabled() const { return enabled_; }
    // Called at each scene activation before the recording so far is dropped (the
    // game keeps what it wants of it).
    void setBeforeSceneChange(std::function<void()> beforeChange) {
        beforeChange_ = std::move(beforeChange);
    }
    // Only scenes whose build index passes are recorded (none set: every scene).
    void setSceneFilter(std::function<bool(int buildIndex)> filter) { filter_ = std::move(filter); }
    // The window's focus, read once per frame (none: never lost).
    void setFocusProbe(std::function<bool()> probe) { focusProbe_ = std::move(probe); }

    // The recording since the last scene activation (nullptr before one).
    const ReplayData* current() const { return recording_ ? &*recording_ : nullptr; }
    // A copy of it for keeping, with the version filled in.
    std::shared_ptr<ReplayData> snapshot() const;

private:
    void inputPhase(std::vector<InputEvent>& events, Input& input, World& world) override;
    void endFrame(World& world) override;
    void sceneActivating(int buildIndex, bool inFrame);

    Engine& engine_;
    bool enabled_ = true;
    std::optional<ReplayData> recording_;
    Time betweenFrames_;
    std::int64_t lastRealNs_ = 0;
    glm::ivec2 lastScreen_{0, 0};
    bool lastFocus_ = false;
    std::function<void()> beforeChange_;
    std::function<bool(int)> filter_;
    std::function<bool()> focusProbe_;
};

// Plays a recording in an engine: start() restores the state and activates the
// scene (at once, or in the next frame when it was activated inside one); then every
// frame the engine runs takes the next recorded frame's duration and input.
class ReplayPlayback : private InputTap {
public:
    explicit ReplayPlayback(Engine& engine);
    ~ReplayPlayback() override;
    ReplayPlayback(const ReplayPlayback&) = delete;
    ReplayPlayback& operator=(const ReplayPlayback&) = delete;

    // False with `error` when the scene cannot be loaded; the engine's store is left
    // alone (the caller installs the memory copy first, see makePrefsCopy()).
    bool start(std::shared_ptr<const ReplayData> replay, std::string& error);
    void stop();
    bool playing() const { return replay_ != nullptr && next_ < replay_->frames.size(); }
    bool started() const { return replay_ != nullptr; }
    std::uint64_t framesPlayed() const { return next_; }
    std::uint64_t frameCount() const { return replay_ ? replay_->frames.size() : 0; }
    // The next frame's duration in seconds (nullopt at the end).
    std::optional<double> nextFrameSeconds() const;
    // Runs the next recorded frame in the engine. False at the end.
    bool step();
    // Live events that arrived while playing (the window's), for the controls.
    void setLiveInput(std::function<void(const InputEvent&)> live) { live_ = std::move(live); }
    // The focus to report while playing (the recorded one).
    bool focusLost() const { return focus_; }

    // A store in memory holding the recording's starting prefs.
    static std::unique_ptr<PrefsStore> makePrefsCopy(const ReplayData& replay);

private:
    void inputPhase(std::vector<InputEvent>& events, Input& input, World& world) override;

    Engine& engine_;
    std::shared_ptr<const ReplayData> replay_;
    std::size_t next_ = 0;
    bool focus_ = false;
    glm::ivec2 screen_{1080, 1920};
    std::function<void(const InputEvent&)> live_;
    // Cleared when this playback is destroyed: the player's own tap (exit) may
    // end the replay and destroy it from inside its input phase.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace engine
