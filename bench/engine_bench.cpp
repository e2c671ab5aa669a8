// Frame and scene-load costs of a level scene.

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/startup.hpp"
#include "headless_engine.hpp"

#include <benchmark/benchmark.h>

namespace {

// One headless frame of the second level scene, without physics bodies.
void BM_LevelSceneFrame(benchmark::State& state) {
    engine::log::setEcho(false);
    game::startUp();
    engine::Engine eng(bench::headlessMemory());
    std::string error;
    if (!eng.scenes().loadBuildList(error) || !eng.scenes().loadScene(4)) {
        state.SkipWithError("cannot load the level scene");
        return;
    }
    eng.frame();
    for (auto _ : state) {
        eng.frame();
    }
    state.counters["objects"] = static_cast<double>(eng.world().objectCount());
}
BENCHMARK(BM_LevelSceneFrame)->Unit(benchmark::kMicrosecond);

// Reading, checking and building a level scene (replacing the previous one).
void BM_LevelSceneLoad(benchmark::State& state) {
    engine::log::setEcho(false);
    game::startUp();
    engine::Engine eng(bench::headlessMemory());
    std::string error;
    if (!eng.scenes().loadBuildList(error)) {
        state.SkipWithError("no build list");
        return;
    }
    for (auto _ : state) {
        if (!eng.scenes().loadScene(4)) {
            state.SkipWithError("cannot load the level scene");
            return;
        }
    }
}
BENCHMARK(BM_LevelSceneLoad)->Unit(benchmark::kMillisecond);

} // namespace
