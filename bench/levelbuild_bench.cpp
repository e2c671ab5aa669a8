// What the level build costs: the build runs it whenever a level file changes, so
// checking the 27 levels and writing the three level scenes should stay well under
// two seconds.

#include "game/register.hpp"
#include "levelbuild/scene_builder.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(MAZEWING_SOURCE_DIR) / "assets";

void registerOnce() {
    static const bool done = (game::registerTypes(), true);
    (void)done;
}

// Reading, checking and analysing the 27 level files.
void BM_CheckAllLevels(benchmark::State& state) {
    for (auto _ : state) {
        auto levels = levelbuild::loadLevels(kAssets / "levels");
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_CheckAllLevels)->Unit(benchmark::kMillisecond);

// The whole build step: levels, templates and frame in; three checked scenes out.
void BM_BuildLevelScenes(benchmark::State& state) {
    registerOnce();
    const fs::path out =
        fs::temp_directory_path() / ("mazewing-levelbuild-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        auto result =
            levelbuild::buildLevelScenes(levelbuild::BuildInputs::fromAssets(kAssets), out);
        benchmark::DoNotOptimize(result.objects);
    }
    fs::remove_all(out);
}
BENCHMARK(BM_BuildLevelScenes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
