// mazewing: the game, its headless runner and its tools.

#include "app/autoplay.hpp"
#include "app/bot_trips.hpp"
#include "app/camera_report.hpp"
#include "app/cli.hpp"
#include "app/prefs_command.hpp"
#include "app/replay_command.hpp"
#include "app/run_log.hpp"
#include "app/window_title.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render.hpp"
#include "engine/replay.hpp"
#include "game/content/icon.hpp"
#include "game/level/level_scenes.hpp"
#include "game/startup.hpp"
#include "game/state/replay.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    app::Options o;
    if (auto code = app::parseCommandLine(argc, argv, o, std::cout, std::cerr)) {
        return *code;
    }
    if (!o.dataDir.empty()) {
        engine::paths::setData(o.dataDir);
    }

    if (o.replays.chosen) {
        return runReplaysCommand(o.replays, std::cout, std::cerr);
    }
    if (o.analytics.chosen) {
        return runAnalyticsCommand(o.analytics, std::cout, std::cerr);
    }
    if (o.prefs.chosen) {
        engine::log::setEcho(true);
        auto store = engine::openSqlitePrefs(engine::paths::data() / "prefs.db");
        engine::installPrefs(store.get());
        const int code = runPrefsCommand(o.prefs);
        store->commit();
        engine::installPrefs(nullptr);
        return code;
    }

    app::openRunLog(argc, argv);
    // Sounds are rendered in the background while the window opens and the scene loads.
    game::startUp({.renderSoundsAhead = true});

    engine::EngineOptions eo;
    eo.headless = o.game.headless;
    eo.frameTime = o.game.dt;
    eo.frameTimes = o.game.dtCycle;
    eo.seed = o.game.seed;
    eo.dataDir = o.dataDir;
    eo.offline = o.game.offline;
    // A replay plays on a copy of its own starting values: the player's files stay shut.
    eo.memoryPrefs = !o.replay.play.empty();
    engine::Engine eng(eo);
    eng.frameStats().enable(o.game.frameStats);

    if (o.game.quality) {
        engine::holdQuality(*o.game.quality); // for this run, over the stored "Quality"
    }
    // The first scene's file is read and checked while the window opens.
    if (std::string listError; !o.autoplay.on && eng.scenes().loadBuildList(listError)) {
        eng.scenes().prefetch(o.game.scene.value_or(0));
    }
    std::unique_ptr<engine::Window> window;
    if (!o.game.headless || !o.game.screenshot.empty()) {
        // Headless screenshots draw offscreen; a window without a display falls back to
        // offscreen drawing when a screenshot is asked for.
        std::string error;
        engine::WindowOptions wo;
        wo.width = o.game.width;
        wo.height = o.game.height;
        wo.offscreen = o.game.headless;
        wo.scaleToDisplay = !o.game.sizeGiven;
        if (!o.replay.play.empty() && !o.game.sizeGiven) {
            // A replay is shown at the size it was played at: its taps and the game's
            // layout were measured on that screen.
            std::string unread;
            if (const auto replay = engine::readReplayFile(o.replay.play, unread)) {
                glm::ivec2 screen = replay->start.screen;
                for (const engine::ReplayFrame& f : replay->frames) {
                    if (f.screen) {
                        screen = *f.screen;
                        break;
                    }
                }
                if (screen.x > 0 && screen.y > 0) {
                    wo.width = screen.x;
                    wo.height = screen.y;
                    wo.scaleToDisplay = false;
                }
            } // an unreadable file is refused with its reason when the replay starts
        }
        wo.icon = std::make_shared<engine::Bitmap>(game::drawIcon(64));
        window = engine::openWindow(eng, wo, error);
        if (!window && !o.game.headless && !o.game.screenshot.empty()) {
            wo.offscreen = true;
            window = engine::openWindow(eng, wo, error);
        }
        if (!window) {
            std::cerr << "mazewing: " << error << " (use --headless to run without a window)\n";
            return 1;
        }
        if (!o.game.screenshot.empty()) {
            window->requestScreenshot(o.game.screenshot, o.game.screenshotFrame);
        }
        eng.addService(window.get());
    }
    if (!window && o.game.sizeGiven) {
        eng.input().setScreenSize(o.game.width,
                                  o.game.height); // what the scene dump and taps measure
    }
    // The window leaves the frame before it closes, whichever way main returns.
    struct WindowLeaves {
        engine::World& world;
        engine::Window* window;
        ~WindowLeaves() {
            if (window) {
                world.removeService(window);
            }
        }
    } windowLeaves{eng.world(), window.get()};
    // The desktop window's title names the level played.
    std::optional<app::WindowTitle> title;
    if (window && !window->offscreen()) {
        title.emplace(eng, *window);
        eng.addService(&*title);
    }
    struct TitleLeaves {
        engine::World& world;
        std::optional<app::WindowTitle>& title;
        ~TitleLeaves() {
            if (title) {
                world.removeService(&*title);
            }
        }
    } titleLeaves{eng.world(), title};

    std::string error;
    if (!o.game.inputScript.empty() && !engine::loadInputScriptFile(o.game.inputScript, error)) {
        return app::usageError("--input: " + error, std::cerr);
    }
    if (!eng.scenes().loadBuildList(error)) {
        std::cerr << "mazewing: " << error << "\n";
        return 1;
    }
    if (!o.replay.play.empty()) {
        const int code = runReplay(eng, o.replay, o.game.headless, std::cout, std::cerr);
        // A screenshot without a frame number is of the replay's last frame.
        if (code == 0 && window && !o.game.screenshot.empty() && !window->finishScreenshot(error)) {
            std::cerr << "mazewing: --screenshot " << o.game.screenshot << ": " << error << "\n";
            return 1;
        }
        return code;
    }
    // Every attempt at a level is recorded (a replay plays with its own copy instead).
    game::AttemptRecorder& recorder = game::AttemptRecorder::shared();
    recorder.attach(eng);
    if (!o.replay.record.empty()) {
        recorder.alsoWriteTo(o.replay.record);
    }
    // (A replay still playing ends first: it holds the engine's input.)
    struct RecorderLeaves {
        game::AttemptRecorder& recorder;
        ~RecorderLeaves() {
            game::ReplayPlayer::shared().stop();
            recorder.detach();
        }
    } recorderLeaves{recorder};
    if (o.autoplay.on) {
        app::setBotChores({o.autoplay.hints, o.autoplay.birdSeconds});
        app::setBotAdverts({o.autoplay.skipAds, o.autoplay.continueAfterLoss});
        app::CameraReport camera;
        const int code =
            app::runAutoplay(eng, o.autoplay.levels, std::cout,
                             o.autoplay.cameraReport ? &camera : nullptr, o.game.scene);
        // A dump is of the scene as the bot left it.
        if (!o.game.dumpScene.empty()) {
            std::ofstream out(o.game.dumpScene);
            out << engine::dumpSceneJson(eng.world(), eng.world().activeScene());
            if (!out) {
                std::cerr << "mazewing: cannot write " << o.game.dumpScene << "\n";
                return 1;
            }
        }
        // A screenshot without a frame number is of the bot's last frame.
        if (window && !o.game.screenshot.empty() && !window->finishScreenshot(error)) {
            std::cerr << "mazewing: --screenshot " << o.game.screenshot << ": " << error << "\n";
            return 1;
        }
        if (o.game.frameStats) {
            eng.frameStats().writeStartAndMemory(std::cout);
            eng.frameStats().write(std::cout);
        }
        return code;
    }
    // Without --scene the game opens at its title.
    const int scene = o.game.scene.value_or(0);
    if (scene >= eng.scenes().sceneCount()) {
        return app::usageError("--scene " + std::to_string(scene) + ": the build has scenes 0 to " +
                                   std::to_string(eng.scenes().sceneCount() - 1),
                               std::cerr);
    }
    if (!eng.scenes().loadScene(scene)) {
        std::cerr << "mazewing: " << eng.scenes().lastError() << "\n";
        return 1;
    }

    eng.run(o.game.frames);
    if (o.game.frameStats) {
        eng.frameStats().writeStartAndMemory(std::cout);
        eng.frameStats().write(std::cout);
    }
    if (const std::string stop = eng.input().scriptError(); !stop.empty()) {
        std::cerr << "mazewing: --input: " << stop << "\n";
        return 1;
    }

    if (!o.game.dumpScene.empty()) {
        std::ofstream out(o.game.dumpScene);
        out << engine::dumpSceneJson(eng.world(), eng.world().activeScene());
        if (!out) {
            std::cerr << "mazewing: cannot write " << o.game.dumpScene << "\n";
            return 1;
        }
    }
    if (window && !o.game.screenshot.empty()) {
        if (!window->finishScreenshot(error)) {
            std::cerr << "mazewing: --screenshot " << o.game.screenshot << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}
