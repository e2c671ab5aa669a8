#include "engine/core/config.hpp"

#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

#include <nlohmann/json.hpp>

namespace engine {

struct Config::Values {
    nlohmann::json object = nlohmann::json::object();
};

namespace {

// The file's top-level object; nullopt (with a warning, unless it is simply absent
// and allowed to be) when it cannot be used.
std::optional<nlohmann::json> readObject(const std::filesystem::path& file, bool required) {
    std::error_code ec;
    if (!required && !std::filesystem::exists(file, ec)) {
        return std::nullopt;
    }
    std::string error;
    auto parsed = readJsonFile(file, error);
    if (!parsed) {
        log::warning("settings file " + error + "; file ignored, using built-in values");
        return std::nullopt;
    }
    if (!parsed->is_object()) {
        log::warning("settings file " + file.string() +
                     ": the top level must be an object { ... }; file ignored, using built-in "
                     "values");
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

Config::Config() : values_(std::make_shared<Values>()) {}

const Config& Config::get() {
    return current();
}

void Config::reload() {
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
