// Start-up and scene-load costs: the level scenes' loads and first frames, the
// interface pictures, the first play of a sound and the store's commits.

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/engine.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/content/pictures.hpp"
#include "game/startup.hpp"
#include "headless_engine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Reading the file of level scene N (build index 3, 4 or 5) alone.
void BM_LevelSceneParse(benchmark::State& state) {
    engine::log::setEcho(false);
    game::startUp();
    engine::Engine eng(bench::headlessMemory());
    std::string error;
    if (!eng.scenes().loadBuildList(error)) {
        state.SkipWithError("no build list");
        return;
    }
    const auto path = eng.scenes().scenePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto r = engine::parseSceneFile(path);
        benchmark::DoNotOptimize(r.scene.get());
    }
}
BENCHMARK(BM_LevelSceneParse)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

// A level scene's load and its first frame (the level shown, the rest hidden), from
// the title scene, as when a level is chosen: what a player waits for.
void BM_LevelSceneLoadAndFirstFrame(benchmark::State& state) {
    engine::log::setEcho(false);
    game::startUp();
    engine::Engine eng(bench::headlessMemory());
    std::string error;
    if (!eng.scenes().loadBuildList(error)) {
        state.SkipWithError("no build list");
        return;
    }
    const int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        eng.scenes().loadScene(0);
        eng.frame();
        state.ResumeTiming();
        if (!eng.scenes().loadScene(index)) {
            state.SkipWithError("cannot load the level scene");
            return;
        }
        eng.frame();
    }
    state.counters["objects"] = static_cast<double>(eng.world().objectCount());
}
BENCHMARK(BM_LevelSceneLoadAndFirstFrame)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

// Drawing every interface picture, as start-up does.
void BM_DrawInterfacePictures(benchmark::State& state) {
    for (auto _ : state) {
        game::content::redrawPictures();
    }
}
BENCHMARK(BM_DrawInterfacePictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame that first plays the "Win" sound, a while after the bank was read (a
// level's start and play stand in for by a pause): how long that frame waits for
// the sound to be made.
void BM_FirstPlayOfWinSound(benchmark::State& state) {
    engine::log::setEcho(false);
    const auto bank = engine::paths::assets() / "sounds.json";
    const auto dir = std::filesystem::temp_directory_path() /
                     ("mazewing-bench-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A bank is read once per file: each round reads a fresh copy.
        const auto copy = dir / ("sounds-" + std::to_string(n++) + ".json");
        std::filesystem::copy_file(bank, copy);
        engine::synth::loadSoundBank(copy, engine::synth::Rendering::Ahead);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine::AudioClipLibrary::get().find("Win").get());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstPlayOfWinSound)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
