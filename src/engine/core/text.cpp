/*
 * Converts text to numbers and back without consulting the locale. The parsers run std::from_chars
 * and succeed only if it used the whole text, so a valid number with something after it gives
 * nullopt, not a partial value. formatFloat takes the shortest round-trip digits from
 * std::to_chars and lays them out again in fixed or exponent notation.
 */
#include "engine/core/text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {
namespace {

template <typename Int> std::optional<Int> parseDecimal(std::string_view text) {
    // from_chars already takes exactly "-?[0-9]+"; we only insist that it used the
    // whole text.
    Int value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // Empty text and values too large for Int set ec; "12x" parses as 12 but leaves ptr short of
    // end.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::int64_t> parseInt64(std::string_view text) {
    return parseDecimal<std::int64_t>(text);
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    return parseDecimal<std::int32_t>(text);
}

std::optional<float> parseFloat(std::string_view text) {
    // from_chars accepts "inf"/"nan" spellings; we want plain numbers only.
    for (char c : text) {
        const bool ok =
            (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        if (!ok) {
            return std::nullopt;
        }
    }
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    float value = 0.0f;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The character check above still lets "1-2" through; from_chars stops at the '-', so ptr
    // misses end.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string formatFloat(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    if (value == 0.0f) {
        return "0";
    }

    // Shortest round-trip digits in exponent form: "d.ddddde+XX".
    char buffer[64];
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec; // 64 characters always suffice for a float
    const std::string_view sci(buffer, static_cast<std::size_t>(ptr - buffer));

    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    // Collects the digits without sign or point: "-1.5e+03" gives "15".
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    // from_chars takes a '-' but not a '+', so only the '+' is skipped.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string out;
    if (negative) {
        out += '-';
    }
    if (exponent >= 7 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        // 0.05 has digits "5" and exponent -2, so one zero goes in between.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // 1500 has digits "15" and exponent 3: four integer digits, so two zeros are added. 12.5
        // has "125" and exponent 1: the point goes after two digits.
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += '.';
            out.append(digits, intDigits);
        }
    }
    return out;
}

} // namespace engine
