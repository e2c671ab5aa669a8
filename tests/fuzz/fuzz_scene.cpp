// Scene and template files: any bytes give a scene or one error naming the file.

#include "engine/scene/scene_file.hpp"
#include "game/register.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game::registerTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto r = engine::parseSceneText(text, "fuzz.json");
    if (!r.scene && r.error.rfind("fuzz.json", 0) != 0) {
        std::abort(); // an error that does not name the file
    }
    return 0;
}
