#pragma once
// The level validator: every rule a level file must meet before it becomes part of
// a scene. It stops at the first problem and names the file, line and column.

#include "levelbuild/level.hpp"
#include "levelbuild/maze.hpp"

#include <optional>
#include <string>

namespace levelbuild {

struct CheckedLevel {
    LevelFile file;
    MazeAnalysis maze;
    // Seconds the shortest route takes at the nominal running speed.
    float routeSeconds() const { return maze.routeLength() / kNominalRunSpeed; }
    // The shortest countdown the rules allow.
    int minimumTime() const;
};

// Checks a parsed level; throws LevelError on the first problem:
// the map's edge, one start, one door at a dead end, keys, the end trigger, that
// every key, pickup, obstacle and the door can be reached, the hint path, the
// hazards on the route and the countdown's margin.
CheckedLevel checkLevel(LevelFile file);
// Reads, parses and checks a level file.
CheckedLevel loadLevel(const std::string& path);

// The hint path's own rules: it starts at the start, ends at the door, each piece
// after the first touches an earlier one, every piece is a straight run and
// appears once. Empty when it holds.
std::optional<std::string> checkHintPath(const MazeAnalysis& maze);

} // namespace levelbuild
