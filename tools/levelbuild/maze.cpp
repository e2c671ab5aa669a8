/*
 * Turns a level's tile map into a MazeAnalysis and finds cheapest ways across it. One Dijkstra
 * search underlies both: cheapestRoute() runs it from the starting tile and from each key, lets a
 * table over sets of keys pick the order, then joins the legs. PieceBuilder afterwards cuts the
 * floor into straight pieces and the walls into rectangles, writing into the analysis it was
 * given. The route must be known before that, and its pieces must be added before the rest of the
 * floor, because their positions become the hint numbers.
 */
#include "levelbuild/maze.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <queue>
#include <tuple>

namespace levelbuild {

bool isWalkable(Tile t) {
    return t != Tile::Wall && t != Tile::Spikes;
}

namespace {

// North, east, south, west: the order every search tries, so results are stable.
constexpr std::array<Cell, 4> kSteps = {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}};

Cell operator+(Cell a, Cell b) {
    return {a.row + b.row, a.col + b.col};
}
Cell operator-(Cell a, Cell b) {
    return {a.row - b.row, a.col - b.col};
}

// Both tables have one entry per tile, at row * width + col. Following parent from a reached tile
// leads back to the source, where -1 ends the walk.
struct Search {
    std::vector<int> distance; // tiles; -1 unreached
    std::vector<int> parent;   // tile index of the previous tile; -1 at the source
};

// Cheapest ways over walkable tiles (Dijkstra). Ties go to the tile reached first,
// so with every step costing 1 this is the breadth-first search. The door is
// reached but never passed.
Search search(const LevelFile& level, Cell source, const StepCost& cost) {
    const int w = level.width();
    const auto n = static_cast<std::size_t>(w * level.height());
    Search s{std::vector<int>(n, -1), std::vector<int>(n, -1)};
    auto idx = [w](Cell c) { return static_cast<std::size_t>(c.row * w + c.col); };
    using Entry = std::tuple<int, std::uint64_t, Cell>; // cost so far, order reached, tile
    // priority_queue puts the largest entry on top, so the comparison is reversed to pop the
    // cheapest first. The running number breaks ties, which keeps results repeatable and means
    // cells themselves need no ordering.
    auto later = [](const Entry& a, const Entry& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
    std::uint64_t reached = 0;
    open.emplace(0, reached++, source);
    s.distance[idx(source)] = 0;
    while (!open.empty()) {
        const auto [spent, order, c] = open.top();
        open.pop();
        // A tile whose cost improved is queued again and its old entry stays behind; that entry no
        // longer matches the recorded distance and is skipped here. A door keeps its distance but
        // is not expanded, unless the search began on it.
        if (spent != s.distance[idx(c)] || (level.at(c) == Tile::Door && !(c == source))) {
            continue;
        }
        for (Cell step : kSteps) {
            const Cell next = c + step;
            if (!level.inside(next) || !isWalkable(level.at(next))) {
                continue;
            }
            // The cost is charged for the tile being entered, so the source's own cost is never
            // counted. Costs must not be negative: a tile is expanded on the assumption that no
            // cheaper way to it turns up later, and the source must keep its parent of -1.
            const int total = spent + (cost ? cost(next) : 1);
            int& known = s.distance[idx(next)];
            if (known >= 0 && total >= known) {
                continue;
            }
            known = total;
            s.parent[idx(next)] = static_cast<int>(idx(c));
            open.emplace(total, reached++, next);
        }
    }
    return s;
}

// The tiles from the search's source to `target`, both included.
std::vector<Cell> pathTo(const Search& s, int width, Cell target) {
    std::vector<Cell> out;
    // Undoes the flat index on the way back: with width 10, tile 37 is row 3, column 7. For an
    // unreached target the result would be just the target, so callers check the distance first.
    int i = target.row * width + target.col;
    while (i >= 0) {
        out.push_back({i / width, i % width});
        i = s.parent[static_cast<std::size_t>(i)];
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The order of the keys that makes the route shortest (exact, over every order).
std::vector<int> bestKeyOrder(const std::vector<std::vector<int>>& d, int keys) {
    // Points: 0 = start, 1..keys = keys, keys + 1 = door.
    if (keys == 0) {
        return {};
    }
    // A set of keys is a bit mask: with three keys full is 7, and mask 5 means keys 0 and 2 are
    // taken. best[mask][last] is the lowest cost of taking exactly those keys and ending on last;
    // from[mask][last] is the key taken just before it.
    const int full = (1 << keys) - 1;
    std::vector<std::vector<int>> best(static_cast<std::size_t>(full + 1),
                                       std::vector<int>(static_cast<std::size_t>(keys), INT_MAX));
    std::vector<std::vector<int>> from(static_cast<std::size_t>(full + 1),
                                       std::vector<int>(static_cast<std::size_t>(keys), -1));
    auto at = [](auto& table, int mask, int k) -> auto& {
        return table[static_cast<std::size_t>(mask)][static_cast<std::size_t>(k)];
    };
    auto dist = [&](int a, int b) {
        return d[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
    };
    // Sets of one key are reached straight from the start. Their from entry stays -1, which later
    // stops the walk back.
    for (int k = 0; k < keys; ++k) {
        at(best, 1 << k, k) = dist(0, k + 1);
    }
    // Adding a key always gives a larger mask, so counting upwards guarantees a set's costs are
    // final before they are extended.
    for (int mask = 1; mask <= full; ++mask) {
        for (int last = 0; last < keys; ++last) {
            if (!(mask & (1 << last)) || at(best, mask, last) == INT_MAX) {
                continue;
            }
            for (int next = 0; next < keys; ++next) {
                if (mask & (1 << next)) {
                    continue;
                }
                const int m2 = mask | (1 << next);
                const int value = at(best, mask, last) + dist(last + 1, next + 1);
                if (value < at(best, m2, next)) {
                    at(best, m2, next) = value;
                    at(from, m2, next) = last;
                }
            }
        }
    }
    // The last leg to the door can change which key should come last. Say start to A is 3, start
    // to B 5, A to B 4 either way, A to door 10 and B to door 2: ending on A costs 5 + 4 + 10 =
    // 19, ending on B 3 + 4 + 2 = 9, so the order is A, B.
    int last = -1;
    int total = INT_MAX;
    for (int k = 0; k < keys; ++k) {
        if (at(best, full, k) == INT_MAX) {
            continue;
        }
        const int value = at(best, full, k) + dist(k + 1, keys + 1);
        if (value < total) {
            total = value;
            last = k;
        }
    }
    std::vector<int> order;
    // Reads the order backwards: each step looks up the previous key under the current set, and
    // only then removes the current key from that set.
    int mask = full;
    while (last >= 0) {
        order.push_back(last);
        const int prev = at(from, mask, last);
        mask &= ~(1 << last);
        last = prev;
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Works directly on the analysis: width, height and route must be filled in, and pieceOf sized and
// set to -1, before any method runs. An owner of -1 marks a tile that is still free.
struct PieceBuilder {
    const LevelFile& level;
    MazeAnalysis& m;

    // Spikes and the door count as open here, so an opening onto them is a branch too.
    // stretchable() is stricter and excludes both, because neither may be part of a longer run off
    // the route.
    bool open(Cell c) const { return level.inside(c) && level.at(c) != Tile::Wall; }
    bool stretchable(Cell c) const {
        return level.inside(c) && isWalkable(level.at(c)) && level.at(c) != Tile::Door;
    }
    int& owner(Cell c) { return m.pieceOf[m.index(c)]; }

    // The piece's index is the floor size before it is appended. Owners are overwritten without a
    // check, so callers pass only free tiles.
    int add(FloorPiece p) {
        const int i = static_cast<int>(m.floor.size());
        for (Cell c : p.cells) {
            owner(c) = i;
        }
        m.floor.push_back(std::move(p));
        return i;
    }

    // Moving from `prev` through `at` along the route: a side opening starts here
    // (a branch the player must decide at).
    bool branchesAt(Cell prev, Cell at) const {
        // Swapping row and column gives a perpendicular: moving east {0, 1} yields south {1, 0},
        // and its negation north.
        const Cell d = at - prev;
        const Cell side{d.col, d.row}; // perpendicular
        for (Cell s : {side, Cell{-side.row, -side.col}}) {
            // Only an opening that was not already beside the previous tile counts. Otherwise a
            // corridor two tiles wide would be cut at every step.
            if (open(at + s) && !open(prev + s)) {
                return true;
            }
        }
        return false;
    }

    // The route cut into stretches: a piece runs straight from its first tile and
    // ends at a turn, at a branch, at a tile already in a piece, or before the door.
    void routePieces() {
        const auto& r = m.route;
        std::size_t i = 0;
        while (i < r.size()) {
            // A route may return through tiles it has used, for example out of a dead end holding
            // a key. Those keep their first piece.
            if (owner(r[i]) >= 0) {
                ++i;
                continue;
            }
            if (level.at(r[i]) == Tile::Door) {
                add(FloorPiece{{r[i]}, true});
                ++i;
                continue;
            }
            FloorPiece p{{r[i]}, true};
            std::size_t j = i;
            Cell dir{0, 0};
            while (j + 1 < r.size()) {
                const Cell a = r[j];
                const Cell b = r[j + 1];
                // Tiles of the piece being grown have no owner until add() runs, so doubling back
                // onto them has to be looked up in the piece itself.
                if (owner(b) >= 0 || level.at(b) == Tile::Door ||
                    std::find(p.cells.begin(), p.cells.end(), b) != p.cells.end()) {
                    break;
                }
                const Cell d = b - a;
                // The turning tile stays in the piece that reaches it and the next piece starts
                // one tile further on. The first step has no earlier direction, so neither this
                // test nor the branch test applies to it.
                if (j > i && !(d == dir)) {
                    break; // the route turns at a
                }
                if (j > i && branchesAt(r[j - 1], a)) {
                    break; // a branch opens at a
                }
                dir = d;
                p.cells.push_back(b);
                ++j;
            }
            add(std::move(p));
            i = j + 1;
        }
    }

    // The rest of the floor: the longer straight run from each free tile, row by row.
    void remainingPieces() {
        for (int row = 0; row < m.height; ++row) {
            for (int col = 0; col < m.width; ++col) {
                const Cell c{row, col};
                if (!open(c) || owner(c) >= 0) {
                    continue;
                }
                const Tile t = level.at(c);
                if (t == Tile::Door || t == Tile::Spikes) {
                    add(FloorPiece{{c}, false});
                    continue;
                }
                auto run = [&](Cell step) {
                    std::vector<Cell> cells{c};
                    // Runs only look right and down: the scan goes row by row, so free tiles above
                    // or to the left have been given a piece already.
                    for (Cell n = c + step; stretchable(n) && owner(n) < 0; n = n + step) {
                        cells.push_back(n);
                    }
                    return cells;
                };
                auto across = run({0, 1});
                auto down = run({1, 0});
                add(FloorPiece{down.size() > across.size() ? down : across, false});
            }
        }
    }

    // Greedy merging: each box takes the widest free run to the right, then grows down while whole
    // rows of that width are free. A 5 by 4 map with walls only round its edge gives four boxes:
    // 5x1 on top, 1x3 on the left and on the right, and 3x1 between them at the bottom.
    void walls() {
        std::vector<char> used(static_cast<std::size_t>(m.width * m.height), 0);
        auto onRing = [&](Cell c) {
            return c.row == 0 || c.col == 0 || c.row == m.height - 1 || c.col == m.width - 1;
        };
        bool ring = false; // the kind of tile the box being grown takes
        auto isFree = [&](Cell c) {
            return level.inside(c) && level.at(c) == Tile::Wall && !used[m.index(c)] &&
                   onRing(c) == ring;
        };
        for (int row = 0; row < m.height; ++row) {
            for (int col = 0; col < m.width; ++col) {
                // Must be set before isFree() is called, which compares each tile's ring status
                // with it and so keeps outer and inner walls apart.
                ring = onRing({row, col});
                if (!isFree({row, col})) {
                    continue;
                }
                int w = 1;
                while (isFree({row, col + w})) {
                    ++w;
                }
                int h = 1;
                for (;; ++h) {
                    bool full = true;
                    for (int k = 0; k < w && full; ++k) {
                        full = isFree({row + h, col + k});
                    }
                    if (!full) {
                        break;
                    }
                }
                for (int dr = 0; dr < h; ++dr) {
                    for (int dc = 0; dc < w; ++dc) {
                        used[m.index({row + dr, col + dc})] = 1;
                    }
                }
                m.walls.push_back(WallBox{{row, col}, w, h, ring});
            }
        }
    }
};

} // namespace

std::vector<Cell> Ways::wayTo(Cell to) const {
    std::vector<Cell> way;
    // Stops at the tile without a predecessor, which leaves the source out. An unreachable tile
    // also gives an empty way, just like the source itself; costTo() tells them apart.
    for (int i = to.row * width + to.col; from[static_cast<std::size_t>(i)] >= 0;
         i = from[static_cast<std::size_t>(i)]) {
        way.push_back({i / width, i % width});
    }
    std::reverse(way.begin(), way.end());
    return way;
}

Ways cheapestWays(const LevelFile& level, Cell source, const StepCost& cost) {
    Search s = search(level, source, cost);
    return {level.width(), std::move(s.distance), std::move(s.parent)};
}

Route cheapestRoute(const LevelFile& level, Cell from, const std::vector<Cell>& keys, Cell door,
                    const StepCost& cost) {
    const int w = level.width();
    auto index = [w](Cell c) { return static_cast<std::size_t>(c.row * w + c.col); };
    // Costs between the route's points: from, keys, door.
    std::vector<Cell> points{from};
    points.insert(points.end(), keys.begin(), keys.end());
    points.push_back(door);
    std::vector<Search> searches{search(level, from, cost)};
    // No search starts at the door, since no leg leaves it. Its row in d stays -1 and is not read.
    for (Cell k : keys) {
        searches.push_back(search(level, k, cost));
    }
    std::vector<std::vector<int>> d(points.size(), std::vector<int>(points.size(), -1));
    for (std::size_t a = 0; a < searches.size(); ++a) {
        for (std::size_t b = 0; b < points.size(); ++b) {
            d[a][b] = searches[a].distance[index(points[b])];
            // One unreachable key or door makes the whole route empty, so bestKeyOrder() only ever
            // sees real costs.
            if (d[a][b] < 0) {
                return {};
            }
        }
    }
    Route r;
    r.keyOrder = bestKeyOrder(d, static_cast<int>(keys.size()));
    // Stops index into points, where key k sits at k + 1: for two keys taken in the order 1, 0
    // they are 0, 2, 1, 3.
    std::vector<std::size_t> stops{0};
    for (int k : r.keyOrder) {
        stops.push_back(static_cast<std::size_t>(k) + 1);
    }
    stops.push_back(points.size() - 1);
    r.cells.push_back(from);
    for (std::size_t s = 0; s + 1 < stops.size(); ++s) {
        auto leg = pathTo(searches[stops[s]], w, points[stops[s + 1]]);
        // Each leg begins on the tile the previous one ended on, so its first tile is dropped to
        // avoid a duplicate.
        r.cells.insert(r.cells.end(), leg.begin() + 1, leg.end());
    }
    return r;
}

MazeAnalysis analyse(const LevelFile& level) {
    MazeAnalysis m;
    m.width = level.width();
    m.height = level.height();
    m.start = level.find(Tile::Start).front();
    m.door = level.find(Tile::Door).front();
    m.keys = level.find(Tile::Key);
    m.distanceFromStart = search(level, m.start, {}).distance;

    // The order table doubles with each key, so above the limit no route is computed: route,
    // keyOrder and the hint numbers stay empty, while floor and walls are still built.
    if (static_cast<int>(m.keys.size()) <= kMaxKeys) {
        Route r = cheapestRoute(level, m.start, m.keys, m.door);
        m.route = std::move(r.cells);
        m.keyOrder = std::move(r.keyOrder);
        // The route can cross the same ball tile twice; only the first passing is recorded.
        for (Cell c : m.route) {
            if (level.at(c) == Tile::Ball &&
                std::find(m.hazardsOnRoute.begin(), m.hazardsOnRoute.end(), c) ==
                    m.hazardsOnRoute.end()) {
                m.hazardsOnRoute.push_back(c);
            }
        }
    }

    m.pieceOf.assign(static_cast<std::size_t>(m.width * m.height), -1);
    PieceBuilder pb{level, m};
    pb.routePieces();
    // Runs while floor holds nothing but route pieces. After remainingPieces() it would number the
    // whole floor.
    for (std::size_t i = 0; i < m.floor.size(); ++i) {
        m.hintNumbers.push_back(static_cast<int>(i) + 1);
    }
    pb.remainingPieces();
    pb.walls();
    return m;
}

} // namespace levelbuild
