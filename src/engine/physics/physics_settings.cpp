// Project physics settings: gravity and the layer collision matrix, from JSON.

#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace engine {

namespace {

using json = nlohmann::json;

// A layer given by name or by number 0 ... 31; -1 with `error` set otherwise.
int readLayer(const json& v, const std::string& where, std::string& error) {
    // A number written with a decimal point, such as 3.0, does not count as an integer in
    // nlohmann::json, so it falls through to the last error. An unsigned value too big for int64
    // turns negative in get() and fails the range test.
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0 && n < layers::Count) {
            return static_cast<int>(n);
        }
        error = where + ": layer " + std::to_string(n) + " is not between 0 and 31";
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

} // namespace

// The settings file is optional. When it is absent, or exists() itself fails, the world keeps the
// defaults of the delegated constructor without a message. A file that is there but rejected only
// logs a warning, and construction goes on.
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

// Everything is read into locals first and applied at the end, so a return of false leaves the
// world as it was, with `error` set. Pairs are only switched to ignored: loading a second file
// does not bring back collisions that an earlier one turned off.
bool PhysicsWorld::loadSettings(const std::filesystem::path& file, std::string& error) {
    const std::string name = file.string();
    std::ifstream in(file);
    if (!in) {
        error = name + ": cannot read the physics settings";
        return false;
    }
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        error = name + ": " + e.what();
        return false;
    }
    // value() throws on anything but an object, so is_object() has to be tested first.
    if (!doc.is_object() || doc.value("format", "") != "mazewing-physics" ||
        doc.value("version", 0) != 1) {
        error = name + ": expected {\"format\": \"mazewing-physics\", \"version\": 1, ...}";
        return false;
    }
    // Unknown keys are errors, so a misspelt "gravty" is reported instead of silently leaving
    // gravity unchanged. A "comment" entry is accepted and never read.
    for (const auto& [key, value] : doc.items()) {
        if (key != "format" && key != "version" && key != "comment" && key != "gravity" &&
            key != "ignoreLayerCollisions") {
            error = name + ": unknown entry '" + key + "'";
            return false;
        }
    }
    // Empty means the key is absent and gravity stays as it is, which differs from an explicit [0,
    // 0, 0].
    std::optional<glm::vec3> g;
    if (doc.contains("gravity")) {
        const json& v = doc["gravity"];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
            !v[2].is_number()) {
            error = name + ": gravity: expected [x, y, z]";
            return false;
        }
        g = glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    }
    std::vector<std::pair<int, int>> ignored;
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
            // The second layer is read only if the first was good, so `error` keeps the message
            // about the first bad one.
            const int b = a < 0 ? -1 : readLayer(list[i][1], where, error);
            if (a < 0 || b < 0) {
                return false;
            }
            ignored.emplace_back(a, b);
        }
    }
    // Nothing below can fail on bad input; any new check belongs above this point to keep the load
    // all or nothing.
    if (g) {
        setGravity(*g);
    }
    for (const auto& [a, b] : ignored) {
        ignoreLayerCollision(a, b, true);
    }
    return true;
}

} // namespace engine
