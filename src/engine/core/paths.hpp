#pragma once
// Where the game finds its shipped assets and keeps the player's data.

#include <filesystem>

namespace engine::paths {

// The assets folder: $MAZEWING_ASSETS when set, else the source tree's assets/.
std::filesystem::path assets();
void setAssets(const std::filesystem::path& dir);

// The build tree's folder of generated assets (the level scenes the level builder
// writes): $MAZEWING_GENERATED when set, else the build's own (compile definition
// MAZEWING_GENERATED_DIR); empty when neither is known.
std::filesystem::path generated();
void setGenerated(const std::filesystem::path& dir);

// The data folder: set by --data-dir, else $XDG_DATA_HOME/mazewing, else
// ~/.local/share/mazewing. Created on first use.
std::filesystem::path data();
void setData(const std::filesystem::path& dir);

} // namespace engine::paths
