// Costs of the game's sound synthesis (start-up), of animating rigs and of mixing
// audio one frame on the loopback device.

#include "engine/anim/animation.hpp"
#include "engine/audio/audio.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/scene/world.hpp"

#include <benchmark/benchmark.h>

namespace {

// Rendering every sound of the game's bank, as a windowed start-up does.
void BM_SynthesizeGameSounds(benchmark::State& state) {
    const auto file = engine::paths::assets() / "sounds.json";
    for (auto _ : state) {
        auto r = engine::synth::renderBankFile(file);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.clips.data());
    }
}
BENCHMARK(BM_SynthesizeGameSounds)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of N running characters (state machine, blend, six limbs each).
void BM_CharacterAnimatorsFrame(benchmark::State& state) {
    engine::log::setEcho(false);
    engine::World world;
    engine::AnimationSystem system;
    world.addService(&system);
    std::vector<engine::Animator*> animators;
    for (int i = 0; i < state.range(0); ++i) {
        engine::GameObject& rig = world.createObject("Character");
        engine::GameObject& body = world.createObject("Body", &rig);
        for (const char* n : {"Head", "ArmL", "ArmR", "LegL", "LegR"}) {
            world.createObject(n, &body);
        }
        auto& a = rig.addComponent<engine::Animator>();
        a.controller = "character";
        a.setBool("Moving", true);
        a.setFloat("MovementSpeed", 0.5f);
        animators.push_back(&a);
    }
    world.frame(1.0 / 60.0);
    for (auto _ : state) {
        world.frame(1.0 / 60.0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CharacterAnimatorsFrame)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// Mixing one 60 Hz frame of the loopback device with N sources playing.
void BM_LoopbackFrame(benchmark::State& state) {
    engine::log::setEcho(false);
    engine::synth::loadSoundBank(engine::paths::assets() / "sounds.json", false);
    engine::Audio audio(engine::AudioBackend::Loopback);
    engine::World world;
    world.addService(&audio);
    for (int i = 0; i < state.range(0); ++i) {
        auto& s = world.createObject("S").addComponent<engine::AudioSource>();
        s.clip = "Music";
        s.loop = true;
        s.pitch = 1.0f + 0.01f * static_cast<float>(i);
        s.play();
    }
    world.frame(1.0 / 60.0);
    for (auto _ : state) {
        world.frame(1.0 / 60.0);
    }
}
BENCHMARK(BM_LoopbackFrame)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
