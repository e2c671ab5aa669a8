#pragma once
// Turns the 27 checked level files, the piece templates and the hand-written frame
// (screens, cameras, the level holder's behaviours) into the three level scenes
// (build indexes 3, 4 and 5), laid out the way the level registry reads them:
//
//   Level Holder (Objects, GameManager, Timer, ...)      <- from the frame
//     "1" .. "9"  (LevelTime, HintNumbers)               <- one per level file
//       Content
//         Labirent      floor stretches ("Floor N", tag Ground; hint pieces have a
//                       marker child 0), then wall boxes ("Wall N", layer 13;
//                       the outer ring "Fence N", layer 14, solid to Ghost)
//         KeysSmall     "Key N" (tag Key; child 0 taken effect)
//         KeysBig       "BigKey"
//         StartPos      (position; its yaw faces the longest open run)
//         ShowLevelRef, Bird_Follow   (positions)
//         Hints, Times, Heals, Coins            (pickups; child 0 body, child 1 effect)
//         Obstacles     "diken N", "gulle N" (tag Obstacle)
//         EndDoor_kapi  (tag EndDoor; child 0 camera target, child 2 light)
//         StartPlaceCollider  (four fence boxes outside the outer walls)
//         GroundBase    (the ground, reaching kGroundMargin past the outer walls)
//         EndTrigger    (only where the map has an 'E')
//
// World layout: one tile is kTileSize units; map column c runs towards -x and row r
// towards +z, so the top of the map is north (-z). The character and its camera
// face the way of StartPos's yaw when play begins. A level's centre is its level object's position;
// the nine levels of a scene stand side by side along +x without overlapping.

#include "levelbuild/validate.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace levelbuild {

constexpr int kLevelCount = 27;
constexpr int kLevelsPerScene = 9;
constexpr int kFirstLevelBuildIndex = 3;
// Gap between two levels of a scene, in world units.
constexpr float kLevelGap = 40.0f;
// How far the ground (GroundBase) reaches beyond a maze's outer walls: past the
// fence and well under half the gap, so neighbouring levels' grounds stay apart.
constexpr float kGroundMargin = 7 * kTileSize;

// A problem outside the level files (templates, frame, output).
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the builder reads its inputs.
struct BuildInputs {
    std::filesystem::path levels;    // folder with level-01.txt ... level-27.txt
    std::filesystem::path templates; // folder with the piece templates
    std::filesystem::path frame;     // the frame file
    // The inputs of a source tree's assets folder.
    static BuildInputs fromAssets(const std::filesystem::path& assets);
};

// The piece templates by name ("wall", "coin", ...).
class Templates {
public:
    static Templates load(const std::filesystem::path& dir);
    // A copy of the template's object.
    nlohmann::json make(const std::string& name) const;

private:
    std::map<std::string, nlohmann::json> objects_;
};

// level-01.txt ... level-27.txt, each read and checked; throws LevelError on the
// first broken file and BuildError when one is missing.
std::vector<CheckedLevel> loadLevels(const std::filesystem::path& dir);
std::filesystem::path levelPath(const std::filesystem::path& dir, int number);

// The level object of level `number` (before registry filtering).
nlohmann::json levelObject(const CheckedLevel& level, int number, const Templates& templates);

// Extent of a level's map in world units (x, z).
float levelWidth(const CheckedLevel& level);
// The fly-over distance a level asks for (its property, or one from its size).
float flyoverDistance(const CheckedLevel& level);

// Scene `index` (0, 1, 2 = build indexes 3, 4, 5) from its nine levels and the frame.
nlohmann::json levelScene(int index, const std::vector<CheckedLevel>& levels,
                          const nlohmann::json& frame, const Templates& templates);

// Checks a level object against the layout the level registry and the game read:
// names, tags, layers, child positions and the hint numbers. Empty when it holds.
std::optional<std::string> checkLevelLayout(const nlohmann::json& levelObject,
                                            const CheckedLevel& level, int number);

struct BuildResult {
    std::vector<std::filesystem::path> written;
    std::vector<std::string> mismatches; // data that the registered types do not take
    std::set<std::string> unregistered;  // component types left out for now
    std::size_t objects = 0;             // objects written, all scenes
};

// Loads everything, builds the three scenes, fits them to the registered types,
// checks them with the real scene loader and writes levels-1.json ... levels-3.json
// into `outDir`, each level object in a part file of its own beside its scene
// (levelPartFile). Throws LevelError or BuildError.
BuildResult buildLevelScenes(const BuildInputs& inputs, const std::filesystem::path& outDir);

// The file name of level scene `index` (0..2).
std::string levelSceneFile(int index);
// The part file beside its level scene that holds the level object of level
// `number` (1..27): "levels-3-27.json".
std::string levelPartFile(int number);
// The level objects of a written level scene, in order, read from its part files.
std::vector<nlohmann::json> readLevelObjects(const std::filesystem::path& sceneFile);

} // namespace levelbuild
