#pragma once
// Where the game finds its shipped assets and keeps the player's data.

#include <filesystem>

namespace engine::paths {

// The assets folder: $MAZEWING_ASSETS when set; else one that travels with the
// executable (an installed game's <prefix>/share/mazewing/assets next to
// <prefix>/bin, or an assets/ folder beside the executable); else the source tree's
// assets/ the build was made from.
std::filesystem::path assets();
void setAssets(const std::filesystem::path& dir);

// The build tree's folder of generated assets (the level scenes the level builder
// writes, the font taken in from the system): $MAZEWING_GENERATED when set, else the
// build's own (compile definition MAZEWING_GENERATED_DIR); empty when neither is
// known, and when the assets travel with the executable (an installed game carries
// its generated assets among the others).
std::filesystem::path generated();
void setGenerated(const std::filesystem::path& dir);

// `relative` under the generated folder when it is there, else under the assets:
// where a file that the build may generate is read from.
std::filesystem::path generatedOrAsset(const std::filesystem::path& relative);

// The folder of the running executable; empty when the system does not say.
std::filesystem::path executableDir();

// The data folder: set by --data-dir, else $XDG_DATA_HOME/mazewing, else
// ~/.local/share/mazewing. Created on first use.
std::filesystem::path data();
void setData(const std::filesystem::path& dir);

} // namespace engine::paths
