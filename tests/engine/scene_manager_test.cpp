// Loading scenes by build index: at once and in the background, kept objects, and
// broken files that leave the running scene alone.

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/scene/registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Keeps count of its live instances, so a test can see when a scene's components are built and
// destroyed. The count is static and carries over between tests, so it starts at 0 only if each
// earlier engine destroyed its objects.
class Counter : public engine::Behaviour {
public:
    static int alive;
    Counter() { ++alive; }
    ~Counter() override { --alive; }
};
int Counter::alive = 0;

// Gives each test a fresh engine and three scene files in a folder named after the process id.
class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Registry::get().add<Counter>("Counter");
        dir = fs::temp_directory_path() / ("mazewing-scenes-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        write("a.json", R"({"format": "mazewing-scene", "version": 1, "objects": [
            {"name": "A root", "components": [{"type": "Counter"}]}]})");
        write("b.json", R"({"format": "mazewing-scene", "version": 1, "objects": [
            {"name": "B root", "children": [{"name": "B child"}]}]})");
        write("broken.json", R"({"format": "mazewing-scene", "version": 1, "objects": [
            {"name": "X", "components": [{"type": "NoSuchThing"}]}]})");
        engine::EngineOptions o;
        o.memoryPrefs = true;
        eng = std::make_unique<engine::Engine>(o);
        // The position in this list is the build index: 0 is a.json, 1 is b.json and 2 is
        // broken.json. The broken file may stand in the list, as its fault shows only when it is
        // loaded.
        eng->scenes().setBuildList({dir / "a.json", dir / "b.json", dir / "broken.json"});
    }
    void TearDown() override {
        // The engine goes first, so nothing in it can still be reading the files when the folder
        // is removed.
        eng.reset();
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    std::vector<std::string> rootNames() {
        std::vector<std::string> names;
        for (auto* r : eng->world().roots()) {
            names.push_back(r->name());
        }
        return names;
    }

    fs::path dir;
    std::unique_ptr<engine::Engine> eng;
};

TEST_F(SceneManagerTest, LoadReplacesTheSceneAndKeepsKeptObjects) {
    ASSERT_TRUE(eng->scenes().loadScene(0));
    EXPECT_EQ(eng->scenes().activeSceneIndex(), 0);
    EXPECT_EQ(Counter::alive, 1);
    engine::GameObject& keeper = eng->world().createObject("Keeper");
    eng->world().keepAcrossLoads(keeper);
    // The Ref is what gets checked after the load, because it can tell whether the object still
    // exists; a plain reference cannot.
    engine::Ref<engine::GameObject> kept(&keeper);

    ASSERT_TRUE(eng->scenes().loadScene(1));
    EXPECT_EQ(eng->scenes().activeSceneIndex(), 1);
    // No frame has run since the load, so the old scene's components are destroyed by the time
    // loadScene returns.
    EXPECT_EQ(Counter::alive, 0);
    EXPECT_TRUE(kept);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Keeper", "B root"}));
}

TEST_F(SceneManagerTest, BrokenSceneLeavesTheRunningOneAndSaysWhy) {
    ASSERT_TRUE(eng->scenes().loadScene(0));
    // These failures are expected, so the log's echo is off while they happen.
    engine::log::setEcho(false);
    EXPECT_FALSE(eng->scenes().loadScene(2));
    EXPECT_FALSE(eng->scenes().loadScene(7));
    engine::log::setEcho(true);
    EXPECT_EQ(eng->scenes().activeSceneIndex(), 0);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"A root"}));
    EXPECT_NE(eng->scenes().lastError().find("no scene with build index 7"), std::string::npos);
    // lastError keeps only the latest failure, which was index 7, so index 2 is loaded again to
    // get its message back.
    ASSERT_TRUE(eng->scenes().loadScene(2) == false);
    EXPECT_NE(eng->scenes().lastError().find("NoSuchThing"), std::string::npos);
}

TEST_F(SceneManagerTest, BackgroundLoadReportsProgressAndSwapsAtAFrameStart) {
    ASSERT_TRUE(eng->scenes().loadScene(0));
    auto load = eng->scenes().loadSceneAsync(1);
    // The swap happens inside frame(), and none has run yet, so this holds however quickly the
    // file is read.
    EXPECT_FALSE(load->isDone());
    // The old scene keeps running until the load is in place.
    int frames = 0;
    // The limit turns a load that never finishes into a failure after 5000 frames instead of a
    // hang.
    while (!load->isDone() && frames < 5000) {
        // Progress stops at 0.9 while the new scene waits to be swapped in, and reaches 1 only
        // with the swap.
        EXPECT_LE(load->progress(), 0.9f);
        EXPECT_EQ(eng->scenes().activeSceneIndex(), 0);
        eng->frame(1.0 / 60.0);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let the reader work
    }
    ASSERT_TRUE(load->isDone());
    EXPECT_TRUE(load->error().empty());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(eng->scenes().activeSceneIndex(), 1);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"B root"}));
}

TEST_F(SceneManagerTest, BrokenBackgroundLoadEndsWithAnError) {
    ASSERT_TRUE(eng->scenes().loadScene(0));
    engine::log::setEcho(false);
    auto load = eng->scenes().loadSceneAsync(2);
    for (int i = 0; i < 5000 && !load->isDone(); ++i) {
        eng->frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine::log::setEcho(true);
    // A failed load also counts as done, so a caller has to look at error() to tell the two
    // outcomes apart.
    ASSERT_TRUE(load->isDone());
    EXPECT_NE(load->error().find("NoSuchThing"), std::string::npos);
    EXPECT_EQ(eng->scenes().activeSceneIndex(), 0);
}

} // namespace
