/*
 * Turns a file or a piece of text into a JSON document, or into one line that says what went wrong
 * and where. Text passes a byte limit and then a bracket count before the parser sees it, and the
 * parser's exceptions are rewritten with a line and column. Loaders then check the header and take
 * numbers out through converters that answer nullopt for a value that does not fit. Nothing is
 * shared between calls.
 */
#include "engine/core/json_read.hpp"

#include <cmath>
#include <fstream>
#include <limits>

namespace engine {
namespace {

// The deepest nesting of arrays and objects, found without parsing (strings and
// their escapes skipped); the offset of the first bracket past the limit, if any.
std::optional<std::size_t> tooDeepAt(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // The character after a backslash is passed over, so an escaped quote does not end
                // the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth is raised before the test: with maxDepth 2, the text [[[ returns offset 2, the
            // third bracket, while [[ passes.
            if (++depth > maxDepth) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth; // unbalanced text is the parser's to report
        }
    }
    return std::nullopt;
}

// "[json.exception.parse_error.101] parse error at line 2, column 11: syntax error
// while parsing value - invalid literal; last read: 'tru,'" -> "syntax error while
// parsing value - invalid literal; last read: 'tru,'".
std::string reasonOf(std::string_view what) {
    // Messages without a position, such as an overflow's, lose only this tag. A parse error also
    // loses its line and column below, since the caller puts its own place in front.
    if (what.starts_with("[json.exception.")) {
        if (auto close = what.find("] "); close != std::string_view::npos) {
            what.remove_prefix(close + 2);
        }
    }
    if (what.starts_with("parse error")) {
        if (auto colon = what.find(": "); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
    }
    return std::string(what);
}

} // namespace

std::string textPlace(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

std::optional<std::string> readTextFile(const std::filesystem::path& file, std::string& error,
                                        std::size_t maxBytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = file.string() + ": is a folder, not a file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    // A short last read sets the fail state but still leaves bytes in gcount(). A file of 70,000
    // bytes comes as 65,536, then 4,464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        // Tested before the append, so text never grows past maxBytes; a file of exactly maxBytes
        // is accepted.
        if (text.size() + got > maxBytes) {
            error = file.string() + ": larger than " + std::to_string(maxBytes) +
                    " bytes, too large to be one of ours";
            return std::nullopt;
        }
        text.append(buffer, got);
    }
    if (in.bad()) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    return text;
}

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string_view fileName,
                                            std::string& error, const JsonLimits& limits) {
    const std::string name(fileName);
    if (text.size() > limits.maxBytes) {
        error = name + ": larger than " + std::to_string(limits.maxBytes) +
                " bytes, too large to be one of ours";
        return std::nullopt;
    }
    if (auto at = tooDeepAt(text, limits.maxDepth)) {
        error = name + ":" + textPlace(text, *at) + ": nested more than " +
                std::to_string(limits.maxDepth) + " levels deep";
        return std::nullopt;
    }
    // parse_error derives from exception, so its handler has to stand first. For [1,} the library
    // stops at byte 4; offset 3 becomes place 1:4.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // The library counts the byte that stopped it from 1 (one past the end for a
        // cut-off file).
        error =
            name + ":" + textPlace(text, e.byte == 0 ? 0 : e.byte - 1) + ": " + reasonOf(e.what());
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double ("number overflow parsing '1e999'") comes
        // without a place: find the number in the text.
        const std::string reason = reasonOf(e.what());
        // In that message the quotes stand at 24 and 30, so the 5 characters from 25 on, 1e999,
        // are searched for. With either quote missing, or no match, the message goes out without a
        // place.
        const auto open = reason.find('\'');
        const auto close = open == std::string::npos ? open : reason.find('\'', open + 1);
        const auto at =
            close == std::string::npos
                ? std::string_view::npos
                : text.find(std::string_view(reason).substr(open + 1, close - open - 1));
        error = at == std::string_view::npos ? jsonErrorText(fileName, e)
                                             : name + ":" + textPlace(text, at) + ": " + reason;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string& error,
                                           const JsonLimits& limits) {
    auto text = readTextFile(file, error, limits.maxBytes);
    if (!text) {
        return std::nullopt;
    }
    return parseJsonText(*text, file.string(), error, limits);
}

std::string checkJsonHeader(const nlohmann::json& doc, std::string_view format, int version) {
    const std::string expected = "{\"format\": \"" + std::string(format) +
                                 "\", \"version\": " + std::to_string(version) + ", ...}";
    if (!doc.is_object()) {
        return "the top level must be an object " + expected;
    }
    const auto f = doc.find("format");
    if (f == doc.end() || !f->is_string() || f->get_ref<const std::string&>() != format) {
        return "format: expected \"" + std::string(format) + "\"";
    }
    const auto v = doc.find("version");
    if (v == doc.end() || !v->is_number_integer()) {
        return "version: missing or not a whole number";
    }
    const auto n = jsonInteger(*v, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max());
    if (!n || *n != version) {
        return "version: " + v->dump() + " is not supported (this build reads version " +
               std::to_string(version) + ")";
    }
    return {};
}

std::string jsonErrorText(std::string_view fileName, const nlohmann::json::exception& e) {
    std::string reason = reasonOf(e.what());
    // With the library's diagnostics on, the message opens with the value's place
    // as a JSON pointer: "(/objects/3/position) type must be ...".
    if (reason.starts_with("(")) {
        // "(/a) x" has its closing mark at 3, so substr(1, 2) is the pointer /a and the text
        // resumes at 5, giving "at /a: x".
        if (auto close = reason.find(") "); close != std::string::npos) {
            reason = "at " + reason.substr(1, close - 1) + ": " + reason.substr(close + 2);
        }
    }
    return std::string(fileName) + ": " + reason;
}

std::optional<std::int64_t> jsonInteger(const nlohmann::json& v, std::int64_t min,
                                        std::int64_t max) {
    std::int64_t n = 0;
    // is_number_integer() is also true for unsigned values, so this test comes first; otherwise
    // 2^63 and above would be read as signed and turn negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        n = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is exact as a double; anything at or past it does not fit.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        // Whole-valued floats count as integers: 3.0 gives 3, while 2.5 was refused above. The
        // range test has to precede this cast, which is undefined for a double that does not fit.
        n = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    if (n < min || n > max) {
        return std::nullopt;
    }
    return n;
}

std::optional<int> jsonInt(const nlohmann::json& v) {
    const auto n = jsonInteger(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

std::optional<double> jsonDouble(const nlohmann::json& v) {
    if (!v.is_number()) {
        return std::nullopt;
    }
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<float> jsonFloat(const nlohmann::json& v) {
    const auto d = jsonDouble(v);
    // Checked before the narrowing, since casting a double beyond float's range is undefined.
    // Values within range may still lose digits.
    if (!d || std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(*d);
}

// JsonFailure does not derive from the library's exception, so it passes through readJsonChecked,
// and a loader that calls this needs its own catch.
void jsonFail(const std::string& where, const std::string& what) {
    throw JsonFailure{where + ": " + what};
}

std::string jsonDescribe(const nlohmann::json& j) {
    std::string s = j.dump();
    // 41 characters or more become 37 plus three dots, so the result is at most 40 long.
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

void jsonOnlyKeys(const nlohmann::json& obj, const std::string& where,
                  std::initializer_list<const char*> keys) {
    // obj should be an object: key() throws for an array's elements. Names are compared by
    // content, and case counts.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* k : keys) {
            known = known || it.key() == k;
        }
        if (!known) {
            jsonFail(where, "unknown field '" + it.key() + "'");
        }
    }
}

} // namespace engine
