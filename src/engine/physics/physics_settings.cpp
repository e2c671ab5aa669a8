// Project physics settings: gravity and the layer collision matrix, from JSON.

#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"

namespace engine {

namespace {

using json = nlohmann::json;

// A layer given by name or by number 0 ... 31; -1 with `error` set otherwise.
int readLayer(const json& v, const std::string& where, std::string& error) {
    if (v.is_number_integer()) {
        if (const auto n = jsonInteger(v, 0, layers::Count - 1)) {
            return static_cast<int>(*n);
        }
        error = where + ": layer " + v.dump() + " is not between 0 and 31";
        return -1;
    }
    if (v.is_string()) {
        const int n = layers::fromName(v.get<std::string>());
        if (n < 0) {
            error = where + ": no layer named '" + v.get<std::string>() + "'";
        }
        return n;
    }
    error = where + ": expected a layer name or number";
    return -1;
}

struct PhysicsSettings {
    std::optional<glm::vec3> gravity;
    std::vector<std::pair<int, int>> ignored;
};

bool readSettings(const json& doc, const std::string& name, PhysicsSettings& out,
                  std::string& error) {
    if (auto problem = checkJsonHeader(doc, "mazewing-physics", 1); !problem.empty()) {
        error = name + ": " + problem;
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        if (key != "format" && key != "version" && key != "comment" && key != "gravity" &&
            key != "ignoreLayerCollisions") {
            error = name + ": unknown entry '" + key + "'";
            return false;
        }
    }
    std::optional<glm::vec3>& g = out.gravity;
    if (doc.contains("gravity")) {
        const json& v = doc["gravity"];
        const auto x = v.is_array() && v.size() == 3 ? jsonFloat(v[0]) : std::nullopt;
        const auto y = x ? jsonFloat(v[1]) : std::nullopt;
        const auto z = y ? jsonFloat(v[2]) : std::nullopt;
        if (!z) {
            error = name + ": gravity: expected [x, y, z]";
            return false;
        }
        g = glm::vec3(*x, *y, *z);
    }
    std::vector<std::pair<int, int>>& ignored = out.ignored;
    if (doc.contains("ignoreLayerCollisions")) {
        const json& list = doc["ignoreLayerCollisions"];
        if (!list.is_array()) {
            error = name + ": ignoreLayerCollisions: expected a list of layer pairs";
            return false;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = name + ": ignoreLayerCollisions[" + std::to_string(i) + "]";
            if (!list[i].is_array() || list[i].size() != 2) {
                error = where + ": expected a pair of layers";
                return false;
            }
            const int a = readLayer(list[i][0], where, error);
            const int b = a < 0 ? -1 : readLayer(list[i][1], where, error);
            if (a < 0 || b < 0) {
                return false;
            }
            ignored.emplace_back(a, b);
        }
    }
    return true;
}

} // namespace

bool PhysicsWorld::loadSettings(const std::filesystem::path& file, std::string& error) {
    const auto text = readTextFile(file, error);
    return text && loadSettingsText(*text, file.string(), error);
}

bool PhysicsWorld::loadSettingsText(std::string_view text, const std::string& name,
                                    std::string& error) {
    const auto doc = parseJsonText(text, name, error);
    if (!doc) {
        return false;
    }
    PhysicsSettings read;
    bool ok = false;
    if (!readJsonChecked(name, error, [&] { ok = readSettings(*doc, name, read, error); }) || !ok) {
        return false;
    }
    const auto& g = read.gravity;
    const auto& ignored = read.ignored;
    if (g) {
        setGravity(*g);
    }
    for (const auto& [a, b] : ignored) {
        ignoreLayerCollision(a, b, true);
    }
    return true;
}

PhysicsWorld::PhysicsWorld(World& world, const std::filesystem::path& settingsFile)
    : PhysicsWorld(world) {
    std::error_code ec;
    if (!std::filesystem::exists(settingsFile, ec)) {
        return;
    }
    std::string error;
    if (!loadSettings(settingsFile, error)) {
        log::warning(error);
    }
}

} // namespace engine
