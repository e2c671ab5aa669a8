#pragma once
// A real level scene of the build list played headless at 60 frames per second by
// a scripted finger: the fly-over runs, the skill shop is closed by its button, and
// the finger holds the touch stick towards points of the level (tiles of the
// level's own map file), as a player would, to run the character into hazards.

#include "engine/anim/animation.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/core/paths.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/world.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace hazardtest {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kTile = 2.0f;

struct Tile {
    int row = 0;
    int col = 0;
};

inline glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}

// The first button under `root` whose press calls `method`.
inline engine::Button* buttonCalling(engine::GameObject& root, const std::string& method) {
    std::vector<engine::Button*> buttons;
    root.getComponentsInChildren<engine::Button>(buttons);
    for (engine::Button* b : buttons) {
        for (const engine::MethodCall& call : b->onClick) {
            if (call.method == method) {
                return b;
            }
        }
    }
    return nullptr;
}

inline bool isUnder(const engine::GameObject* o, const engine::GameObject* root) {
    for (; o; o = o->parent()) {
        if (o == root) {
            return true;
        }
    }
    return false;
}

class HazardRun : public ::testing::Test {
protected:
    HazardRun() : eng(options()) { game::startUp(); }

    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 5); }

    engine::World& world() { return eng.world(); }
    engine::Input& in() { return eng.input(); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    // Frames until `done` holds, at most `limit`; the number run.
    int framesUntil(const std::function<bool()>& done, int limit) {
        return testsupport::framesUntil([this] { frame(); }, done, limit);
    }

    void touch(engine::InputEvent::Kind kind, std::int64_t finger, glm::vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = finger;
        e.position = p;
        in().queue(e);
    }

    // Stores "CurrentLevel" and the equipped character, loads its level scene, runs the fly-over
    // and closes the skill shop: the countdown runs and the character can be steered.
    void play(int level, int characterPrefab = 0) {
        readMap(level);
        game::SecurePrefs::SetInt("CurrentLevel", level);
        // The store's equipped character: its model and its first look.
        game::SecurePrefs::SetInt("CurrentCharacterPrefab", characterPrefab);
        game::SecurePrefs::SetInt("CurrentCharacterMesh", 3 * characterPrefab);
        std::string error;
        ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
        ASSERT_TRUE(eng.scenes().loadScene(3 + (level - 1) / 9)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        ASSERT_NE(hub, nullptr);
        ASSERT_LT(framesUntil([&] { return hub->InGameSkillMenu->activeInHierarchy(); }, 1200),
                  1200)
            << "the skill shop never opened";
        engine::Button* close = buttonCalling(*hub->InGameSkillMenu, "Close");
        ASSERT_NE(close, nullptr);
        const glm::vec2 at =
            close->gameObject().getComponent<engine::RectTransform>()->screenRect().center();
        touch(engine::InputEvent::Kind::TouchDown, 2, at);
        frame();
        touch(engine::InputEvent::Kind::TouchUp, 2, at);
        ASSERT_LT(framesUntil([&] { return timer() && timer()->enabled(); }, 120), 120)
            << "closing the shop did not start the countdown";
        character = hub->_character.get();
        ASSERT_NE(character, nullptr);
        state = character->getComponent<game::CharState>();
        health = character->getComponent<game::CharHealth>();
        controller = character->getComponent<game::CharController>();
        stick = game::FloatingJoystick::_instance.get();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(health, nullptr);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(stick, nullptr);
        origin = hub->currentLevel->position();
        origin.y = 0.0f;
    }

    void readMap(int level) {
        char name[32];
        std::snprintf(name, sizeof name, "level-%02d.txt", level);
        std::ifstream file(engine::paths::assets() / "levels" / name);
        ASSERT_TRUE(file) << name;
        std::string line;
        bool inMap = false;
        rows.clear();
        while (std::getline(file, line)) {
            if (inMap && !line.empty()) {
                rows.push_back(line);
            }
            inMap = inMap || line == "map:";
        }
        ASSERT_FALSE(rows.empty()) << name;
    }
    char at(Tile t) const {
        return rows[static_cast<std::size_t>(t.row)][static_cast<std::size_t>(t.col)];
    }
    // A tile's centre on the floor; map columns run towards -x, rows towards +z.
    glm::vec3 centre(Tile t) const {
        const float w = static_cast<float>(rows[0].size());
        const float h = static_cast<float>(rows.size());
        return origin + glm::vec3((w / 2.0f - static_cast<float>(t.col) - 0.5f) * kTile, 0.0f,
                                  (static_cast<float>(t.row) + 0.5f - h / 2.0f) * kTile);
    }
    Tile find(char symbol) const {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int c = 0; c < static_cast<int>(rows[0].size()); ++c) {
                if (at({r, c}) == symbol) {
                    return {r, c};
                }
            }
        }
        ADD_FAILURE() << "the map has no '" << symbol << "'";
        return {};
    }

    game::Timer* timer() { return hub ? hub->gameObject().getComponent<game::Timer>() : nullptr; }
    float healthFill() const { return health->healthImage ? health->healthImage->fillAmount : -1; }

    // One frame of the finger holding the stick towards a world point: down on the
    // stick's area first, then off the ring's centre by a full deflection, turned
    // so the character runs that way as seen from its camera.
    void holdTowards(const glm::vec3& target) {
        const glm::vec2 want = flat(target - character->position());
        engine::GameObject* cam = controller->_mainCamera.get();
        if (!cam) {
            cam = hub->char_Cam.get();
        }
        const glm::vec2 f = flat(cam->forward());
        const glm::vec2 r = flat(cam->right());
        const float det = f.x * r.y - r.x * f.y;
        if (!fingerDown || !stick->pressed) {
            if (fingerDown) {
                release();
                frame();
                return;
            }
            const engine::ScreenRect sr =
                stick->gameObject().getComponent<engine::RectTransform>()->screenRect();
            fingerBase = sr.min + sr.size() * glm::vec2(0.3f, 0.25f);
            touch(engine::InputEvent::Kind::TouchDown, kFinger, fingerBase);
            fingerDown = true;
            frame();
            return;
        }
        glm::vec2 dir{0.0f, 1.0f};
        if (std::abs(det) > 1e-4f && glm::length(want) > 1e-4f) {
            dir = glm::normalize(glm::vec2((f.x * want.y - want.x * f.y) / det,
                                           (want.x * r.y - r.x * want.y) / det));
        }
        const engine::RectTransform& ring = *stick->background;
        const float radius =
            ring.rectSize().x * 0.5f * engine::ui::scaleFactorOf(ring.gameObject());
        touch(engine::InputEvent::Kind::TouchMove, kFinger, fingerBase + dir * radius * 1.1f);
        frame();
    }
    void release() {
        if (fingerDown) {
            touch(engine::InputEvent::Kind::TouchUp, kFinger, fingerBase);
            fingerDown = false;
        }
    }
    // Runs to the centre of `t` (straight: the caller picks tiles in line); false
    // when it is not reached within `limit` frames.
    bool runTo(Tile t, int limit = 600) {
        const glm::vec3 goal = centre(t);
        for (int n = 0; n < limit; ++n) {
            if (glm::distance(flat(character->position()), flat(goal)) < 0.3f) {
                release();
                frame();
                return true;
            }
            holdTowards(goal);
        }
        release();
        return false;
    }
    // Holds the stick towards `target` until `done` holds; the frames it took, or
    // -1 after `limit`.
    int pushUntil(const glm::vec3& target, const std::function<bool()>& done, int limit = 600) {
        for (int n = 0; n < limit; ++n) {
            if (done()) {
                return n;
            }
            holdTowards(target);
        }
        return -1;
    }

    static constexpr std::int64_t kFinger = 7;

    engine::Engine eng;
    game::Objects* hub = nullptr;
    engine::GameObject* character = nullptr;
    game::CharState* state = nullptr;
    game::CharHealth* health = nullptr;
    game::CharController* controller = nullptr;
    game::FloatingJoystick* stick = nullptr;
    glm::vec3 origin{0.0f};
    std::vector<std::string> rows;
    bool fingerDown = false;
    glm::vec2 fingerBase{0.0f};
};

} // namespace hazardtest
