/*
 * Builds the world with its services, steps them frame by frame and replaces scenes. A scene file
 * is parsed on the calling thread or on a worker, but the world changes only in activate, which
 * runs inside loadScene or update once a parse has succeeded. Engine is itself a service of the
 * world: its beginFrame puts finished loads in place and passes on service call-backs, and its
 * endFrame commits prefs and analytics.
 */
#include "engine/engine.hpp"

#include "engine/anim/animation.hpp"
#include "engine/audio/audio.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/config.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/random.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics2d/physics2d.hpp"
#include "engine/platform/url_opener.hpp"
#include "engine/render/render.hpp"
#include "engine/services/adverts.hpp"
#include "engine/services/analytics.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <future>
#include <string_view>

#include <malloc.h>

namespace engine {

namespace {
// Not owned. The constructor and every frame(double) set it, so with several engines alive it is
// the one that was built or stepped last.
Engine* currentEngine = nullptr;

// A steady clock, so differences stay right when the system time is changed. Only the difference
// of two readings has a meaning.
std::int64_t clockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// ---------------------------------------------------------------------------
// SceneManager

struct SceneManager::Prefetch {
    // Index and path are both compared in loadScene, so a result read before the build list was
    // replaced is not used for another file.
    int index = -1;
    std::filesystem::path path;
    // Made by std::async, so destroying it blocks until the parse has ended.
    std::future<SceneParseResult> result;
};

SceneManager::SceneManager(World& world) : world_(world) {}

// A worker writes into its SceneLoad through a raw pointer, and destroying a joinable std::thread
// terminates the program, so each one is joined before the list goes.
SceneManager::~SceneManager() {
    for (auto& l : loads_) {
        if (l->worker_.joinable()) {
            l->worker_.join();
        }
    }
}

// Collects the paths in a local list and hands it over only when every entry is valid; on failure
// the earlier build list stays.
bool SceneManager::loadBuildList(std::string& error) {
    const auto file = paths::assets() / "scenes" / "build.json";
    const auto read = readJsonFile(file, error);
    if (!read) {
        return false;
    }
    const nlohmann::json& doc = *read;
    if (!checkJsonHeader(doc, "mazewing-build", 1).empty() || !doc.contains("scenes") ||
        !doc["scenes"].is_array()) {
        error = file.string() +
                ": expected {\"format\": \"mazewing-build\", \"version\": 1, \"scenes\": [...]}";
        return false;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& s : doc["scenes"]) {
        if (!s.is_string()) {
            error = file.string() + ": scenes: every entry must be a file name";
            return false;
        }
        // A scene the build generates (the level scenes) is read from the build
        // tree; every other one from the assets.
        const std::string name = s.get<std::string>();
        std::filesystem::path scene = paths::assets() / "scenes" / name;
        if (const auto generated = paths::generated(); !generated.empty()) {
            std::error_code ec;
            // With an error_code, a file system error counts as "not there" instead of throwing,
            // and the asset path is kept.
            if (std::filesystem::exists(generated / "scenes" / name, ec)) {
                scene = generated / "scenes" / name;
            }
        }
        files.push_back(std::move(scene));
    }
    setBuildList(std::move(files));
    return true;
}

// Background loads already started are unaffected: each copied its path when it was requested.
void SceneManager::setBuildList(std::vector<std::filesystem::path> files) {
    buildList_ = std::move(files);
}

std::filesystem::path SceneManager::scenePath(int index) const {
    return index >= 0 && index < sceneCount() ? buildList_[static_cast<std::size_t>(index)]
                                              : std::filesystem::path();
}

bool SceneManager::loadScene(int index) {
    if (index < 0 || index >= sceneCount()) {
        lastError_ = "no scene with build index " + std::to_string(index);
        log::warning(lastError_);
        return false;
    }
    // Taken before the wait for a prefetch, so the recorded time covers what was left of that wait
    // and the building, not the whole parse.
    const std::int64_t start = clockNs();
    SceneParseResult r;
    if (prefetch_ && prefetch_->index == index && prefetch_->path == scenePath(index)) {
        // Blocks while the worker is still reading. A future gives its result once, so the
        // prefetch is dropped below even when the parse failed.
        r = prefetch_->result.get();
    } else {
        r = parseSceneFile(scenePath(index));
    }
    prefetch_.reset(); // one of another scene is waited for and dropped
    if (!r.scene) {
        lastError_ = r.error;
        log::warning(r.error);
        return false;
    }
    activate(index, *r.scene, start);
    // Let go before the trim, which can only return memory that has already been freed.
    r.scene.reset();
    releaseParseMemory();
    return true;
}

void SceneManager::releaseParseMemory() {
    // A scene's description is made on the job system's threads and dropped once
    // the scene is built: give that memory back instead of keeping it for the run.
    malloc_trim(0);
}

// A failed call leaves a scene that is already waiting in place; a second successful call before
// the next update replaces it.
bool SceneManager::loadSceneAtNextFrame(int index) {
    if (index < 0 || index >= sceneCount()) {
        lastError_ = "no scene with build index " + std::to_string(index);
        return false;
    }
    SceneParseResult r = parseSceneFile(scenePath(index));
    if (!r.scene) {
        lastError_ = r.error;
        return false;
    }
    nextFrameScene_ = r.scene;
    nextFrameIndex_ = index;
    return true;
}

void SceneManager::activate(int index, const SceneDesc& desc, std::int64_t startNs) {
    if (onActivate_) {
        // Any phase but "idle" means the world is in the middle of a frame.
        onActivate_(index, std::string_view(world_.phase()) != "idle");
    }
    // A store file that could not be opened at start may be usable by now.
    prefs().reopen();
    // Everything of the old scenes goes, except what is kept across loads.
    for (GameObject* r : world_.roots()) {
        // Scene id 0 marks the objects kept across loads. nextSceneId_ starts at 1 and only grows,
        // so a loaded scene does not get that id.
        if (r->scene() != 0) {
            world_.removeImmediately(*r);
        }
    }
    const int id = nextSceneId_++;
    world_.setActiveScene(id);
    activeIndex_ = index;
    instantiateScene(world_, desc, id);
    // frame(double) compares this count before and after a frame to see whether a scene was placed
    // in it.
    ++placed_;
    if (stats_) {
        stats_->addLoad(index, clockNs() - startNs);
    }
}

void SceneManager::prefetch(int index) {
    // Waits for an earlier prefetch to finish, since its future blocks when destroyed.
    prefetch_.reset();
    if (index < 0 || index >= sceneCount()) {
        return; // loadScene says what is wrong
    }
    auto p = std::make_unique<Prefetch>();
    p->index = index;
    p->path = scenePath(index);
    p->result = std::async(std::launch::async, [path = p->path] { return parseSceneFile(path); });
    prefetch_ = std::move(p);
}

// A bad index gives a load that is already done, with its error set and no worker, so callers can
// poll both cases in the same way.
std::shared_ptr<SceneLoad> SceneManager::loadSceneAsync(int index) {
    auto load = std::make_shared<SceneLoad>();
    load->buildIndex_ = index;
    if (index < 0 || index >= sceneCount()) {
        load->error_ = "no scene with build index " + std::to_string(index);
        log::warning(load->error_);
        load->done_ = true;
        return load;
    }
    const auto path = scenePath(index);
    // The raw pointer stays valid because loads_ holds a share until the worker is joined. A
    // shared_ptr in the lambda could make the worker the last owner, destroying its own still
    // joinable thread.
    SceneLoad* raw = load.get();
    load->worker_ = std::thread([raw, path] {
        const std::int64_t start = clockNs();
        SceneParseResult r = parseSceneFile(path, &raw->parseProgress_);
        raw->parseNs_ = clockNs() - start;
        raw->desc_ = r.scene;
        raw->error_ = r.error;
        raw->progress_ = 0.9f;
        // Must stay the last write: this atomic store publishes desc_, error_ and parseNs_, which
        // update() reads only after seeing it.
        raw->parsed_ = true;
    });
    loads_.push_back(load);
    return load;
}

// The scene set by loadSceneAtNextFrame goes in first, so a background load that is ready in the
// same call replaces it.
void SceneManager::update() {
    if (nextFrameScene_) {
        // Taken out of the member before activate, so a request made while this scene is built
        // stays queued for the next update.
        const std::shared_ptr<const SceneDesc> desc = std::move(nextFrameScene_);
        nextFrameScene_.reset();
        activate(nextFrameIndex_, *desc, clockNs());
    }
    // Holding affects background loads only; they stay in loads_ until a later update.
    if (holdLoads_) {
        return;
    }
    // The index advances only past unfinished loads, because erase moves the next one into its
    // place. Loads that are ready together are activated in the order of their requests, so the
    // last one remains.
    for (std::size_t i = 0; i < loads_.size();) {
        auto load = loads_[i];
        if (!load->parsed_) {
            ++i;
            continue;
        }
        load->worker_.join();
        // Removed before activate, so a load requested during the build can be appended safely to
        // loads_; the local pointer keeps this one alive.
        loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i));
        if (load->desc_) {
            // The worker's reading counts, not the frames it overlapped.
            activate(load->buildIndex_, *load->desc_, clockNs() - load->parseNs_);
            load->desc_.reset();
            releaseParseMemory();
            load->progress_ = 1.0f;
        } else {
            lastError_ = load->error_;
            log::warning(load->error_);
        }
        // Set on failure too: progress then stays at 0.9 and error() holds the reason.
        load->done_ = true;
    }
}

// ---------------------------------------------------------------------------
// Engine

namespace {
// Layer names are project data: assets/layers.json.
void loadLayerNames() {
    // Every failure returns before setNames, so the names are replaced together or not at all.
    const auto file = paths::assets() / "layers.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return; // the built-in names stay
    }
    std::string error;
    const auto doc = readJsonFile(file, error);
    if (!doc) {
        log::warning(error);
        return;
    }
    std::vector<std::string> names;
    if (!readJsonChecked(file.string(), error, [&] {
            for (const auto& n : doc->at("layers")) {
                names.push_back(n.get<std::string>());
            }
        })) {
        log::warning(error);
        return;
    }
    {
        if (names.size() != static_cast<std::size_t>(layers::Count)) {
            log::warning(file.string() + ": layers: expected 32 names, got " +
                         std::to_string(names.size()));
            return;
        }
        layers::setNames(names);
    }
}
} // namespace

// The data folder is set before prefs and analytics open, since both build their file names from
// it.
Engine::Engine(EngineOptions options) : options_(std::move(options)), scenes_(world_) {
    currentEngine = this;
    scenes_.setFrameStats(&frameStats_);
    setUrlOpenerHeadless(options_.headless); // a test run never starts a browser
    // A static local is initialised once per process, so later engines do not read the layer names
    // again.
    static const bool layersLoaded = (loadLayerNames(), true);
    (void)layersLoaded;
    if (!options_.dataDir.empty()) {
        paths::setData(options_.dataDir);
    }
    if (options_.memoryPrefs) {
        prefs_ = makeMemoryPrefs();
    } else {
        prefs_ = openSqlitePrefs(paths::data() / "prefs.db");
    }
    installPrefs(prefs_.get());
    startServices();
    // Without a seed the shared random source simply runs on; a new engine does not restart it.
    if (options_.seed) {
        random().seed(*options_.seed);
    }
    world_.addService(this);
    input_ = std::make_unique<Input>();
    world_.addService(input_.get());
    physics_ = std::make_unique<PhysicsWorld>(world_, paths::assets() / "physics.json");
    physics2d_ = std::make_unique<PhysicsWorld2D>(world_);
    // Animation poses the frame before anything draws it.
    animation_ = std::make_unique<AnimationSystem>();
    world_.addService(animation_.get());
    audio_ =
        std::make_unique<Audio>(options_.headless ? AudioBackend::Loopback : AudioBackend::Device);
    world_.addService(audio_.get());
}

void Engine::startServices() {
    const Config& config = Config::get();
    const std::string backend = config.string("adverts").value_or("house");
    adverts_ = makeAdverts(backend);
    if (!adverts_) {
        log::warning("settings.json: adverts: '" + backend +
                     "' is not an advert service (\"house\" or \"none\"); using \"house\"");
        adverts_ = makeAdverts("house");
    }
    // Either the option or the setting is enough to go offline; the setting cannot switch the
    // option off.
    adverts_->setOffline(options_.offline || config.boolean("offline").value_or(false));
    installAdverts(adverts_.get());

    // Quality is passed as a function, so it is looked up when asked for, not fixed at start.
    SessionInfo session{MAZEWING_VERSION, [] { return quality(); }};
    const bool collect = config.boolean("analytics").value_or(true);
    // The engine:: prefix is needed, as the plain name would find the member function, which takes
    // no arguments.
    analytics_ = options_.memoryPrefs ? engine::makeMemoryAnalytics(std::move(session), collect)
                                      : openSqliteAnalytics(paths::data() / "analytics.db",
                                                            std::move(session), collect);
    installAnalytics(analytics_.get());
}

// Takes the services out of the world while all of them still exist: input_ is destroyed before
// world_, audio_ and animation_ after it.
Engine::~Engine() {
    world_.removeService(audio_.get());
    world_.removeService(animation_.get());
    world_.removeService(this);
    world_.removeService(input_.get());
    // Saves what was written since the last endFrame.
    prefs_->commit();
    installAdverts(nullptr);
    installAnalytics(nullptr);
    if (currentEngine == this) {
        currentEngine = nullptr;
    }
}

std::unique_ptr<Analytics> Engine::makeMemoryAnalytics() const {
    return engine::makeMemoryAnalytics(SessionInfo{MAZEWING_VERSION, [] { return quality(); }},
                                       Config::get().boolean("analytics").value_or(true));
}

void Engine::useStandIns(std::unique_ptr<PrefsStore> prefs, std::unique_ptr<Analytics> analytics) {
    if (!ownPrefs_) {
        prefs_->commit();
        analytics_->commit();
        ownPrefs_ = std::move(prefs_);
        ownAnalytics_ = std::move(analytics_);
    }
    prefs_ = std::move(prefs);
    analytics_ = std::move(analytics);
    installPrefs(prefs_.get());
    installAnalytics(analytics_.get());
}

void Engine::dropStandIns() {
    if (!ownPrefs_) {
        return;
    }
    prefs_ = std::move(ownPrefs_);
    analytics_ = std::move(ownAnalytics_);
    installPrefs(prefs_.get());
    installAnalytics(analytics_.get());
}

Engine* Engine::current() {
    return currentEngine;
}

// Picks the frame's length: the frame source comes first, then the headless settings, then the
// real clock.
void Engine::frame() {
    if (frameSource_) {
        // A copy: the source may replace or clear itself.
        const auto source = frameSource_;
        const std::optional<double> seconds = source();
        // The clock restarts after a replay: its frames were not of this clock.
        lastClockNs_ = -1;
        if (seconds) {
            frame(*seconds);
        } else if (idle_) {
            idle_();
        } else if (!options_.headless) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    if (options_.headless) {
        if (!options_.frameTimes.empty()) {
            // The times repeat in a circle: {0.01, 0.02} gives 0.01, 0.02, 0.01 and so on.
            frame(options_.frameTimes[nextFrameTime_++ % options_.frameTimes.size()]);
            return;
        }
        frame(options_.frameTime);
        return;
    }
    const std::int64_t now = clockNs();
    // The first frame, and the first after a frame source, has no earlier reading and takes the
    // configured frame time.
    const double dt =
        lastClockNs_ < 0 ? options_.frameTime : static_cast<double>(now - lastClockNs_) / 1e9;
    lastClockNs_ = now;
    frame(dt);
}

void Engine::frame(double seconds) {
    currentEngine = this;
    if (!frameStats_.enabled()) {
        world_.frame(seconds);
        return;
    }
    const std::uint64_t placed = scenes_.placedCount();
    const std::int64_t start = clockNs();
    world_.frame(seconds);
    // The flag tells a frame that also placed a scene from an ordinary one.
    frameStats_.addFrame(clockNs() - start, scenes_.placedCount() != placed);
}

// quit() is noticed between frames, so the current one finishes. Passes of a paused frame source
// count towards the limit too.
void Engine::run(std::optional<std::uint64_t> count) {
    std::uint64_t n = 0;
    while (!quit_ && (!count || n < *count)) {
        frame();
        ++n;
        // A script that cannot go on leaves nothing worth running for.
        if (!input_->scriptError().empty()) {
            break;
        }
    }
}

void Engine::beginFrame(World& world) {
    // Comes first, so the call-backs below find the new scene in place.
    scenes_.update();
    // Service call-backs arrive here, on the main thread, before any behaviour runs.
    installAdverts(adverts_.get());
    // Repeated each frame, because building another engine installs that engine's services
    // instead.
    installAnalytics(analytics_.get());
    analytics_->pollCompletions();
    adverts_->tick(world, static_cast<double>(world.time().unscaledDeltaTime));
}

void Engine::endFrame(World&) {
    // A value written during the frame is permanent before the next one starts.
    prefs_->commit();
    analytics_->commit();
}

// There is no reference to return without an engine, so the program aborts.
SceneManager& scenes() {
    if (!currentEngine) {
        log::warning("no engine is running");
        std::abort();
    }
    return currentEngine->scenes();
}

} // namespace engine
