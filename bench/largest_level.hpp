#pragma once
// The largest level (27, build index 5) drawn offscreen at 1280 x 720, brought to the
// views the drawing benchmarks measure: the fly-over, the character camera behind the
// character looking across the maze, and the bird's view from above.

#include "engine/core/random.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
#include "engine/services/adverts.hpp"
#include "engine/services/analytics.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"

#include <glm/trigonometric.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace mazebench {

using namespace engine;

// Every benchmark fixture keeps its own engine to the end of the process, and
// benchmarks may run in any order: before a fixture is used, its world resolves
// handles again and its stored prefs, analytics and adverts are the ones in use.
inline void makeCurrent(Engine& eng) {
    eng.world().makeCurrent();
    installPrefs(&eng.prefs());
    installAnalytics(&eng.analytics());
    installAdverts(&eng.adverts());
}

class LargestLevel {
public:
    enum class View { FlyOver, Follow, Bird };

    bool build(std::string& error) {
        game::startUp();
        EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        o.seed = kSeed;
        eng = std::make_unique<Engine>(o);
        window = openOffscreenWindow(*eng, 1280, 720, error);
        if (!window) {
            return false;
        }
        eng->input().setScreenSize(1280, 720);
        if (!eng->scenes().loadBuildList(error)) {
            return false;
        }
        return startFlyOver(error);
    }

    // Brings the level to the view, from whichever view it was left in: the bird
    // and the character camera switch back and forth; the fly-over comes back by
    // loading the level again. Runs without drawing.
    bool show(View v, std::string& error) {
        makeCurrent(*eng);
        if (v == view_) {
            return true;
        }
        if (v == View::FlyOver) {
            return startFlyOver(error);
        }
        World& w = eng->world();
        w.time().timeScale = 1.0f;
        if (view_ == View::FlyOver) {
            for (int i = 0; i < 1200 && !hub->InGameSkillMenu->activeSelf(); ++i) {
                eng->frame();
            }
            auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
            if (!shop) {
                error = "the fly-over never opened the skill shop";
                return false;
            }
            shop->Close();
            settle();
            // Somewhere in the maze's lower half, facing its middle.
            GameObject& c = *hub->_character;
            const glm::vec3 centre = hub->currentShowLevelRef;
            c.setPosition({c.position().x, c.position().y, c.position().z - 8.0f});
            const glm::vec3 d = centre - c.position();
            hub->char_Cam->setEulerAngles({11.0f, glm::degrees(std::atan2(d.x, d.z)), 0.0f});
            settle();
            view_ = View::Follow;
        }
        if (v != view_) {
            game::CanvasController::_canvasController->SwitchCam();
            settle();
            view_ = v;
        }
        return true;
    }

    std::unique_ptr<Engine> eng;
    std::unique_ptr<Window> window;
    game::Objects* hub = nullptr;

private:
    static constexpr std::uint64_t kSeed = 3;

    // The level scene loaded afresh and held two seconds into its fly-over.
    bool startFlyOver(std::string& error) {
        makeCurrent(*eng);
        engine::random().seed(kSeed);
        game::SecurePrefs::SetInt("CurrentLevel", 27);
        eng->world().time().timeScale = 1.0f;
        // The window hears of the old scene's removed components (it keeps drawing
        // data for them), though it draws none of the frames here.
        eng->addService(window.get());
        const bool loaded = eng->scenes().loadScene(5);
        eng->world().removeService(window.get());
        if (!loaded) {
            error = "cannot load the level scene: " + eng->scenes().lastError();
            return false;
        }
        hub = game::Objects::instance.get();
        if (!hub || !hub->_character) {
            error = "the level scene has no Objects or no character";
            return false;
        }
        for (int i = 0; i < 120; ++i) { // two seconds into the fly-over
            eng->frame();
        }
        eng->world().time().timeScale = 0.0f; // held there
        view_ = View::FlyOver;
        return true;
    }

    // Frames until the cover has faded away.
    void settle() {
        for (int i = 0; i < 90; ++i) {
            eng->frame();
        }
    }
    View view_ = View::FlyOver;
};

// The one level every drawing benchmark uses, built on first use and kept to the end
// of the process (its window's context outlives every run); nullptr with `error`
// when it cannot be built.
inline LargestLevel* sharedLargestLevel(std::string& error) {
    static LargestLevel* level = new LargestLevel;
    static std::string buildError;
    static bool built = level->build(buildError);
    error = buildError;
    return built ? level : nullptr;
}

} // namespace mazebench
