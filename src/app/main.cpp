// mazewing: the game, its headless runner and its tools.

#include "app/autoplay.hpp"
#include "app/camera_report.hpp"
#include "app/prefs_command.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/render.hpp"
#include "engine/core/text.hpp"
#include "engine/platform/window.hpp"
#include "game/level/level_scenes.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: mazewing [--headless] [--scene N] [--frames N] [--dt SECONDS] [--seed N]\n"
    "                [--data-dir DIR] [--dump-scene FILE] [--input FILE]\n"
    "                [--screenshot FILE [--screenshot-frame N]] [--size WxH] [--quality 0-3]\n"
    "       mazewing --autoplay [--level N|all] [--camera-report] [--headless] [--seed N]\n"
    "                [--data-dir DIR]\n"
    "       mazewing [--data-dir DIR] prefs list | get KEY | set KEY VALUE "
    "(--int|--float|--string) | delete KEY\n";

struct Options {
    bool headless = false;
    std::optional<int> scene;
    std::optional<std::uint64_t> frames;
    double dt = 1.0 / 60.0;
    std::optional<std::uint64_t> seed;
    std::string dataDir;
    std::string dumpScene;
    std::string inputScript;                      // headless touches, mouse and keys
    std::string screenshot;                       // PNG of a drawn frame
    std::optional<std::uint64_t> screenshotFrame; // 1 = the first frame; default the last
    int width = 540, height = 960;                // window or offscreen picture size
    bool sizeGiven = false;
    std::optional<int> quality;
    bool autoplay = false;           // the player bot plays
    std::vector<int> autoplayLevels; // --level; empty: the stored one
    bool cameraReport = false;       // --camera-report: what the character camera showed
    std::vector<std::string> prefs;  // set when the prefs tool was asked for
    bool prefsCommand = false;
};

int usageError(const std::string& what) {
    std::cerr << "mazewing: " << what << "\n" << kUsage;
    return 2;
}

// Parses the command line; returns an exit code when it should stop here.
std::optional<int> parse(int argc, char** argv, Options& o) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* flag) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            (void)flag;
            return args[++i];
        };
        if (a == "prefs") {
            o.prefsCommand = true;
            o.prefs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return std::nullopt;
        }
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--scene") {
            auto v = value("--scene");
            auto n = v ? engine::parseInt32(*v) : std::nullopt;
            if (!n || *n < 0) {
                return usageError("--scene needs a build index (0 or more), got '" +
                                  v.value_or("") + "'");
            }
            o.scene = *n;
        } else if (a == "--frames") {
            auto v = value("--frames");
            auto n = v ? engine::parseInt64(*v) : std::nullopt;
            if (!n || *n < 0) {
                return usageError("--frames needs a frame count (0 or more), got '" +
                                  v.value_or("") + "'");
            }
            o.frames = static_cast<std::uint64_t>(*n);
        } else if (a == "--dt") {
            auto v = value("--dt");
            auto x = v ? engine::parseFloat(*v) : std::nullopt;
            if (!x || !(*x > 0.0f) || *x > 1.0f) {
                return usageError("--dt needs a frame time in seconds (above 0, at most 1), got '" +
                                  v.value_or("") + "'");
            }
            o.dt = static_cast<double>(*x);
        } else if (a == "--seed") {
            auto v = value("--seed");
            auto n = v ? engine::parseInt64(*v) : std::nullopt;
            if (!n || *n < 0) {
                return usageError("--seed needs a whole number (0 or more), got '" +
                                  v.value_or("") + "'");
            }
            o.seed = static_cast<std::uint64_t>(*n);
        } else if (a == "--data-dir") {
            auto v = value("--data-dir");
            if (!v || v->empty()) {
                return usageError("--data-dir needs a folder");
            }
            o.dataDir = *v;
        } else if (a == "--dump-scene") {
            auto v = value("--dump-scene");
            if (!v || v->empty()) {
                return usageError("--dump-scene needs a file name");
            }
            o.dumpScene = *v;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--camera-report") {
            o.cameraReport = true;
        } else if (a == "--level") {
            auto v = value("--level");
            std::string error;
            auto levels = app::parseLevelList(v.value_or(""), error);
            if (!levels) {
                return usageError(error);
            }
            o.autoplayLevels = *levels;
        } else if (a == "--input") {
            auto v = value("--input");
            if (!v || v->empty()) {
                return usageError("--input needs an input script file");
            }
            o.inputScript = *v;
        } else if (a == "--screenshot") {
            auto v = value("--screenshot");
            if (!v || v->empty()) {
                return usageError("--screenshot needs a file name");
            }
            o.screenshot = *v;
        } else if (a == "--screenshot-frame") {
            auto v = value("--screenshot-frame");
            auto n = v ? engine::parseInt64(*v) : std::nullopt;
            if (!n || *n < 1) {
                return usageError("--screenshot-frame needs a frame number (1 or more), got '" +
                                  v.value_or("") + "'");
            }
            o.screenshotFrame = static_cast<std::uint64_t>(*n);
        } else if (a == "--size") {
            auto v = value("--size");
            const std::string text = v.value_or("");
            const auto x = text.find('x');
            auto w = x == std::string::npos ? std::nullopt : engine::parseInt32(text.substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : engine::parseInt32(text.substr(x + 1));
            if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
                return usageError("--size needs WIDTHxHEIGHT in pixels (1 to 8192 each), got '" +
                                  text + "'");
            }
            o.width = *w;
            o.height = *h;
            o.sizeGiven = true;
        } else if (a == "--quality") {
            auto v = value("--quality");
            auto n = v ? engine::parseInt32(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 3) {
                return usageError("--quality needs a level from 0 to 3, got '" + v.value_or("") +
                                  "'");
            }
            o.quality = *n;
        } else {
            return usageError("unknown option '" + a + "'");
        }
    }
    if (!o.autoplayLevels.empty() && !o.autoplay) {
        return usageError("--level needs --autoplay");
    }
    if (o.cameraReport && !o.autoplay) {
        return usageError("--camera-report needs --autoplay");
    }
    if (o.screenshotFrame && o.screenshot.empty()) {
        return usageError("--screenshot-frame needs --screenshot FILE");
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (auto code = parse(argc, argv, o)) {
        return *code;
    }
    if (!o.dataDir.empty()) {
        engine::paths::setData(o.dataDir);
    }

    if (o.prefsCommand) {
        engine::log::setEcho(true);
        auto store = engine::openSqliteSettings(engine::paths::data() / "prefs.db");
        engine::installSettings(store.get());
        const int code = runPrefsCommand(o.prefs);
        store->commit();
        engine::installSettings(nullptr);
        return code;
    }

    engine::log::openFile(engine::paths::data() / "mazewing.log");
    game::startUp({.renderSoundsNow = !o.headless});

    engine::EngineOptions eo;
    eo.headless = o.headless;
    eo.frameTime = o.dt;
    eo.seed = o.seed;
    eo.dataDir = o.dataDir;
    engine::Engine eng(eo);

    if (o.quality) {
        engine::setQuality(*o.quality);
    }
    std::unique_ptr<engine::Window> window;
    if (!o.headless || !o.screenshot.empty()) {
        // Headless screenshots draw offscreen; a window without a display falls back to
        // offscreen drawing when a screenshot is asked for.
        std::string error;
        engine::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.offscreen = o.headless;
        window = engine::openWindow(eng, wo, error);
        if (!window && !o.headless && !o.screenshot.empty()) {
            wo.offscreen = true;
            window = engine::openWindow(eng, wo, error);
        }
        if (!window) {
            std::cerr << "mazewing: " << error << " (use --headless to run without a window)\n";
            return 1;
        }
        if (!o.screenshot.empty()) {
            window->requestScreenshot(o.screenshot, o.screenshotFrame);
        }
        eng.addService(window.get());
    }
    if (!window && o.sizeGiven) {
        eng.input().setScreenSize(o.width, o.height); // what the scene dump and taps measure
    }
    // The window leaves the frame before it closes, whichever way main returns.
    struct WindowLeaves {
        engine::World& world;
        engine::Window* window;
        ~WindowLeaves() {
            if (window) {
                world.removeSubsystem(window);
            }
        }
    } windowLeaves{eng.world(), window.get()};

    std::string error;
    if (!o.inputScript.empty() && !engine::loadInputScriptFile(o.inputScript, error)) {
        return usageError("--input: " + error);
    }
    if (!eng.scenes().loadBuildList(error)) {
        std::cerr << "mazewing: " << error << "\n";
        return 1;
    }
    if (o.autoplay) {
        app::CameraReport camera;
        const int code = app::runAutoplay(eng, o.autoplayLevels, std::cout,
                                          o.cameraReport ? &camera : nullptr);
        // A screenshot without a frame number is of the bot's last frame.
        if (window && !o.screenshot.empty() && !window->finishScreenshot(error)) {
            std::cerr << "mazewing: --screenshot " << o.screenshot << ": " << error << "\n";
            return 1;
        }
        return code;
    }
    // Without --scene the game opens where the player left off: the level scene of the
    // stored level (the home screen's level pages come later).
    const int scene = o.scene.value_or(
        game::levelSceneOf(
            game::SecurePrefs::GetInt(game::keys::CurrentLevel, game::keys::CurrentLevelDefault))
            .value_or(3));
    if (scene >= eng.scenes().sceneCount()) {
        return usageError("--scene " + std::to_string(scene) + ": the build has scenes 0 to " +
                          std::to_string(eng.scenes().sceneCount() - 1));
    }
    if (!eng.scenes().loadScene(scene)) {
        std::cerr << "mazewing: " << eng.scenes().lastError() << "\n";
        return 1;
    }

    eng.run(o.frames);
    if (const std::string stop = eng.input().scriptError(); !stop.empty()) {
        std::cerr << "mazewing: --input: " << stop << "\n";
        return 1;
    }

    if (!o.dumpScene.empty()) {
        std::ofstream out(o.dumpScene);
        out << engine::dumpSceneJson(eng.world(), eng.world().activeScene());
        if (!out) {
            std::cerr << "mazewing: cannot write " << o.dumpScene << "\n";
            return 1;
        }
    }
    if (window && !o.screenshot.empty()) {
        if (!window->finishScreenshot(error)) {
            std::cerr << "mazewing: --screenshot " << o.screenshot << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}
