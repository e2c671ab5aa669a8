// Frame time of the drawing at 1280 x 720 offscreen: a maze of about 2000 wall pieces
// on a floor, a character, coins, two lamps and the sun, seen by a follow camera behind
// the character and from above. Targets with Mesa's llvmpipe: 16 ms median at
// quality 2, 8 ms at quality 0.

#include "engine/engine.hpp"
#include "engine/engine_types.hpp"
#include "engine/random.hpp"
#include "engine/render.hpp"
#include "engine/window.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace engine;

struct MazeScene {
    std::unique_ptr<Engine> eng;
    std::unique_ptr<Window> window;
    GameObject* camera = nullptr;
    int walls = 0;

    bool build(std::string& error) {
        registerEngineTypes();
        EngineOptions o;
        o.headless = true;
        o.memorySettings = true;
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
                     {-half + (x + 0.5f) * cell, 1.25f, -half + z * cell}, {cell, 2.5f, 0.3f});
                ++walls;
            }
        }
        for (int x = 0; x <= cells; ++x) {
            for (int z = 0; z < cells; ++z) {
                if (x != 0 && x != cells && next() % 100 < 6) {
                    continue;
                }
                mesh("Wall", "cube", "MazeWall-meadow",
                     {-half + x * cell, 1.25f, -half + (z + 0.5f) * cell}, {0.3f, 2.5f, cell});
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
            lamp.setLocalPosition({-2.0f + 6.0f * i, 2.0f, 3.0f});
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
    setQuality(static_cast<int>(state.range(0)));
    s.camera->setPosition(camPos);
    s.camera->lookAt(lookAt);
    s.eng->frame();
    s.window->waitForDrawing();
    for (auto _ : state) {
        s.eng->frame();
        s.window->waitForDrawing();
    }
    const RenderStats& st = s.window->renderStats();
    state.counters["walls"] = s.walls;
    state.counters["drawn"] = st.drawnObjects;
    state.counters["drawCalls"] = st.drawCalls;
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

BENCHMARK(BM_DrawFollowView)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("quality")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawViewFromAbove)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("quality")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
