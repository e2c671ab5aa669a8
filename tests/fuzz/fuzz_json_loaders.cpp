// Every JSON file the engine loads besides scenes, through the shared reader: the
// same bytes go to each loader, which looks at its own "format" first. Any bytes
// give a loaded file or one error line naming the file.

#include "engine/anim/animation_data.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/json_read.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/world.hpp"
#include "game/register.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void named(const std::string& error) {
    if (!error.empty() &&
        (error.rfind("fuzz.json", 0) != 0 || error.find('\n') != std::string::npos)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game::registerTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::World world;
    static engine::PhysicsWorld physics(world);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;

    // The settings file: any JSON object is taken as it is.
    engine::parseJsonText(text, "fuzz.json", error);
    named(error);
    error.clear();

    named(engine::parseAnimationSet(text, "fuzz", "fuzz.json").error);
    // Checked, not rendered: rendering a valid bank is bounded (60 s a clip) but slow,
    // and would leave the fuzzer little time for the readers.
    named(engine::synth::checkBankText(text, "fuzz.json"));

    engine::MaterialLibrary::get().loadText(text, "fuzz.json", error);
    named(error);
    error.clear();

    physics.loadSettingsText(text, "fuzz.json", error);
    named(error);
    return 0;
}
