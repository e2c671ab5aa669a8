#include "engine/core/paths.hpp"

#include <cstdlib>
#include <system_error>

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
} // namespace

std::filesystem::path assets() {
    if (!assetsOverride().empty()) {
        return assetsOverride();
    }
    if (const char* env = std::getenv("MAZEWING_ASSETS"); env && *env) {
        return env;
    }
    return MAZEWING_ASSETS_DIR;
}

void setAssets(const std::filesystem::path& dir) { assetsOverride() = dir; }

std::filesystem::path generated() {
    if (!generatedOverride().empty()) {
        return generatedOverride();
    }
    if (const char* env = std::getenv("MAZEWING_GENERATED"); env && *env) {
        return env;
    }
#ifdef MAZEWING_GENERATED_DIR
    return MAZEWING_GENERATED_DIR;
#else
    return {};
#endif
}

void setGenerated(const std::filesystem::path& dir) { generatedOverride() = dir; }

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
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void setData(const std::filesystem::path& dir) { dataOverride() = dir; }

} // namespace engine::paths
