/*
 * Works out the folders for assets, generated assets and player data. Each of these lookups tries
 * its sources in a fixed order: a path set by the program, environment variables, then defaults
 * worked out here or at build time. The set paths live in function-local statics, where an empty
 * path means not set, and are read again on each call, so a setter takes effect from the next
 * lookup.
 */
#include "engine/core/paths.hpp"

#include <cstdlib>
#include <system_error>

// Where an installed game's assets lie from its executable's folder.
#ifndef MAZEWING_ASSETS_FROM_BIN
#define MAZEWING_ASSETS_FROM_BIN "../share/mazewing/assets"
#endif

namespace engine::paths {
namespace {
std::filesystem::path& assetsOverride() {
    static std::filesystem::path p;
    return p;
}
std::filesystem::path& generatedOverride() {
    static std::filesystem::path p;
    return p;
}
std::filesystem::path& dataOverride() {
    static std::filesystem::path p;
    return p;
}

// A folder counts only if scenes/build.json is in it, so an unrelated folder named assets is
// passed over.
bool isAssetsFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "scenes" / "build.json", ec);
}

// The assets that travel with the executable, looked for once; empty when none.
const std::filesystem::path& besideExecutable() {
    static const std::filesystem::path found = [] {
        const std::filesystem::path exe = executableDir();
        if (exe.empty()) {
            return std::filesystem::path();
        }
        for (const auto& dir : {exe / MAZEWING_ASSETS_FROM_BIN, exe / "assets"}) {
            if (isAssetsFolder(dir)) {
                // Removes the .. by text alone: /usr/bin/../share/mazewing/assets becomes
                // /usr/share/mazewing/assets.
                return dir.lexically_normal();
            }
        }
        return std::filesystem::path();
    }();
    return found;
}
} // namespace

std::filesystem::path executableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path assets() {
    if (!assetsOverride().empty()) {
        return assetsOverride();
    }
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("MAZEWING_ASSETS"); env && *env) {
        return env;
    }
    if (!besideExecutable().empty()) {
        return besideExecutable();
    }
    return MAZEWING_ASSETS_DIR;
}

void setAssets(const std::filesystem::path& dir) {
    assetsOverride() = dir;
}

std::filesystem::path generated() {
    if (!generatedOverride().empty()) {
        return generatedOverride();
    }
    if (const char* env = std::getenv("MAZEWING_GENERATED"); env && *env) {
        return env;
    }
    // An empty answer sends generatedOrAsset straight to the assets folder.
    if (!besideExecutable().empty()) {
        return {};
    }
#ifdef MAZEWING_GENERATED_DIR
    return MAZEWING_GENERATED_DIR;
#else
    return {};
#endif
}

void setGenerated(const std::filesystem::path& dir) {
    generatedOverride() = dir;
}

std::filesystem::path generatedOrAsset(const std::filesystem::path& relative) {
    if (const auto dir = generated(); !dir.empty()) {
        std::error_code ec;
        // Decided file by file, so a partly filled generated folder still leaves the rest to the
        // assets.
        if (std::filesystem::exists(dir / relative, ec)) {
            return dir / relative;
        }
    }
    return assets() / relative;
}

std::filesystem::path data() {
    std::filesystem::path dir = dataOverride();
    if (dir.empty()) {
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            dir = std::filesystem::path(xdg) / "mazewing";
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            dir = std::filesystem::path(home) / ".local" / "share" / "mazewing";
        } else {
            dir = std::filesystem::current_path() / "mazewing-data";
        }
    }
    std::error_code ec;
    // Runs on each call and does nothing when the folder exists. A failure lands in ec instead of
    // being thrown, and the path is returned either way.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void setData(const std::filesystem::path& dir) {
    dataOverride() = dir;
}

} // namespace engine::paths
