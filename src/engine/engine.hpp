#pragma once
// The engine: one world, the scene build list, the stored prefs and the
// platform services, driven one frame at a time.

#include "engine/frame_stats.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/scene/world.hpp"
#include "engine/scene_dump.hpp"
#include "engine/storage/prefs_store.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Adverts;
class Analytics;
class AnimationSystem;
class Audio;
class Input;
class PhysicsWorld;
class PhysicsWorld2D;
class Window;
struct WindowOptions;

// A scene load running in the background.
class SceneLoad {
public:
    // 0 ... 0.9 while the file is read and checked; 1 when the scene is in place.
    float progress() const { return progress_.load(); }
    bool isDone() const { return done_.load(); }
    // Set when the load failed (the previous scene stays).
    const std::string& error() const { return error_; }
    int buildIndex() const { return buildIndex_; }

private:
    friend class SceneManager;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> parsed_{false};
    std::atomic<bool> done_{false};
    std::string error_;
    int buildIndex_ = -1;
    std::shared_ptr<const SceneDesc> desc_;
    std::thread worker_;
    float parseProgress_ = 0.0f;
    std::int64_t parseNs_ = 0;
};

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    // The build list: assets/scenes/build.json, or an explicit list of files.
    bool loadBuildList(std::string& error);
    void setBuildList(std::vector<std::filesystem::path> files);
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    std::filesystem::path scenePath(int index) const;

    // The build index of the active scene, -1 before the first load.
    int activeSceneIndex() const { return activeIndex_; }

    // Replaces the active scene at once. On a broken file the error is logged, the
    // previous scene stays and false is returned.
    bool loadScene(int index);
    // Reads and checks the file on a worker thread; the scene is replaced at the
    // start of a later frame, after which isDone() is true.
    std::shared_ptr<SceneLoad> loadSceneAsync(int index);
    // Starts reading and checking scene `index` on a worker thread, so that the next
    // loadScene(index) only builds it (start-up reads the first scene while the
    // window opens). A later loadScene of another index drops it.
    void prefetch(int index);

    // Parses the scene now and activates it at the start of the next frame, as a
    // background load that finished then would (replays start scenes this way).
    bool loadSceneAtNextFrame(int index);

    // While held, background loads finish reading but wait to be activated (a replay
    // ends where its recording did, before any load that its frames started).
    void holdBackgroundLoads(bool hold) { holdLoads_ = hold; }

    // Called at the start of every activation, before anything of the old scene goes
    // (recordings take the state the scene starts from). `inFrame`: inside a frame's
    // first phase (a background load), not between frames.
    void setOnActivate(std::function<void(int index, bool inFrame)> onActivate) {
        onActivate_ = std::move(onActivate);
    }

    // Called by the engine at the start of every frame.
    void update();
    const std::string& lastError() const { return lastError_; }

    // Where load times go (not owned; may be null).
    void setFrameStats(FrameStats* stats) { stats_ = stats; }
    // Scenes put in place so far.
    std::uint64_t placedCount() const { return placed_; }

private:
    void activate(int index, const SceneDesc& desc, std::int64_t startNs);
    void releaseParseMemory();

    World& world_;
    std::vector<std::filesystem::path> buildList_;
    int activeIndex_ = -1;
    int nextSceneId_ = 1;
    std::vector<std::shared_ptr<SceneLoad>> loads_;
    std::shared_ptr<const SceneDesc> nextFrameScene_;
    int nextFrameIndex_ = -1;
    std::function<void(int, bool)> onActivate_;
    bool holdLoads_ = false;
    std::string lastError_;
    FrameStats* stats_ = nullptr;
    std::uint64_t placed_ = 0;
    struct Prefetch;
    std::unique_ptr<Prefetch> prefetch_;
};

struct EngineOptions {
    bool headless = true;
    double frameTime = 1.0 / 60.0;  // headless: real time advanced per frame
    std::vector<double> frameTimes; // headless: when set, these take turns instead
    std::optional<std::uint64_t> seed;
    bool memoryPrefs = false;      // keep stored prefs in memory only
    std::filesystem::path dataDir; // empty: the default data folder
    bool offline = false;          // the device reports no connection (also the setting "offline")
};

class Engine : private Service {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();

    World& world() { return world_; }
    SceneManager& scenes() { return scenes_; }
    PrefsStore& prefs() { return *prefs_; }
    // Sound output: a loopback device when headless (tests read what was heard),
    // the default device otherwise.
    Audio& audio() { return *audio_; }
    Input& input() { return *input_; }
    // Video adverts (settings.json "adverts": "house" or "none") and analytics
    // (analytics.db in the data folder; in memory with memoryPrefs).
    Adverts& adverts() { return *adverts_; }
    Analytics& analytics() { return *analytics_; }
    const EngineOptions& options() const { return options_; }

    // One frame: `seconds` of real time, or the headless frame time / the real
    // clock when left out.
    void frame();
    void frame(double seconds);
    // Frames until `count` have run or quit was asked for.
    void run(std::optional<std::uint64_t> count);
    void quit() { quit_ = true; }
    // Wall time of whole frames and scene loads, once enabled.
    FrameStats& frameStats() { return frameStats_; }
    bool quitting() const { return quit_; }

    // While set, every frame() asks the source for the frame's real duration (a
    // replay plays its recorded ones) between frames; nullopt runs no world frame this
    // time (a paused replay) and calls the idle hook instead (a window polls and
    // draws its last picture), or rests a moment without one.
    void setFrameSource(std::function<std::optional<double>()> source) {
        frameSource_ = std::move(source);
    }
    bool hasFrameSource() const { return static_cast<bool>(frameSource_); }
    void setIdle(std::function<void()> idle) { idle_ = std::move(idle); }

    // Stand-ins for the stored prefs and analytics: until dropped, prefs() and
    // analytics() are these (a replay plays on a copy in memory and must write
    // neither); the player's own stay untouched and come back on dropStandIns().
    void useStandIns(std::unique_ptr<PrefsStore> prefs, std::unique_ptr<Analytics> analytics);
    void dropStandIns();
    bool usingStandIns() const { return static_cast<bool>(ownPrefs_); }
    // Analytics in memory with this engine's session details.
    std::unique_ptr<Analytics> makeMemoryAnalytics() const;

    // Platform services that join the frame (input, drawing, audio). Not owned.
    void addService(Service* s) { world_.addService(s); }

    static Engine* current();

private:
    void beginFrame(World&) override;
    void endFrame(World&) override;
    void startServices();

    EngineOptions options_;
    std::unique_ptr<PrefsStore> prefs_; // outlives the world's teardown
    std::unique_ptr<Audio> audio_;      // likewise: sources detach as the world goes
    std::unique_ptr<Adverts> adverts_;  // likewise: kept listeners leave with the world
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<AnimationSystem> animation_;
    World world_;
    SceneManager scenes_;
    std::unique_ptr<Input> input_;              // goes before the world
    std::unique_ptr<PhysicsWorld> physics_;     // goes before the world
    std::unique_ptr<PhysicsWorld2D> physics2d_; // likewise
    bool quit_ = false;
    std::int64_t lastClockNs_ = -1;
    std::size_t nextFrameTime_ = 0;
    std::function<std::optional<double>()> frameSource_;
    std::function<void()> idle_;
    std::unique_ptr<PrefsStore> ownPrefs_; // set aside while stand-ins play
    std::unique_ptr<Analytics> ownAnalytics_;
    FrameStats frameStats_;
};

// The running engine's scene manager (for game code).
SceneManager& scenes();

// The platform window for this engine (see platform/window.hpp): closing the desktop
// window quits the engine. nullptr with `error` set when it cannot be opened.
std::unique_ptr<Window> openWindow(Engine& engine, const WindowOptions& options,
                                   std::string& error);
std::unique_ptr<Window> openWindow(Engine& engine, const std::string& title, std::string& error);
// An offscreen picture of width x height pixels.
std::unique_ptr<Window> openOffscreenWindow(Engine& engine, int width, int height,
                                            std::string& error, bool preferGles = false);

} // namespace engine
