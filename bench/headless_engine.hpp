#pragma once
// The engine the benchmarks run on: headless, settings kept in memory only (nothing
// on the machine is read or written), and one seed, so every run does the same work.

#include "engine/engine.hpp"

namespace bench {

inline engine::EngineOptions headlessMemory() {
    engine::EngineOptions o;
    o.headless = true;
    o.memoryPrefs = true;
    o.seed = 1;
    return o;
}

} // namespace bench
