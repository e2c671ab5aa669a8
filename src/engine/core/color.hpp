#pragma once
// Colours with channels on the 0-1 scale.

#include <optional>
#include <string_view>

namespace engine {

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
};

// "#RGB", "#RRGGBB" or "#RRGGBBAA" (the '#' may be left out); nothing on bad text.
std::optional<Color> parseHtmlColor(std::string_view text);

} // namespace engine
