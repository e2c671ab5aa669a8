/*
 * Reads JSON settings into one shared, read-only object and answers typed lookups from it.
 * Config::fromFiles builds that object from the shipped file and then the overlay, with readObject
 * turning an unusable file into a nullopt that leaves the result as it was. Config::get and
 * Config::reload both work on the single static instance in current(). The getters look up the
 * key, then test the JSON type before converting, so a wrongly typed value is reported like an
 * absent one.
 */
#include "engine/core/config.hpp"

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {

struct Config::Values {
    nlohmann::json object = nlohmann::json::object();
};

namespace {

// The 1-based line and column of the character that stopped the parser; nlohmann
// counts it as the byte-th character read (one past the end for a cut-off file).
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t byte) {
    const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, at - lineStart + 1};
}

// "... parse error at line 2, column 11: syntax error ..." -> "syntax error ...".
std::string reasonOf(const nlohmann::json::parse_error& e) {
    std::string_view what = e.what();
    // The search for the colon starts at "column " so that an earlier one in the message cannot
    // match. If either marker is missing, the whole message is returned.
    if (auto column = what.find("column "); column != std::string_view::npos) {
        if (auto colon = what.find(": ", column); colon != std::string_view::npos) {
            return std::string(what.substr(colon + 2));
        }
    }
    return std::string(what);
}

// The file's top-level object; nullopt (with a warning, unless it is simply absent
// and allowed to be) when it cannot be used.
std::optional<nlohmann::json> readObject(const std::filesystem::path& file, bool required) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (required) {
            log::warning("settings file " + file.string() +
                         " cannot be read; using built-in values");
        }
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        const auto [line, column] = lineAndColumn(text, e.byte);
        log::warning("settings file " + file.string() + ":" + std::to_string(line) + ":" +
                     std::to_string(column) + ": " + reasonOf(e) + "; file ignored");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        log::warning("settings file " + file.string() +
                     ": the top level must be an object { ... }; file ignored");
        return std::nullopt;
    }
    return parsed;
}

Config& current() {
    static Config config =
        Config::fromFiles(paths::assets() / "settings.json", paths::data() / "settings.json");
    return config;
}

} // namespace

// Starts with an empty object, so a default Config can be queried at once and each getter returns
// nullopt.
Config::Config() : values_(std::make_shared<Values>()) {}

const Config& Config::get() {
    return current();
}

void Config::reload() {
    // Assigns into the static object, so references handed out by get() stay valid and see the new
    // values, while copies of the Config keep the old ones through their own shared pointer.
    current() = fromFiles(paths::assets() / "settings.json", paths::data() / "settings.json");
}

Config Config::fromFiles(const std::filesystem::path& shipped,
                         const std::filesystem::path& overlay) {
    auto values = std::make_shared<Values>();
    if (auto base = readObject(shipped, true)) {
        values->object = std::move(*base);
    }
    if (auto extra = readObject(overlay, false)) {
        for (auto& [key, value] : extra->items()) {
            // Replaces the whole value, without merging nested objects: {"a": {"x": 1, "y": 2}}
            // overlaid by {"a": {"x": 3}} loses "y". A null in the overlay likewise hides the
            // shipped value.
            values->object[key] = value;
        }
    }
    Config config;
    config.values_ = std::move(values);
    return config;
}

namespace {
const nlohmann::json* find(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

std::optional<std::string> Config::string(std::string_view key) const {
    const nlohmann::json* v = find(values_->object, key);
    if (v == nullptr || !v->is_string()) {
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> Config::strings(std::string_view key) const {
    const nlohmann::json* v = find(values_->object, key);
    if (v == nullptr || !v->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& element : *v) {
        if (!element.is_string()) {
            // One element of another type rejects the whole list, whereas an empty array gives an
            // empty vector, not nullopt.
            return std::nullopt;
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<double> Config::number(std::string_view key) const {
    const nlohmann::json* v = find(values_->object, key);
    if (v == nullptr || !v->is_number()) {
        return std::nullopt;
    }
    return v->get<double>();
}

std::optional<bool> Config::boolean(std::string_view key) const {
    const nlohmann::json* v = find(values_->object, key);
    if (v == nullptr || !v->is_boolean()) {
        return std::nullopt;
    }
    return v->get<bool>();
}

} // namespace engine
