/*
 * Turns hex colour text into a Color by checking the characters first and then letting the digit
 * count choose the layout.
 */
#include "engine/core/color.hpp"

namespace engine {
namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

std::optional<Color> parseHtmlColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    // This check must come before the lambdas below, which would otherwise mix hexDigit's -1 into
    // their sums.
    for (char c : text) {
        if (hexDigit(c) < 0) {
            return std::nullopt;
        }
    }
    auto pair = [&](std::size_t i) {
        return static_cast<float>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])) / 255.0f;
    };
    auto single = [&](std::size_t i) {
        // Multiplying by 17 doubles the digit: "8" gives 136, the same as "88", and "F" gives 255,
        // so 1.0.
        return static_cast<float>(hexDigit(text[i]) * 17) / 255.0f;
    };
    switch (text.size()) {
    case 3:
        return Color{single(0), single(1), single(2), 1.0f};
    case 6:
        return Color{pair(0), pair(2), pair(4), 1.0f};
    case 8:
        return Color{pair(0), pair(2), pair(4), pair(6)};
    default:
        return std::nullopt;
    }
}

} // namespace engine
