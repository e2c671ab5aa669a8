#pragma once
// A headless engine at 60 frames per second on the real level scenes of the build
// list (build indexes 3 to 5), with the game's sound manager added to the scene and
// helpers to play an attempt up to the point a menu shows, to tap the screens'
// buttons through the platform's event queue, and to step whole frames.

#include "engine/audio/audio.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/scene/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/screens/loading_screen.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace menutest {

constexpr double kFrame = 1.0 / 60.0;

class MenuTest : public ::testing::Test {
protected:
    MenuTest() : eng(options()) {
        game::startUp();
        eng.input().setScreenSize(1920, 1080); // the level screens are laid out landscape
    }

    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 11); }

    engine::World& world() { return eng.world(); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    // Loads level scene `buildIndex` with stored "CurrentLevel" = level and runs its
    // first frame (the level is shown and reset, the fly-over waits to begin).
    void load(int buildIndex, int level) {
        game::SecurePrefs::SetInt(game::keys::CurrentLevel, level);
        std::string error;
        ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
        ASSERT_TRUE(eng.scenes().loadScene(buildIndex)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        ASSERT_NE(hub, nullptr);
        if (!game::SoundManager::Instance()) {
            ASSERT_NE(engine::instantiateTemplate(world(), "sound_manager"), nullptr);
        }
        ASSERT_NE(game::SoundManager::Instance(), nullptr);
        character = hub->_character.get();
        ASSERT_NE(character, nullptr) << "the scene's spawner made no character";
        // Models that do not carry the character's behaviours yet get the two the
        // menus switch.
        if (!character->getComponent<game::CharController>()) {
            character->addComponent<game::CharController>();
        }
        controller = character->getComponent<game::CharController>();
        frame();
        pause = game::PauseMenu::_instance.get();
        ASSERT_NE(pause, nullptr);
        canvas = game::CanvasController::_canvasController.get();
        ASSERT_NE(canvas, nullptr);
        countdown = hub->gameObject().getComponent<game::Timer>();
        ASSERT_NE(countdown, nullptr);
        loading = hub->LoadingScreen->getComponent<game::LoadingScreen>();
        ASSERT_NE(loading, nullptr);
    }

    // Runs the fly-over to its end and closes the skill shop: the attempt is on,
    // the countdown running.
    void play() {
        for (int i = 0; i < 900 && !hub->InGameSkillMenu->activeSelf(); ++i) {
            frame();
        }
        ASSERT_TRUE(hub->InGameSkillMenu->activeSelf()) << "the fly-over never opened the shop";
        auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
        ASSERT_NE(shop, nullptr);
        shop->Close();
        frame();
        ASSERT_TRUE(countdown->enabled());
        ASSERT_TRUE(hub->InGameCanvas->activeInHierarchy());
        // The fly-over's cover lifts off the screen (it lies over the buttons).
        if (game::FadeController* fade = game::FadeController::instance.get()) {
            for (int i = 0; i < 120 && !fade->FadeState.empty(); ++i) {
                frame();
            }
            ASSERT_TRUE(fade->FadeState.empty()) << "the cover never lifted";
        }
    }

    // Frames until scene build `index` is the active scene: a background load reads
    // its file on a worker thread, so the frames give it real time too. False after
    // 30 s.
    bool waitForScene(int index) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (eng.scenes().activeSceneIndex() != index) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        return true;
    }

    // The level ends as the end trigger ends it: the character stopped, the
    // countdown off, the in-game screen hidden and the win menu shown.
    void win() {
        controller->setEnabled(false);
        countdown->setEnabled(false);
        hub->InGameCanvas->setActive(false);
        hub->YOUWINMenu->setActive(true);
        frame();
    }

    // On screen and on top: a player could tap it.
    static bool onScreen(const engine::GameObject& element) { return testsupport::onTop(element); }

    // A finger taps the middle of the object's rectangle (through the platform's
    // event queue) and lifts in the next frame.
    void tap(engine::GameObject& button) {
        testsupport::tap(eng.input(), button, [this] { frame(); });
    }

    // A child of a screen by its path of names.
    static engine::GameObject& child(const engine::Ref<engine::GameObject>& screen,
                                     const std::string& path) {
        engine::GameObject* found = screen ? screen->find(path) : nullptr;
        if (!found) {
            throw std::runtime_error("no '" + path + "' on the screen");
        }
        return *found;
    }

    engine::GameObject& pausePanel() { return *canvas->PauseMenu; }
    engine::GameObject& pauseButton() { return child(hub->InGameCanvas, "PauseButton"); }
    engine::GameObject& dialogButton(const std::string& which) {
        return child(hub->AreUSureMenu, "Dialog/" + which + "Button");
    }

    // The audio source of a named sound of the sound manager.
    static engine::AudioSource& sound(const std::string& name) {
        for (const auto& entry : game::SoundManager::Instance()->sounds) {
            if (entry && entry->name == name && entry->source) {
                return *entry->source;
            }
        }
        throw std::runtime_error("no sound '" + name + "'");
    }

    static int stored(const char* key, int fallback) {
        return game::SecurePrefs::GetInt(key, fallback);
    }
    static int storedLevel() { return stored(game::keys::Level, game::keys::LevelDefault); }
    static int storedCurrentLevel() {
        return stored(game::keys::CurrentLevel, game::keys::CurrentLevelDefault);
    }

    engine::Engine eng;
    game::Objects* hub = nullptr;
    engine::GameObject* character = nullptr;
    game::CharController* controller = nullptr;
    game::PauseMenu* pause = nullptr;
    game::CanvasController* canvas = nullptr;
    game::Timer* countdown = nullptr;
    game::LoadingScreen* loading = nullptr;
};

} // namespace menutest
