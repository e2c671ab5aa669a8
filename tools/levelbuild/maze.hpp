#pragma once
// What the builder works out from a level's map: which tiles can be walked, the
// shortest route from the start through every key to the door, the floor cut into
// corridor-stretch pieces (the hint path is a list of them) and the walls merged
// into boxes.

#include "levelbuild/level.hpp"

#include <functional>
#include <vector>

namespace levelbuild {

// Tiles the character can stand on and pass: everything but walls and spikes.
// The door is walked onto only as the end of a route.
bool isWalkable(Tile t);

// A straight run of floor tiles (one box), or a single tile.
struct FloorPiece {
    std::vector<Cell> cells; // in order along the run
    bool onRoute = false;    // part of the hint path (it gets a marker child)
    Cell first() const { return cells.front(); }
    Cell last() const { return cells.back(); }
};

// A rectangle of wall tiles.
struct WallBox {
    Cell topLeft;
    int width = 1;  // tiles, along the row
    int height = 1; // tiles, down the map
    // Tiles of the map's outer ring: the maze's fence, which Ghost does not pass.
    // Outer and inner tiles are never merged into one box.
    bool outer = false;
};

struct MazeAnalysis {
    int width = 0;
    int height = 0;
    Cell start;
    Cell door;
    std::vector<Cell> keys; // in map order (row by row)
    // Walking distance in tiles from the start; -1 where it cannot be reached.
    std::vector<int> distanceFromStart;
    // The keys in the order the shortest route takes them (indexes into keys).
    std::vector<int> keyOrder;
    // The route, tile by tile: start, ..., every key, ..., door. Empty when some
    // key or the door cannot be reached.
    std::vector<Cell> route;
    // Floor pieces: the hint path's pieces first, in path order, then the rest.
    std::vector<FloorPiece> floor;
    std::vector<int> pieceOf; // per tile (row * width + col): index into floor, or -1
    std::vector<WallBox> walls;
    // 1-based child numbers of the path's pieces within the maze object (the floor
    // pieces are its first children).
    std::vector<int> hintNumbers;

    bool reachable(Cell c) const { return distanceFromStart[index(c)] >= 0; }
    std::size_t index(Cell c) const {
        return static_cast<std::size_t>(c.row) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(c.col);
    }
    // Length of the route in world units.
    float routeLength() const {
        return route.empty() ? 0.0f : static_cast<float>(route.size() - 1) * kTileSize;
    }
    // Cannon balls the route passes, in route order (first passing of each).
    std::vector<Cell> hazardsOnRoute;
};

// Needs exactly one start and one door (the validator checks that first).
MazeAnalysis analyse(const LevelFile& level);

// What stepping onto a tile costs a route: 1 is a plain step; more makes the route
// go round it when a detour is cheaper.
using StepCost = std::function<int(Cell)>;

struct Route {
    std::vector<Cell> cells;   // `from` ... every key ... the door; empty: no way
    std::vector<int> keyOrder; // indexes into the keys, in the order taken
};

// Cheapest ways from one tile to every tile (what is passed as for cheapestRoute).
struct Ways {
    int width = 0;
    std::vector<int> cost; // per tile (row * width + col); -1 where it cannot be reached
    std::vector<int> from; // per tile: the tile it is reached from; -1 at the source
    int costTo(Cell c) const {
        return cost[static_cast<std::size_t>(c.row) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(c.col)];
    }
    // The tiles from the source (left out) to `to`.
    std::vector<Cell> wayTo(Cell to) const;
};
Ways cheapestWays(const LevelFile& level, Cell source, const StepCost& cost = {});

// The cheapest way from `from` through every one of `keys`, in the cheapest order, to
// `door`. Walls and spikes are never entered and the door is only the end; without
// `cost` every step costs 1 (the shortest route, as analyse() finds it).
Route cheapestRoute(const LevelFile& level, Cell from, const std::vector<Cell>& keys, Cell door,
                    const StepCost& cost = {});

} // namespace levelbuild
