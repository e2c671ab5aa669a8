#pragma once
// A level file: a header of named properties, then a map of one character per tile.
//
//   # Level 7: two keys behind the cannon balls
//   title: Two Keys
//   time: 150
//   theme: meadow
//   map:
//   #########
//   #S..c..K#
//   ...
//
// The legend and the properties are documented in assets/levels/README.md; the
// tables below are the one place they are defined.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace levelbuild {

// World units per tile and the speed the countdown check assumes (units per second).
constexpr float kTileSize = 2.0f;
constexpr float kNominalRunSpeed = 4.0f;
// The countdown must be at least this many times the shortest route's running time.
constexpr float kTimeMargin = 1.5f;
// Cannon balls the shortest route may pass (a third hit on the small bar is fatal).
constexpr int kMaxHazardsOnRoute = 2;
constexpr int kMaxKeys = 12;
constexpr int kMinMapSize = 3;
constexpr int kMaxMapSize = 81;

// One problem in a level file, with where it is (1-based line and column).
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    // "file:line:col: message"
    std::string text() const;
};

class LevelError : public std::runtime_error {
public:
    explicit LevelError(Diagnostic d) : std::runtime_error(d.text()), diagnostic(std::move(d)) {}
    Diagnostic diagnostic;
};

// The map's symbols.
enum class Tile : char {
    Wall = '#',
    Floor = '.',
    Start = 'S',
    Door = 'D',
    Key = 'K',
    Coin = 'c',
    Time = 't',
    Hint = 'h',
    Heal = '+',
    Spikes = '^',
    Ball = 'o',
    EndTrigger = 'E',
};

struct SymbolInfo {
    char symbol;
    Tile tile;
    const char* name;        // for messages: "key", "coin", ...
    const char* description; // for the README and --help
};
const std::vector<SymbolInfo>& legend();
const SymbolInfo* symbolInfo(char c);
const SymbolInfo& symbolInfo(Tile t);

struct Cell {
    int row = 0;
    int col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Header properties. Every one has a default except `time`.
struct Properties {
    std::string title;
    std::int32_t time = 0;                   // countdown, whole seconds
    std::string theme = "meadow";            // picks the maze materials
    float birdHeight = 12.0f;                // bird's start above the level's start
    float flyoverHeight = 0.0f;              // fly-over point above the maze's centre
    std::optional<float> distanceFromRefPos; // fly-over camera distance
    float wallHeight = 2.5f;
    float ballSpeed = 2.0f; // cannon balls' bobbing: radians per second
    float ballLift = 0.08f; // cannon balls' bobbing: height per frame at the peak
};

struct PropertyInfo {
    const char* name;
    const char* description;
};
const std::vector<PropertyInfo>& propertyList();
const std::vector<std::string>& themes();

struct LevelFile {
    std::string path; // as given, for messages
    std::string stem; // "level-07"
    Properties props;
    // Where each property's value was written: line and column (0 when left out).
    struct Where {
        int line = 0;
        int column = 0;
    };
    std::vector<std::pair<std::string, Where>> written;
    int mapKeywordLine = 0; // the "map:" line
    int firstRowLine = 0;   // line of map row 0
    std::vector<std::string> rows;

    int width() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
    int height() const { return static_cast<int>(rows.size()); }
    bool inside(Cell c) const {
        return c.row >= 0 && c.col >= 0 && c.row < height() && c.col < width();
    }
    Tile at(Cell c) const {
        return static_cast<Tile>(
            rows[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)]);
    }
    Where where(std::string_view property) const;
    // A diagnostic at a map cell.
    Diagnostic at(Cell c, std::string message) const;
    Diagnostic atProperty(std::string_view property, std::string message) const;
    Diagnostic atMap(std::string message) const;
    std::vector<Cell> find(Tile t) const;
};

// Reads and parses a level file; throws LevelError on the first problem
// (syntax, properties, ragged rows, unknown symbols).
LevelFile parseLevelText(const std::string& text, const std::string& path);
LevelFile readLevelFile(const std::string& path);

} // namespace levelbuild
