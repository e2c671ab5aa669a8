#pragma once
// The largest level (27, build index 5) drawn offscreen at 1280 x 720, brought to the
// views the drawing benchmarks measure: the fly-over, the character camera behind the
// character looking across the maze, and the bird's view from above.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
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

class LargestLevel {
public:
    enum class View { FlyOver, Follow, Bird };

    bool build(std::string& error) {
        game::startUp();
        EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        o.seed = 3;
        eng = std::make_unique<Engine>(o);
        window = openOffscreenWindow(*eng, 1280, 720, error);
        if (!window) {
            return false;
        }
        eng->input().setScreenSize(1280, 720);
        game::SecurePrefs::SetInt("CurrentLevel", 27);
        if (!eng->scenes().loadBuildList(error) || !eng->scenes().loadScene(5)) {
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
        return true;
    }

    // Brings the level to the view (they come in this order; the bird and the
    // character camera switch back and forth). Runs without drawing.
    bool show(View v, std::string& error) {
        if (v == view_) {
            return true;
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
