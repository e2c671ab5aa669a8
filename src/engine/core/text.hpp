#pragma once
// Strict number parsing and the game's number-to-text form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Decimal integers: an optional leading '-', then one or more ASCII digits, nothing
// else (no '+', no spaces, no separators). Out-of-range values give nullopt.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

// A strictly parsed float: the whole text must be a decimal or exponent number
// ("1.5", "-2e3"); nullopt for anything else or a value out of float range.
std::optional<float> parseFloat(std::string_view text);

// The shortest text that reads back as the same float. Fixed notation while the
// decimal exponent lies in -4..6 ("1500", "-0.5", "0.0001"), exponent form outside
// it ("1E+07", "1.2345678E+07", "1E-05"). Negative zero prints as "0"; the
// non-finite values print as "NaN", "Infinity" and "-Infinity".
std::string formatFloat(float value);

} // namespace engine
