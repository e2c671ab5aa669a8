// The character running through the largest level scene (build index 5, levels
// 19-27): one physics step (the controller's velocity, then the simulation), and a
// whole headless frame. Targets: 0.5 ms per step, 1 ms per frame.

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/world.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"
#include "game/state/secure_prefs.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLargestLevelScene = 5;

// A level scene with its character running away from the character camera.
struct RunningLevel {
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* character = nullptr;
    game::CharController* controller = nullptr;
    std::string error;

    RunningLevel() {
        engine::log::setEcho(false);
        game::startUp();
        engine::EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        o.seed = 1;
        o.frameTime = 0.02; // one physics step in every frame
        eng = std::make_unique<engine::Engine>(o);
        game::SecurePrefs::SetInt("CurrentLevel", 25);
        if (!eng->scenes().loadBuildList(error) || !eng->scenes().loadScene(kLargestLevelScene)) {
            error = "cannot load the level scene: " + eng->scenes().lastError();
            return;
        }
        game::Objects* hub = game::Objects::instance.get();
        if (!hub) {
            error = "the level scene has no level registry";
            return;
        }
        // While the game's character models do not carry the character behaviours
        // yet, a stand-in with the same body and tuning runs instead.
        if (!hub->_character || !hub->_character->getComponent<game::CharController>()) {
            if (engine::GameObject* incomplete = hub->_character.get()) {
                eng->world().removeImmediately(*incomplete);
            }
            hub->_character = &makeCharacter(eng->world());
        }
        character = hub->_character.get();
        controller = character->getComponent<game::CharController>();
        if (!controller) {
            error = "the character has no CharController";
            return;
        }
        eng->frame(); // first frame: level shown and reset
        controller->_mainCamera = hub->char_Cam;
        run();
        for (int i = 0; i < 10; ++i) {
            eng->frame();
        }
    }

    // The character's body, collider and behaviours as its template has them.
    static engine::GameObject& makeCharacter(engine::World& world) {
        engine::GameObject& c = world.createObject("Character");
        c.setLayer(2);
        auto& body = c.addComponent<engine::Rigidbody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        auto& capsule = c.addComponent<engine::CapsuleCollider>();
        capsule.center = {0, 0.9f, 0};
        capsule.radius = 0.35f;
        capsule.height = 1.8f;
        c.addComponent<game::CharState>();
        auto& controller = c.addComponent<game::CharController>();
        controller.fastRunSpeed = 325.0f;
        controller.slowRunSpeed = 200.0f;
        return c;
    }

    // The stick held fully up: the character runs.
    void run() {
        if (auto* stick = game::Joystick::instance.get()) {
            stick->input = {0.0f, 1.0f};
        }
        if (auto* s = game::CharState::instance.get()) {
            s->Idle = false;
            s->Moving = true;
            s->MovementSpeed = 1.0f;
        }
    }
};

void BM_CharacterPhysicsStep(benchmark::State& state) {
    RunningLevel level;
    if (!level.error.empty()) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    engine::World& world = level.eng->world();
    engine::PhysicsWorld* physics = engine::PhysicsWorld::of(world);
    const float step = world.time().fixedDeltaTime;
    for (auto _ : state) {
        level.controller->fixedUpdate();
        physics->physicsStep(world, step);
    }
    state.counters["bodies"] = physics->stats().bodies;
    state.counters["colliders"] = physics->stats().colliders;
}
BENCHMARK(BM_CharacterPhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_CharacterLevelFrame(benchmark::State& state) {
    RunningLevel level;
    if (!level.error.empty()) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    for (auto _ : state) {
        level.run();
        level.eng->frame();
    }
    state.counters["objects"] = static_cast<double>(level.eng->world().objectCount());
}
BENCHMARK(BM_CharacterLevelFrame)->Unit(benchmark::kMicrosecond);

} // namespace
