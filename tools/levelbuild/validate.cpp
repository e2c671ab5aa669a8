/*
 * Turns a parsed level into a CheckedLevel, or throws LevelError at the first rule it breaks.
 * checkLevel runs the cheap map checks first (edge, start, door, keys, end trigger), then calls
 * analyse once and uses its MazeAnalysis for reachability, the hint path, hazards on the route and
 * the countdown. The order matters: the door check looks at the four neighbours of the door, which
 * lie inside the map only because the edge was already found to be all walls. checkHintPath
 * differs in that it returns its problem as text, which checkLevel wraps in a diagnostic.
 */
#include "levelbuild/validate.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace levelbuild {

namespace {

// Line and column as the author sees them in the file: rows count from the first map line, columns
// from 1. With firstRowLine 5, row 2, column 3 gives "7:4".
std::string whereText(Cell c, const LevelFile& level) {
    return std::to_string(level.firstRowLine + c.row) + ":" + std::to_string(c.col + 1);
}

// True when some tile of one piece shares a side with a tile of the other. Diagonal neighbours
// have distance 2 and a shared tile has distance 0, so neither counts.
bool touches(const FloorPiece& a, const FloorPiece& b) {
    for (Cell x : a.cells) {
        for (Cell y : b.cells) {
            if (std::abs(x.row - y.row) + std::abs(x.col - y.col) == 1) {
                return true;
            }
        }
    }
    return false;
}

// Depends on the order of the cells: each must be the side neighbour of the one before it, in
// either direction. A straight row stored out of order fails; a piece of one cell passes.
bool straight(const FloorPiece& p) {
    for (std::size_t i = 1; i < p.cells.size(); ++i) {
        const Cell a = p.cells[i - 1];
        const Cell b = p.cells[i];
        const bool across = a.row == b.row && b.col == a.col + 1;
        const bool along = a.col == b.col && b.row == a.row + 1;
        const bool acrossBack = a.row == b.row && b.col == a.col - 1;
        const bool alongBack = a.col == b.col && b.row == a.row - 1;
        if (!(across || along || acrossBack || alongBack)) {
            return false;
        }
        // The step must repeat the previous one. Cells (1,1), (1,2), (2,2) step by (0,1) and then
        // (1,0), so the bend is rejected; doubling back is rejected too.
        if (i >= 2) {
            const Cell z = p.cells[i - 2];
            if ((b.row - a.row) != (a.row - z.row) || (b.col - a.col) != (a.col - z.col)) {
                return false;
            }
        }
    }
    return true;
}

bool contains(const FloorPiece& p, Cell c) {
    return std::find(p.cells.begin(), p.cells.end(), c) != p.cells.end();
}

std::string routeSummary(std::size_t keys) {
    if (keys == 0) {
        return "start to door";
    }
    return "start, " + std::to_string(keys) + (keys == 1 ? " key" : " keys") + ", door";
}

} // namespace

// Rounds up to whole seconds. The small subtraction keeps float noise from costing a second:
// 30.00001 gives 30, while 30.2 still gives 31.
int CheckedLevel::minimumTime() const {
    return static_cast<int>(std::ceil(kTimeMargin * routeSeconds() - 1e-4f));
}

// Hint numbers count floor pieces from 1, while m.floor and m.pieceOf count from 0, hence the
// shifts by one below.
std::optional<std::string> checkHintPath(const MazeAnalysis& m) {
    if (m.hintNumbers.empty()) {
        return "the hint path is empty";
    }
    std::vector<int> seen;
    for (std::size_t k = 0; k < m.hintNumbers.size(); ++k) {
        const int n = m.hintNumbers[k];
        // Must come before the lookup in m.floor, which has no range check of its own.
        if (n < 1 || n > static_cast<int>(m.floor.size())) {
            return "hint path entry " + std::to_string(k + 1) + " (" + std::to_string(n) +
                   ") names no floor piece";
        }
        if (std::find(seen.begin(), seen.end(), n) != seen.end()) {
            return "hint path names piece " + std::to_string(n) + " twice";
        }
        const FloorPiece& p = m.floor[static_cast<std::size_t>(n - 1)];
        if (!straight(p)) {
            return "hint piece " + std::to_string(n) + " is not a straight run";
        }
        if (k == 0 && !contains(p, m.start)) {
            return "the hint path does not start at the start";
        }
        // Any earlier piece will do, not just the previous one, so the path may branch: in 1, 2, 3
        // piece 3 may touch only piece 1.
        if (k > 0) {
            bool joined = false;
            for (int s : seen) {
                joined = joined || touches(p, m.floor[static_cast<std::size_t>(s - 1)]);
            }
            if (!joined) {
                return "hint piece " + std::to_string(n) + " (entry " + std::to_string(k + 1) +
                       ") touches no earlier piece of the path";
            }
        }
        seen.push_back(n);
    }
    if (!contains(m.floor[static_cast<std::size_t>(m.hintNumbers.back() - 1)], m.door)) {
        return "the hint path does not end at the door";
    }
    // The pieces can join start to door and still take another way than the shortest route, so
    // each route tile must also belong to a listed piece. A negative owner means the tile is in no
    // piece.
    for (Cell c : m.route) {
        const int owner = m.pieceOf[m.index(c)];
        if (owner < 0 || std::find(seen.begin(), seen.end(), owner + 1) == seen.end()) {
            return "the route's tile at row " + std::to_string(c.row) + ", column " +
                   std::to_string(c.col) + " lies in no piece of the hint path";
        }
    }
    return std::nullopt;
}

CheckedLevel checkLevel(LevelFile level) {
    // Never returns. The code after each call relies on that, for example when it takes the front
    // of a list just found not to be empty.
    auto fail = [](Diagnostic d) { throw LevelError(std::move(d)); };
    const int w = level.width();
    const int h = level.height();

    // A closed map: the outer rows and columns are walls.
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const bool edge = r == 0 || c == 0 || r == h - 1 || c == w - 1;
            const Cell cell{r, c};
            if (edge && level.at(cell) != Tile::Wall) {
                fail(level.at(cell, std::string("the map is open: ") +
                                        symbolInfo(level.at(cell)).name +
                                        " on the edge; the outer rows and columns must be "
                                        "walls '#'"));
            }
        }
    }

    // Reports a duplicate at the second tile found and names the position of the first.
    auto exactlyOne = [&](Tile t, const char* what, const char* plural) {
        const auto cells = level.find(t);
        const char symbol = static_cast<char>(t);
        if (cells.empty()) {
            fail(level.atMap(std::string("no ") + what + ": put one '" + symbol + "' on the map"));
        }
        if (cells.size() > 1) {
            fail(level.at(cells[1], std::string("two ") + plural + ": there is already one ('" +
                                        symbol + "') at " + whereText(cells[0], level)));
        }
    };
    exactlyOne(Tile::Start, "start", "starts");
    exactlyOne(Tile::Door, "end door", "end doors");

    const Cell door = level.find(Tile::Door).front();
    {
        // Everything but a wall counts as open, spikes included: floor on one side and spikes on
        // another make two open sides. When the count is 1, side holds that single neighbour.
        int openSides = 0;
        Cell side{};
        for (Cell step : {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
            const Cell n{door.row + step.row, door.col + step.col};
            if (level.at(n) != Tile::Wall) {
                ++openSides;
                side = n;
            }
        }
        if (openSides != 1) {
            fail(level.at(door, "end door: it must stand at a dead end with one open side, it "
                                "has " +
                                    std::to_string(openSides)));
        }
        if (!isWalkable(level.at(side))) {
            fail(level.at(door, "end door: its one open side is blocked by spikes"));
        }
    }

    const auto keys = level.find(Tile::Key);
    // The index equal to the limit is the first surplus key: with a limit of 3, keys[3] is the
    // fourth.
    if (keys.size() > static_cast<std::size_t>(kMaxKeys)) {
        fail(level.at(keys[static_cast<std::size_t>(kMaxKeys)],
                      "too many keys: at most " + std::to_string(kMaxKeys)));
    }
    const auto triggers = level.find(Tile::EndTrigger);
    if (triggers.size() > 1) {
        fail(level.at(triggers[1], "two end triggers: there is already one ('E') at " +
                                       whereText(triggers[0], level)));
    }
    if (!triggers.empty() && !keys.empty()) {
        fail(level.at(triggers[0], "end trigger in a level with keys: it would win the level "
                                   "without them; use 'E' only in levels without 'K'"));
    }

    MazeAnalysis maze = analyse(level);

    // Everything the player needs or may take can be reached from the start.
    auto unreachable = [&](Cell c) {
        const char* name = symbolInfo(level.at(c)).name;
        fail(level.at(c, std::string("unreachable ") + name +
                             ": no way leads here from the start (walls, spikes and the door "
                             "cannot be passed)"));
    };
    if (!maze.reachable(door)) {
        unreachable(door);
    }
    for (Cell k : keys) {
        if (!maze.reachable(k)) {
            unreachable(k);
        }
    }
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const Tile t = level.at({r, c});
            // Keys are missing here because the loop above has already checked them.
            const bool item = t == Tile::Coin || t == Tile::Time || t == Tile::Hint ||
                              t == Tile::Heal || t == Tile::Ball || t == Tile::EndTrigger;
            if (item && !maze.reachable({r, c})) {
                unreachable({r, c});
            }
        }
    }
    if (level.find(Tile::Coin).empty()) {
        fail(level.atMap("no coins: every level needs at least one coin 'c'"));
    }

    if (auto err = checkHintPath(maze)) {
        fail(level.atMap("hint path: " + *err));
    }

    if (maze.hazardsOnRoute.size() > static_cast<std::size_t>(kMaxHazardsOnRoute)) {
        fail(level.at(maze.hazardsOnRoute[static_cast<std::size_t>(kMaxHazardsOnRoute)],
                      "the shortest route passes " + std::to_string(maze.hazardsOnRoute.size()) +
                          " cannon balls; at most " + std::to_string(kMaxHazardsOnRoute) +
                          " may stand on it (a third hit is fatal)"));
    }

    // level and maze are moved from here on, so the code below reads them through checked.
    CheckedLevel checked{std::move(level), std::move(maze)};
    const int minimum = checked.minimumTime();
    // A time equal to the minimum passes.
    if (checked.file.props.time < minimum) {
        std::ostringstream o;
        // One decimal for the float values; whole numbers print unchanged.
        o.setf(std::ios::fixed);
        o.precision(1);
        o << "time " << checked.file.props.time << " s is too short: the shortest route ("
          << routeSummary(keys.size()) << ") is " << checked.maze.routeLength() << " units, "
          << checked.routeSeconds() << " s at " << kNominalRunSpeed
          << " units/s; the countdown needs at least " << minimum << " s (" << kTimeMargin
          << " times)";
        throw LevelError(checked.file.atProperty("time", o.str()));
    }
    return checked;
}

CheckedLevel loadLevel(const std::string& path) {
    return checkLevel(readLevelFile(path));
}

} // namespace levelbuild
