// Level files: the parser and the validator give a checked level or one LevelError.

#include "levelbuild/level.hpp"
#include "levelbuild/validate.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const levelbuild::CheckedLevel level =
            levelbuild::checkLevel(levelbuild::parseLevelText(text, "fuzz.txt"));
        (void)level.minimumTime();
    } catch (const levelbuild::LevelError&) {
        // the one clear message this file gets
    }
    return 0;
}
