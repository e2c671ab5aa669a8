#pragma once
// A headless engine on the real store scene (build index 2) at a phone's upright
// screen, with the stored first-run values when a test asks for them, and a finger
// that taps the scene's buttons through the platform's event queue.

#include "support/level_run.hpp"

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/scene/world.hpp"
#include "engine/services/adverts.hpp"
#include "engine/ui/ui.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/economy/spin.hpp"
#include "game/economy/store_manager.hpp"
#include "game/economy/wall_clock.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace storetest {

class StoreTest : public ::testing::Test {
protected:
    StoreTest() { start(); }
    ~StoreTest() override { game::setWallClock({}); }

    // A new engine; a data folder keeps the stored prefs on disk (a restart of the
    // game), none keeps them in memory.
    void start(const std::filesystem::path& dataDir = {}) {
        eng.reset();
        engine::EngineOptions o;
        o.headless = true;
        o.frameTime = dt;
        o.seed = 7;
        o.memoryPrefs = dataDir.empty();
        o.dataDir = dataDir;
        game::startUp();
        eng = std::make_unique<engine::Engine>(o);
        eng->input().setScreenSize(540, 960);
    }

    engine::World& world() { return eng->world(); }
    void frame() { eng->frame(dt); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    // What the tutorial stores on the first run of the home scene.
    static void seedFirstRun() {
        using game::SecurePrefs;
        namespace k = game::keys;
        SecurePrefs::SetInt(k::CurrentBirdPrefab, 0);
        SecurePrefs::SetInt(k::CurrentBirdMesh, 0);
        SecurePrefs::SetInt(k::CurrentCharacterPrefab, 0);
        SecurePrefs::SetInt(k::CurrentCharacterMesh, 0);
        SecurePrefs::SetString(SecurePrefs::ItemsKey(0), "Default");
        SecurePrefs::SetInt(k::ItemsCount, 1);
        SecurePrefs::SetString(k::StoreCharacter, "Default");
        SecurePrefs::SetString(k::StoreBird, "Default");
    }

    // Loads the store scene and runs its first frame.
    void loadStore() {
        std::string error;
        ASSERT_TRUE(eng->scenes().loadBuildList(error)) << error;
        ASSERT_TRUE(eng->scenes().loadScene(game::kStoreSceneIndex)) << eng->scenes().lastError();
        store = world().findComponent<game::StoreManager>();
        ASSERT_NE(store, nullptr);
        spawner = store->gameObject().getComponent<game::SpawnManager>();
        ASSERT_NE(spawner, nullptr);
        frame();
    }

    // By name: the store's interface first (other screens, such as the advert
    // controller's, use some of the same names), then the whole scene.
    static engine::GameObject* below(engine::GameObject& root, const std::string& name) {
        if (root.name() == name) {
            return &root;
        }
        for (engine::GameObject* c : root.children()) {
            if (engine::GameObject* found = below(*c, name)) {
                return found;
            }
        }
        return nullptr;
    }
    engine::GameObject& named(const std::string& name) {
        engine::GameObject* ui = world().findObject("UI");
        engine::GameObject* o = ui ? below(*ui, name) : nullptr;
        if (!o) {
            o = world().findObject(name);
        }
        if (!o) {
            throw std::runtime_error("no object '" + name + "' in the scene");
        }
        return *o;
    }
    // An entry of a category's item list ("Character", "Bird", "Skill").
    engine::GameObject& entry(const std::string& category, const std::string& name) {
        engine::GameObject* o = named(category + "Items").find(name);
        if (!o) {
            throw std::runtime_error("no entry '" + name + "' in " + category);
        }
        return *o;
    }

    // On screen and on top: a player could tap it.
    static bool onScreen(const engine::GameObject& element) { return testsupport::onTop(element); }

    // A finger taps the middle of the object's rectangle and lifts in the next frame.
    void tap(engine::GameObject& button) {
        testsupport::tap(eng->input(), button, [this] { frame(); });
    }
    void tap(const std::string& name) { tap(named(name)); }
    // Presses an entry of the list on show.
    void press(const std::string& category, const std::string& name) {
        tap(*entry(category, name).find("Button"));
    }

    // Frames until a rewarded video can be shown (a moment after the game starts).
    bool rewardedReady() {
        for (int i = 0; i < 200 && !engine::adverts().isReady("rewardedVideo"); ++i) {
            frame();
        }
        return engine::adverts().isReady("rewardedVideo");
    }
    // Frames until the video on screen has closed by itself; false when it did not.
    bool watchToTheEnd() {
        for (int i = 0; i < 100000 && engine::adverts().showing(); ++i) {
            frame();
        }
        return engine::adverts().showing() == nullptr;
    }

    static int stored(const char* key) { return game::SecurePrefs::GetInt(key, 0); }
    static std::string storedText(const std::string& key) {
        return game::SecurePrefs::GetString(key, "");
    }

    double dt = 1.0 / 60.0;
    std::unique_ptr<engine::Engine> eng;
    game::StoreManager* store = nullptr;
    game::SpawnManager* spawner = nullptr;
};

} // namespace storetest
