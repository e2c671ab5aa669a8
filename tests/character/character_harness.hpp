#pragma once
// A headless engine for the character tests: the real assets plus the test models of
// tests/fixtures/character (templates under "chartest/"), the test animation set, and
// helpers to load scene files, press fingers and the mouse through the platform's
// event queue, and step whole frames.

#include "engine/anim/animation_data.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/core/paths.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/world.hpp"
#include "game/startup.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace chartest {

namespace fs = std::filesystem;

inline fs::path fixtures() {
    return fs::path(MAZEWING_TEST_FIXTURES) / "character";
}

inline std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The assets folder the engine reads, for the life of this object: every entry of the
// real one (through links) and, in templates/chartest, the test models.
class TestAssets {
public:
    TestAssets() : original_(engine::paths::assets()) {
        root_ = fs::temp_directory_path() /
                ("mazewing-chartest-" + std::to_string(static_cast<long>(::getpid())));
        fs::remove_all(root_);
        fs::create_directories(root_ / "templates");
        for (const fs::directory_entry& e : fs::directory_iterator(original_)) {
            if (e.path().filename() != "templates") {
                fs::create_symlink(e.path(), root_ / e.path().filename());
            }
        }
        if (fs::exists(original_ / "templates")) {
            for (const fs::directory_entry& e : fs::directory_iterator(original_ / "templates")) {
                fs::create_symlink(e.path(), root_ / "templates" / e.path().filename());
            }
        }
        fs::create_symlink(fixtures() / "templates", root_ / "templates" / "chartest");
        engine::paths::setAssets(root_);
    }
    ~TestAssets() {
        engine::paths::setAssets(original_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TestAssets(const TestAssets&) = delete;
    TestAssets& operator=(const TestAssets&) = delete;

private:
    fs::path original_;
    fs::path root_;
};

// A one-triangle mesh, enough to tell bodies apart by name.
inline void addTestMesh(const std::string& name) {
    auto m = std::make_shared<engine::MeshData>();
    m->name = name;
    m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m->indices = {0, 1, 2};
    engine::MeshLibrary::get().add(m);
}

// A clip of `seconds` holding one constant level (so what is heard is easy to measure).
inline void addLevelClip(const std::string& name, float level, double seconds, bool loop) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->sampleRate = 44100;
    c->samples.assign(static_cast<std::size_t>(seconds * c->sampleRate),
                      engine::AudioClip::toSample(level));
    c->loop = loop;
    engine::AudioClipLibrary::get().add(c);
}

void registerTestAnimations();

// One physics step per frame: frames are exactly the fixed step long.
constexpr double kStep = 0.02;

class CharacterTest : public ::testing::Test {
protected:
    CharacterTest() : eng(options()) {
        game::startUp();
        for (const char* m :
             {"chartest-body-0", "chartest-body-1", "chartest-bird-0", "chartest-bird-1"}) {
            addTestMesh(m);
        }
        registerTestAnimations();
        engine::clearTemplateCache();
        in().setScreenSize(1080, 1920);
    }

    static engine::EngineOptions options() { return testsupport::headlessOptions(kStep, 7); }

    engine::World& world() { return eng.world(); }
    engine::Input& in() { return eng.input(); }
    engine::PhysicsWorld& physics() { return *engine::PhysicsWorld::of(world()); }

    void frame(double seconds = kStep) { eng.frame(seconds); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    // Loads a scene file as build index `index` of a build list of copies of it.
    void loadScene(const fs::path& file, int index = 3) {
        std::vector<fs::path> list(static_cast<std::size_t>(index + 1), file);
        eng.scenes().setBuildList(list);
        ASSERT_TRUE(eng.scenes().loadScene(index)) << eng.scenes().lastError();
    }
    // Loads a scene of the real build list.
    bool loadBuildScene(int index) {
        std::string error;
        if (!eng.scenes().loadBuildList(error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return eng.scenes().loadScene(index);
    }

    engine::GameObject* find(const std::string& name) { return world().findObject(name); }

    // Platform events, through the queue the window and input scripts use.
    void touch(engine::InputEvent::Kind kind, std::int64_t finger, glm::vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = finger;
        e.position = p;
        in().queue(e);
    }
    void touchDown(std::int64_t finger, glm::vec2 p) {
        touch(engine::InputEvent::Kind::TouchDown, finger, p);
    }
    void touchMove(std::int64_t finger, glm::vec2 p) {
        touch(engine::InputEvent::Kind::TouchMove, finger, p);
    }
    void touchUp(std::int64_t finger, glm::vec2 p) {
        touch(engine::InputEvent::Kind::TouchUp, finger, p);
    }
    void mouse(engine::InputEvent::Kind kind, glm::vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.position = p;
        e.button = 0;
        in().queue(e);
    }

    void installScript(const std::string& text) {
        auto parsed = engine::parseInputScript(text, "test script");
        ASSERT_TRUE(parsed.script) << parsed.error;
        in().installScript(std::move(*parsed.script));
    }

    TestAssets assets;
    engine::Engine eng;
};

inline void registerTestAnimations() {
    static const bool done = [] {
        const std::string error = engine::AnimationLibrary::get().addFromText(
            "chartest-character", readText(fixtures() / "animations" / "chartest-character.json"));
        EXPECT_EQ(error, "");
        return true;
    }();
    (void)done;
}

} // namespace chartest
