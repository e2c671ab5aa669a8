#pragma once
// A headless engine on the game's real build list for the title and home scenes:
// loads a scene, steps frames, taps interface elements by name or path where they
// are on screen (through the platform's event queue), and waits for scene loads.

#include "engine/audio/audio.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/scene/world.hpp"
#include "engine/services/adverts.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace hometest {

constexpr double kFrame = 1.0 / 60.0;

class HomeTest : public ::testing::Test {
protected:
    HomeTest() : eng(options()) {
        game::startUp();
        eng.input().setScreenSize(540, 960);
        std::string error;
        EXPECT_TRUE(eng.scenes().loadBuildList(error)) << error;
    }

    static engine::EngineOptions options() {
        engine::EngineOptions o;
        o.headless = true;
        o.frameTime = kFrame;
        o.seed = 7;
        o.memoryPrefs = true;
        return o;
    }

    engine::World& world() { return eng.world(); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    static void store(const char* key, int value) { game::SecurePrefs::SetInt(key, value); }
    static int stored(const char* key, int fallback) {
        return game::SecurePrefs::GetInt(key, fallback);
    }

    // Loads scene `index` at once and runs its first frame.
    void load(int index) {
        ASSERT_TRUE(eng.scenes().loadScene(index)) << eng.scenes().lastError();
        frame();
    }
    // The home scene after the first run's tutorial and settings, once the adverts
    // a level press may ask for are ready.
    void loadHomeFirstRunDone() {
        store(game::keys::FirstTutorial, 1);
        load(1);
        advertsReady();
    }
    // Frames until the advert service has its placements (a moment after the
    // controller starts): a level of 4 and up starts only after its interstitial.
    void advertsReady() {
        for (int i = 0; i < 240 && !engine::adverts().isReady("video"); ++i) {
            frame();
        }
        ASSERT_TRUE(engine::adverts().isReady("video"));
    }
    // Frames until `key` reads `value` (an advert in between); false after 20 s.
    bool waitFor(const char* key, int value) {
        for (int i = 0; i < 1200 && stored(key, -1) != value; ++i) {
            frame();
        }
        return stored(key, -1) == value;
    }

public:
    engine::GameObject* find(const std::string& nameOrPath) {
        return engine::ui::findElement(world(), nameOrPath, nullptr);
    }

    // A scene root by name (roots outside the interface too).
    engine::GameObject* root(const std::string& name) {
        for (engine::GameObject* r : world().roots()) {
            if (r->name() == name) {
                return r;
            }
        }
        return nullptr;
    }

protected:
    bool shown(const std::string& nameOrPath) {
        engine::GameObject* o = find(nameOrPath);
        return o && engine::ui::onScreen(*o, nullptr);
    }

    // A finger lands on the middle of the element and lifts in the next frame.
    void tap(const std::string& nameOrPath) {
        std::string why;
        engine::GameObject* o = engine::ui::findElement(world(), nameOrPath, &why);
        ASSERT_NE(o, nullptr) << "tap " << nameOrPath << ": " << why;
        ASSERT_TRUE(engine::ui::onScreen(*o, &why)) << "tap " << nameOrPath << ": " << why;
        const glm::vec2 at = engine::ui::screenRectOf(*o).center();
        // A cover fading out may still lie over it for a moment: a player waits.
        for (int i = 0; i < 120 && !onTop(*o, at); ++i) {
            frame();
        }
        ASSERT_TRUE(onTop(*o, at)) << "tap " << nameOrPath << ": something lies over it";
        touch(engine::InputEvent::Kind::TouchDown, at);
        frame();
        touch(engine::InputEvent::Kind::TouchUp, at);
        frame();
    }
    static bool onTop(const engine::GameObject& element, glm::vec2 at) {
        for (const engine::GameObject* hit = engine::ui::elementAt(at); hit; hit = hit->parent()) {
            if (hit == &element) {
                return true;
            }
        }
        return false;
    }
    // A finger slides across the screen from `from` to `to` (pixels, bottom-left
    // origin) over `steps` frames.
    void swipe(glm::vec2 from, glm::vec2 to, int steps = 10) {
        touch(engine::InputEvent::Kind::TouchDown, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            touch(engine::InputEvent::Kind::TouchMove,
                  from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            frame();
        }
        touch(engine::InputEvent::Kind::TouchUp, to);
        frame();
        frame();
    }
    void touch(engine::InputEvent::Kind kind, glm::vec2 at) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = 1;
        e.position = at;
        eng.input().queue(e);
    }

    // Frames until scene `index` is active (a background load reads on a worker
    // thread, so real time passes too). False after 30 s.
    bool waitForScene(int index) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (eng.scenes().activeSceneIndex() != index) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        frame();
        return true;
    }

    bool musicPlaying() {
        game::SoundManager* sounds = game::SoundManager::Instance();
        if (!sounds) {
            return false;
        }
        for (const auto& entry : sounds->sounds) {
            if (entry && entry->name == "Music") {
                return entry->source && entry->source->isPlaying();
            }
        }
        return false;
    }

    engine::Engine eng;
};

} // namespace hometest
