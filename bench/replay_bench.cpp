// What recording every attempt costs the main thread: a level frame with and without
// the recorder, and the copy taken when an attempt ends (the file itself is encoded
// and written on a worker thread). Target: recording adds no more than a few
// microseconds to a frame, and the end's copy of a two-minute attempt stays well
// under a frame (16 ms).

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/replay.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct LevelScene {
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::ReplayRecorder> recorder;
    bool ok = false;

    explicit LevelScene(bool record) {
        engine::log::setEcho(false);
        game::startUp();
        engine::EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        o.seed = 1;
        eng = std::make_unique<engine::Engine>(o);
        if (record) {
            recorder = std::make_unique<engine::ReplayRecorder>(*eng);
        }
        game::SecurePrefs::SetInt("CurrentLevel", 1);
        std::string error;
        ok = eng->scenes().loadBuildList(error) && eng->scenes().loadScene(3);
    }

    // A frame with a finger held on the screen and moving, as on the touch stick.
    void frame(int i) {
        engine::InputEvent e;
        e.kind = i == 0 ? engine::InputEvent::Kind::TouchDown : engine::InputEvent::Kind::TouchMove;
        e.finger = 1;
        e.position = {200.0f + static_cast<float>(i % 50), 400.0f};
        eng->input().queue(e);
        eng->frame();
    }
};

void BM_LevelFrame(benchmark::State& state) {
    LevelScene scene(state.range(0) != 0);
    if (!scene.ok) {
        state.SkipWithError("the level scene did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        scene.frame(i++);
    }
    state.SetLabel(state.range(0) != 0 ? "recorded" : "not recorded");
}
BENCHMARK(BM_LevelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Two minutes at 60 frames a second, each with a touch event.
void BM_AttemptEndCopy(benchmark::State& state) {
    engine::ReplayData replay;
    replay.version = engine::gameVersion();
    replay.frames.resize(7200);
    for (engine::ReplayFrame& f : replay.frames) {
        f.ns = 16'666'667;
        f.events.resize(1);
    }
    for (auto _ : state) {
        auto copy = std::make_shared<engine::ReplayData>(replay);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_AttemptEndCopy)->Unit(benchmark::kMillisecond);

// The worker's part: encoding the same attempt.
void BM_AttemptEncode(benchmark::State& state) {
    engine::ReplayData replay;
    replay.version = engine::gameVersion();
    replay.frames.resize(7200);
    for (engine::ReplayFrame& f : replay.frames) {
        f.ns = 16'666'667;
        f.events.resize(1);
    }
    for (auto _ : state) {
        auto bytes = engine::encodeReplay(replay);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_AttemptEncode)->Unit(benchmark::kMillisecond);

} // namespace
