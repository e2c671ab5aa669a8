// Frame time of the drawing at 1280 x 720 offscreen, targets with Mesa's llvmpipe:
// 16 ms median at quality 2, 8 ms at quality 0.
//   BM_Level*: the largest level (27, build index 5) as the game draws it: the
//     character camera behind the character looking across the maze, the bird's view
//     from above, and the fly-over that shows the whole maze.
//   BM_Draw*: a heavier maze made in code, about 2000 separate wall pieces on a floor
//     with a character, coins, two lamps and the sun, seen by a follow camera and from
//     above.

#include "largest_level.hpp"

#include "engine/core/random.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"

#include <benchmark/benchmark.h>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

namespace {

using namespace engine;

// CPU time of the whole process (the driver's drawing threads included), in ms.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Frames until the state's iterations are done; reports what they drew.
void measureFrames(benchmark::State& state, Engine& eng, Window& window) {
    eng.frame();
    window.waitForDrawing();
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        eng.frame();
        window.waitForDrawing();
    }
    const RenderStats& st = window.renderStats();
    state.counters["allThreadsCpuMs"] =
        (processCpuMs() - cpu0) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["drawn"] = st.drawnObjects;
    state.counters["drawCalls"] = st.drawCalls;
    state.counters["triangles"] = st.triangles;
    state.counters["lamps"] = st.pointLights;
    state.counters["viewWidth"] = st.sceneWidth;
    state.counters["handoffs"] = st.handoffs;
}

struct MazeScene {
    std::unique_ptr<Engine> eng;
    std::unique_ptr<Window> window;
    GameObject* camera = nullptr;
    int walls = 0;

    bool build(std::string& error) {
        game::startUp();
        EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        eng = std::make_unique<Engine>(o);
        window = openOffscreenWindow(*eng, 1280, 720, error);
        if (!window) {
            return false;
        }
        eng->addService(window.get());
        World& w = eng->world();
        auto mesh = [&](const char* name, const char* m, const char* mat, glm::vec3 p,
                        glm::vec3 s) -> GameObject& {
            auto& obj = w.createObject(name);
            obj.setLocalPosition(p);
            obj.setLocalScale(s);
            auto& r = obj.addComponent<MeshRenderer>();
            r.meshName = m;
            r.materialName = mat;
            return obj;
        };
        // A 32 x 32 cell maze: every cell edge a wall piece, with a fixed share taken
        // out as passages (seeded, so every run draws the same maze).
        const int cells = 32;
        const float cell = 2.0f;
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) & 0xFFFF;
        };
        const float half = cells * cell * 0.5f;
        mesh("Floor", "cube", "Maze", {0, -0.1f, 0}, {cells * cell, 0.2f, cells * cell});
        for (int z = 0; z <= cells; ++z) {
            for (int x = 0; x < cells; ++x) {
                if (z != 0 && z != cells && next() % 100 < 6) {
                    continue;
                }
                mesh("Wall", "cube", "MazeWall-meadow",
                     {-half + (static_cast<float>(x) + 0.5f) * cell, 1.25f,
                      -half + static_cast<float>(z) * cell},
                     {cell, 2.5f, 0.3f});
                ++walls;
            }
        }
        for (int x = 0; x <= cells; ++x) {
            for (int z = 0; z < cells; ++z) {
                if (x != 0 && x != cells && next() % 100 < 6) {
                    continue;
                }
                mesh("Wall", "cube", "MazeWall-meadow",
                     {-half + static_cast<float>(x) * cell, 1.25f,
                      -half + (static_cast<float>(z) + 0.5f) * cell},
                     {0.3f, 2.5f, cell});
                ++walls;
            }
        }
        // A character, pickups, lamps, the sun.
        mesh("Body", "char_runner_0", "Character", {1, 0.85f, 1}, {1, 1, 1});
        for (int i = 0; i < 40; ++i) {
            mesh("Coin", "coin", "Coin",
                 {-half + (static_cast<float>(next() % cells) + 0.5f) * cell, 0.7f,
                  -half + (static_cast<float>(next() % cells) + 0.5f) * cell},
                 {1, 1, 1});
        }
        // The door light and a second lamp near the character.
        for (int i = 0; i < 2; ++i) {
            auto& lamp = w.createObject("Lamp");
            lamp.setLocalPosition({-2.0f + 6.0f * static_cast<float>(i), 2.0f, 3.0f});
            auto& l = lamp.addComponent<Light>();
            l.type = Light::Type::Point;
            l.range = 8.0f;
            l.color = Color{1.0f, 0.85f, 0.5f, 1.0f};
        }
        auto& sun = w.createObject("Sun");
        sun.setLocalEulerAngles({50, 30, 0});
        sun.addComponent<Light>().type = Light::Type::Directional;
        camera = &w.createObject("Camera");
        camera->addComponent<Camera>();
        return true;
    }
};

MazeScene& scene(benchmark::State& state) {
    // Built once and kept to the end of the process (its window outlives every run).
    static MazeScene* s = new MazeScene;
    static std::string error;
    static bool built = s->build(error);
    if (!built) {
        state.SkipWithError(("no offscreen OpenGL: " + error).c_str());
    }
    return *s;
}

void runFrames(benchmark::State& state, glm::vec3 camPos, glm::vec3 lookAt) {
    MazeScene& s = scene(state);
    if (!s.window) {
        return;
    }
    mazebench::makeCurrent(*s.eng);
    setQuality(static_cast<int>(state.range(0)));
    s.camera->setPosition(camPos);
    s.camera->lookAt(lookAt);
    measureFrames(state, *s.eng, *s.window);
    state.counters["walls"] = s.walls;
    setQuality(2);
}

// Behind and above the character, looking along a corridor (most walls culled).
void BM_DrawFollowView(benchmark::State& state) {
    runFrames(state, {1, 4.5f, -6}, {1, 1, 4});
}
// From above, the whole maze in view.
void BM_DrawViewFromAbove(benchmark::State& state) {
    runFrames(state, {0, 70, -30}, {0, 0, 0});
}

// ---------------------------------------------------------------------------
// The largest level (largest_level.hpp)

void runLevel(benchmark::State& state, mazebench::LargestLevel::View view) {
    std::string error;
    mazebench::LargestLevel* level = mazebench::sharedLargestLevel(error);
    if (!level || !level->show(view, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    setQuality(static_cast<int>(state.range(0)));
    level->eng->addService(level->window.get());
    measureFrames(state, *level->eng, *level->window);
    level->eng->world().removeService(level->window.get());
    setQuality(2);
}

void BM_LevelFlyOver(benchmark::State& state) {
    runLevel(state, mazebench::LargestLevel::View::FlyOver);
}
void BM_LevelFollowView(benchmark::State& state) {
    runLevel(state, mazebench::LargestLevel::View::Follow);
}
void BM_LevelViewFromAbove(benchmark::State& state) {
    runLevel(state, mazebench::LargestLevel::View::Bird);
}

#define MAZEWING_DRAW_BENCHMARK(fn)                                                                \
    BENCHMARK(fn)                                                                                  \
        ->Arg(2)                                                                                   \
        ->Arg(0)                                                                                   \
        ->ArgName("quality")                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Repetitions(3)                                                                           \
        ->ReportAggregatesOnly(true)

MAZEWING_DRAW_BENCHMARK(BM_LevelFlyOver);
MAZEWING_DRAW_BENCHMARK(BM_LevelFollowView);
MAZEWING_DRAW_BENCHMARK(BM_LevelViewFromAbove);

MAZEWING_DRAW_BENCHMARK(BM_DrawFollowView);
MAZEWING_DRAW_BENCHMARK(BM_DrawViewFromAbove);

} // namespace
