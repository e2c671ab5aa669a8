// What the interface asks of every finger move and every drawn frame, in the largest
// level with the in-game screen up (about 5,900 scene objects, most of them maze):
//   BM_InterfaceHitTest:   the element under a finger (each move asks it).
//   BM_InterfaceDrawOrder: the live images and texts in draw order (each drawn frame).
//   BM_InterfaceFingerMove: a whole headless frame with a finger dragging on the
//     touch field that turns the camera.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace engine;

struct PlayedLevel {
    std::unique_ptr<Engine> eng;
    std::string error;

    bool build() {
        game::startUp();
        EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        o.seed = 3;
        o.frameTime = 1.0 / 60.0;
        eng = std::make_unique<Engine>(o);
        eng->input().setScreenSize(1080, 1920);
        game::SecurePrefs::SetInt("CurrentLevel", 27);
        if (!eng->scenes().loadBuildList(error) || !eng->scenes().loadScene(5)) {
            error = "cannot load the level scene: " + eng->scenes().lastError();
            return false;
        }
        game::Objects* hub = game::Objects::instance.get();
        if (!hub || !hub->InGameSkillMenu) {
            error = "the level scene has no Objects or no skill shop";
            return false;
        }
        for (int i = 0; i < 1200 && !hub->InGameSkillMenu->activeSelf(); ++i) {
            eng->frame();
        }
        auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
        if (!shop) {
            error = "the fly-over never opened the skill shop";
            return false;
        }
        shop->Close();
        for (int i = 0; i < 90; ++i) {
            eng->frame();
        }
        return true;
    }
};

PlayedLevel* level(benchmark::State& state) {
    static PlayedLevel* l = new PlayedLevel; // kept to the end of the process
    static bool built = l->build();
    if (!built) {
        state.SkipWithError(l->error.c_str());
        return nullptr;
    }
    return l;
}

// Right of the stick, below the buttons: the camera's touch field.
constexpr glm::vec2 kFinger{760.0f, 700.0f};

void BM_InterfaceHitTest(benchmark::State& state) {
    PlayedLevel* l = level(state);
    if (!l) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::elementAt(kFinger));
    }
    state.counters["objects"] = static_cast<double>(l->eng->world().objectCount());
}

void BM_InterfaceDrawOrder(benchmark::State& state) {
    PlayedLevel* l = level(state);
    if (!l) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::graphicsInDrawOrder(l->eng->world()).size());
    }
}

void BM_InterfaceFingerMove(benchmark::State& state) {
    PlayedLevel* l = level(state);
    if (!l) {
        return;
    }
    Input& in = l->eng->input();
    InputEvent e;
    e.finger = 1;
    e.position = kFinger;
    e.kind = InputEvent::Kind::TouchDown;
    in.queue(e);
    l->eng->frame();
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 200.0f ? 0.0f : x + 3.0f;
        e.kind = InputEvent::Kind::TouchMove;
        e.position = kFinger + glm::vec2(x, 0.0f);
        in.queue(e);
        l->eng->frame();
    }
    e.kind = InputEvent::Kind::TouchUp;
    in.queue(e);
    l->eng->frame();
}

BENCHMARK(BM_InterfaceHitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceDrawOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceFingerMove)->Unit(benchmark::kMicrosecond);

} // namespace
