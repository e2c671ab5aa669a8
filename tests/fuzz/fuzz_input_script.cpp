// Input scripts: any bytes give a script or one error naming the file and line.

#include "engine/input/input.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto r = engine::parseInputScript(text, "fuzz.txt");
    if (!r.script && r.error.rfind("fuzz.txt:", 0) != 0) {
        std::abort();
    }
    if (r.script) {
        engine::InputScriptPlayer player(*r.script);
        (void)player.finished();
    }
    return 0;
}
