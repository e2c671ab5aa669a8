/*
 * Drafts the text of a numbered level from a seed. The level number is first turned into sizes,
 * counts and ratios, which steer the carving of a maze on a character grid and the placing of
 * everything in it. The steps of a draft depend on their order: each takes tiles that are still
 * '.', and later ones measure the map the earlier ones left. A draft that cannot be finished comes
 * back as an empty string. The outer loop makes many drafts, each with its own generator, and
 * keeps the valid one whose route length lies nearest the target.
 */
#include "levelbuild/generate.hpp"

#include "levelbuild/validate.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <sstream>
#include <stdexcept>

namespace levelbuild {

namespace {

// splitmix64: the same drafts on every platform and library.
struct Rng {
    std::uint64_t state;
    // Unsigned overflow wraps, which the mixing relies on. Adding, dropping or reordering a draw
    // anywhere in a draft shifts the values after it, so the same seed then gives a different
    // level.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, so the sequence does
    // not advance.
    int below(int n) {
        return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n));
    }
    // Keeps the top 53 bits and divides by 2 to the 53rd, giving a value from 0 up to but not
    // including 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// Holds 27 titles, read with the level number minus one.
const char* const kTitles[] = {
    "First Steps",    "Two Ways Out",  "The First Key", "Mind the Spikes", "Corner Garden",
    "Rolling Stones", "Pair of Keys",  "Hedge Run",     "Meadow Knot",     "Sand Steps",
    "Dune Passage",   "Three Keys",    "Sun Court",     "Oasis Loop",      "Cannon Alley",
    "Dry Wells",      "Four Corners",  "Mirage",        "Frost Gate",      "Ice Halls",
    "Snow Drifts",    "Five Keys",     "Glacier",       "White Out",       "Night Maze",
    "Lantern Rounds", "The Last Door",
};

// The map under construction, one string per row. The accessors do not check bounds, so a cell
// that may lie outside has to go through inside() first.
struct Draft {
    int w = 0;
    int h = 0;
    std::vector<std::string> g;
    char& at(Cell c) { return g[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)]; }
    char at(Cell c) const {
        return g[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)];
    }
    bool inside(Cell c) const { return c.row >= 0 && c.col >= 0 && c.row < h && c.col < w; }
    // Anything but a wall counts as open, spikes included, so a hazard or pickup does not change
    // whether a tile is a dead end.
    int openSides(Cell c) const {
        int n = 0;
        for (Cell s : {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
            const Cell x{c.row + s.row, c.col + s.col};
            n += inside(x) && at(x) != '#' ? 1 : 0;
        }
        return n;
    }
    // Needs exactly two open sides that face each other. A corner also has two, but fails the
    // second half of the test.
    bool straight(Cell c) const {
        auto open = [&](int dr, int dc) {
            const Cell x{c.row + dr, c.col + dc};
            return inside(x) && at(x) != '#';
        };
        return openSides(c) == 2 && ((open(-1, 0) && open(1, 0)) || (open(0, -1) && open(0, 1)));
    }
    // A breadth-first search in steps from the given cell. Spikes block it as walls do, and a tile
    // that cannot be reached keeps -1.
    std::vector<int> distances(Cell from) const {
        std::vector<int> d(static_cast<std::size_t>(w * h), -1);
        std::deque<Cell> q{from};
        d[static_cast<std::size_t>(from.row * w + from.col)] = 0;
        while (!q.empty()) {
            const Cell c = q.front();
            q.pop_front();
            for (Cell s : {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
                const Cell x{c.row + s.row, c.col + s.col};
                const auto i = static_cast<std::size_t>(x.row * w + x.col);
                // The index may be meaningless for a cell outside the map, so inside() has to come
                // first. The -1 also marks a tile as unvisited, which puts each one in the queue
                // at most once.
                if (inside(x) && at(x) != '#' && at(x) != '^' && d[i] < 0) {
                    d[i] = d[static_cast<std::size_t>(c.row * w + c.col)] + 1;
                    q.push_back(x);
                }
            }
        }
        return d;
    }
    std::string mapText() const {
        std::string s;
        for (const auto& r : g) {
            s += r + "\n";
        }
        return s;
    }
};

std::string header(int number, const Difficulty& d, int time, int birdHeight) {
    std::ostringstream o;
    o << "# Level " << number << " of 27.\n"
      << "# Drafted by `levelbuild generate " << number
      << "`; this file is the source now: edit it by hand.\n"
      << "title: " << d.title << "\n"
      << "time: " << time << "\n"
      << "theme: " << d.theme << "\n"
      << "birdHeight: " << birdHeight << "\n"
      << "map:\n";
    return o.str();
}

std::string draft(int number, const Difficulty& d, Rng& rng) {
    Draft m;
    // Maze cells sit on odd rows and columns with a wall tile between neighbours and a border all
    // round: 4 cells across give 9 columns, with cells at 1, 3, 5 and 7.
    m.w = 2 * d.cellsAcross + 1;
    m.h = 2 * d.cellsDown + 1;
    m.g.assign(static_cast<std::size_t>(m.h), std::string(static_cast<std::size_t>(m.w), '#'));
    auto tileOf = [](int cr, int cc) { return Cell{2 * cr + 1, 2 * cc + 1}; };

    // A perfect maze by depth-first carving.
    {
        std::vector<char> seen(static_cast<std::size_t>(d.cellsAcross * d.cellsDown), 0);
        std::vector<Cell> stack{{rng.below(d.cellsDown), rng.below(d.cellsAcross)}};
        seen[static_cast<std::size_t>(stack[0].row * d.cellsAcross + stack[0].col)] = 1;
        m.at(tileOf(stack[0].row, stack[0].col)) = '.';
        while (!stack.empty()) {
            const Cell c = stack.back();
            std::vector<Cell> next;
            for (Cell s : {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
                const Cell n{c.row + s.row, c.col + s.col};
                if (n.row >= 0 && n.col >= 0 && n.row < d.cellsDown && n.col < d.cellsAcross &&
                    !seen[static_cast<std::size_t>(n.row * d.cellsAcross + n.col)]) {
                    next.push_back(n);
                }
            }
            // A cell with no unvisited neighbour is dropped, which backtracks to the one before
            // it. The carving ends when the stack is empty.
            if (next.empty()) {
                stack.pop_back();
                continue;
            }
            const Cell n = next[static_cast<std::size_t>(rng.below(static_cast<int>(next.size())))];
            seen[static_cast<std::size_t>(n.row * d.cellsAcross + n.col)] = 1;
            const Cell a = tileOf(c.row, c.col);
            const Cell b = tileOf(n.row, n.col);
            // The midpoint of two neighbouring cells is the wall between them: (1,1) and (1,3)
            // open (1,2).
            m.at({(a.row + b.row) / 2, (a.col + b.col) / 2}) = '.';
            m.at(b) = '.';
            stack.push_back(n);
        }
    }

    // The start on the bottom row near the middle; the door at the farthest dead end.
    const Cell start = tileOf(
        d.cellsDown - 1, std::clamp(d.cellsAcross / 2 + rng.below(3) - 1, 0, d.cellsAcross - 1));
    // Measured on the bare maze to choose the door, then again once loops and rooms have opened
    // shortcuts. distOf reads this variable by reference, so it follows the update.
    std::vector<int> dist = m.distances(start);
    auto distOf = [&](Cell c) { return dist[static_cast<std::size_t>(c.row * m.w + c.col)]; };
    // Scans the grid as it stands at each call, so tiles that have been filled drop out of later
    // results.
    auto deadEnds = [&] {
        std::vector<Cell> out;
        for (int r = 1; r < m.h - 1; ++r) {
            for (int c = 1; c < m.w - 1; ++c) {
                if (m.at({r, c}) == '.' && m.openSides({r, c}) == 1 && !(Cell{r, c} == start)) {
                    out.push_back({r, c});
                }
            }
        }
        return out;
    };
    Cell door{-1, -1};
    for (Cell c : deadEnds()) {
        // Prefer the far half of the map (north), then the distance.
        const int score = distOf(c) + (c.row < m.h / 2 ? m.w : 0);
        // A northern tile gets the map's width as a bonus. With a width of 9, a dead end 10 steps
        // away in the north scores 19 and beats one 18 steps away in the south.
        if (door.row < 0 || score > distOf(door) + (door.row < m.h / 2 ? m.w : 0)) {
            door = c;
        }
    }
    if (door.row < 0) {
        return {};
    }
    auto nearDoor = [&](Cell c, int reach) {
        return std::abs(c.row - door.row) <= reach && std::abs(c.col - door.col) <= reach;
    };

    // Loops: knock out inner walls between two cells.
    for (int r = 1; r < m.h - 1; ++r) {
        for (int c = 1; c < m.w - 1; ++c) {
            // Exactly one odd coordinate means a wall between two cells, such as (1,2). A tile
            // like (2,2), with both even, is a corner post and stays.
            const bool between = (r % 2 == 1) != (c % 2 == 1);
            // The random draw comes last, so it is made only for walls that qualify. The walls
            // touching the door are spared to keep it a dead end.
            if (between && m.at({r, c}) == '#' && !nearDoor({r, c}, 1) && rng.unit() < d.loops) {
                m.at({r, c}) = '.';
            }
        }
    }
    // Rooms: open 3 x 3 plazas.
    std::vector<Cell> roomCentres;
    // Only a carved room counts towards the total. After 60 tries the draft goes on with fewer
    // rooms.
    for (int k = 0, tries = 0; k < d.rooms && tries < 60; ++tries) {
        // Leaving out the last cell row and column keeps the plaza inside the border: with 4 cells
        // the corner is at tile 5 at most, and the room ends at 7.
        const Cell topLeft = tileOf(rng.below(d.cellsDown - 1), rng.below(d.cellsAcross - 1));
        const Cell centre{topLeft.row + 1, topLeft.col + 1};
        if (nearDoor(centre, 3) ||
            (std::abs(centre.row - start.row) <= 2 && std::abs(centre.col - start.col) <= 2)) {
            continue;
        }
        bool apart = true;
        for (Cell o : roomCentres) {
            apart = apart && (std::abs(o.row - centre.row) > 4 || std::abs(o.col - centre.col) > 4);
        }
        if (!apart) {
            continue;
        }
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m.at({topLeft.row + r, topLeft.col + c}) = '.';
            }
        }
        roomCentres.push_back(centre);
        ++k;
    }
    // The door must still have a single way in after the loops and rooms, otherwise the draft is
    // given up.
    if (m.openSides(door) != 1) {
        return {};
    }
    m.at(start) = 'S';
    m.at(door) = 'D';
    dist = m.distances(start);

    auto isFree = [&](Cell c) { return m.at(c) == '.'; };
    auto freeDeadEnds = [&] {
        std::vector<Cell> out;
        for (Cell c : deadEnds()) {
            if (isFree(c)) {
                out.push_back(c);
            }
        }
        return out;
    };
    auto freeFloor = [&] {
        std::vector<Cell> out;
        for (int r = 1; r < m.h - 1; ++r) {
            for (int c = 1; c < m.w - 1; ++c) {
                if (isFree({r, c})) {
                    out.push_back({r, c});
                }
            }
        }
        return out;
    };
    // An empty list gives a cell with row -1, which callers have to test before they touch the
    // map.
    auto pick = [&](std::vector<Cell> from) -> Cell {
        if (from.empty()) {
            return {-1, -1};
        }
        return from[static_cast<std::size_t>(rng.below(static_cast<int>(from.size())))];
    };

    // Keys: far from the start and from each other, in dead ends where possible.
    std::vector<Cell> keys;
    for (int k = 0; k < d.keys; ++k) {
        auto candidates = freeDeadEnds();
        // With fewer than two dead ends left, a key may go on any free floor tile.
        if (candidates.size() < 2) {
            candidates = freeFloor();
        }
        Cell best{-1, -1};
        double bestScore = -1;
        for (Cell c : candidates) {
            // Starts above any possible distance on the map, so the first key is held back only by
            // how near the door is.
            int apart = m.w + m.h;
            for (Cell o : keys) {
                apart = std::min(apart, std::abs(o.row - c.row) + std::abs(o.col - c.col));
            }
            apart = std::min(apart, std::abs(door.row - c.row) + std::abs(door.col - c.col));
            // A tile 20 steps from the start and 10 from the nearest key or door scores 20 + 15
            // plus a random part below 6, so similar places vary between drafts.
            const double score = distOf(c) + 1.5 * apart + rng.unit() * 6.0;
            if (score > bestScore) {
                bestScore = score;
                best = c;
            }
        }
        if (best.row < 0) {
            return {};
        }
        m.at(best) = 'K';
        keys.push_back(best);
    }
    if (d.endTrigger) {
        auto ends = freeDeadEnds();
        std::sort(ends.begin(), ends.end(), [&](Cell a, Cell b) { return distOf(a) > distOf(b); });
        // The second entry is read below, so at least two dead ends are needed.
        if (ends.size() < 2) {
            return {};
        }
        m.at(ends[1]) = 'E'; // the second-farthest: a secret way out
    }

    // The route so far decides where the hazards and coins go.
    auto routeOf = [&]() -> std::vector<Cell> {
        // The real countdown and bird height are not known yet. 3600 and 10 just fill the header
        // so that the map can be parsed and its route found.
        const std::string text = header(number, d, 3600, 10) + m.mapText();
        LevelFile f = parseLevelText(text, "draft");
        return analyse(f).route;
    };
    std::vector<Cell> route = routeOf();
    if (route.empty()) {
        return {};
    }
    auto onRoute = [&](Cell c) { return std::find(route.begin(), route.end(), c) != route.end(); };
    // True within two steps, counted along rows and columns, of the start, the door or a key. It
    // keeps spikes in dead ends, cannon balls and route coins away from them.
    auto nearSpecial = [&](Cell c) {
        auto close = [&](Cell o) { return std::abs(o.row - c.row) + std::abs(o.col - c.col) <= 2; };
        if (close(start) || close(door)) {
            return true;
        }
        return std::any_of(keys.begin(), keys.end(), close);
    };

    // Spikes: the middle of each plaza, then dead ends off the route.
    int spikes = 0;
    for (Cell c : roomCentres) {
        // A key may already lie at the centre of a plaza, so the tile has to be free. The eight
        // tiles around a spike here still let the player pass.
        if (spikes < d.spikes && isFree(c)) {
            m.at(c) = '^';
            ++spikes;
        }
    }
    for (int tries = 0; spikes < d.spikes && tries < 200; ++tries) {
        std::vector<Cell> ends;
        for (Cell c : freeDeadEnds()) {
            if (!onRoute(c) && !nearSpecial(c)) {
                ends.push_back(c);
            }
        }
        const Cell c = pick(ends);
        // With no candidate left, further tries would find none either, so the draft carries on
        // with fewer spikes.
        if (c.row < 0) {
            break;
        }
        m.at(c) = '^';
        ++spikes;
    }

    // Cannon balls: a few on the route's straight stretches, the rest off it.
    std::vector<Cell> straightOn, straightOff;
    for (int r = 1; r < m.h - 1; ++r) {
        for (int c = 1; c < m.w - 1; ++c) {
            const Cell x{r, c};
            if (isFree(x) && m.straight(x) && !nearSpecial(x)) {
                (onRoute(x) ? straightOn : straightOff).push_back(x);
            }
        }
    }
    int balls = 0;
    for (int k = 0; k < d.ballsOnRoute && balls < d.balls && !straightOn.empty(); ++k) {
        // Spread along the route.
        const std::size_t at = straightOn.size() * static_cast<std::size_t>(k + 1) /
                               static_cast<std::size_t>(d.ballsOnRoute + 1);
        // The stretches were collected row by row, so they are sorted by their place on the route
        // before indexing. With 20 stretches and two balls, the indexes are 6 and 13.
        std::vector<Cell> byRoute = straightOn;
        std::sort(byRoute.begin(), byRoute.end(), [&](Cell a, Cell b) {
            return std::find(route.begin(), route.end(), a) <
                   std::find(route.begin(), route.end(), b);
        });
        const Cell c = byRoute[std::min(at, byRoute.size() - 1)];
        // On a short list two balls can land on the same index, as with one stretch and two balls,
        // where both give 0. The second is then skipped.
        if (isFree(c)) {
            m.at(c) = 'o';
            ++balls;
        }
    }
    for (int tries = 0; balls < d.balls && tries < 400; ++tries) {
        const Cell c = pick(straightOff);
        // Filled tiles are not removed from the list, so drawing one again just costs a try. The
        // row test comes first because an empty list gives row -1.
        if (c.row >= 0 && isFree(c)) {
            m.at(c) = 'o';
            ++balls;
        }
    }

    // Pickups in dead ends first (rewards for exploring), coins along the way.
    auto place = [&](char symbol, int count) {
        for (int k = 0; k < count; ++k) {
            auto ends = freeDeadEnds();
            Cell c = pick(ends);
            if (c.row < 0) {
                c = pick(freeFloor());
            }
            // No free floor is left at all, so the remaining items of this kind are dropped.
            if (c.row < 0) {
                return;
            }
            m.at(c) = symbol;
        }
    };
    place('+', d.heals);
    place('h', d.hints);
    place('t', d.times);
    for (int k = 0; k < d.coins; ++k) {
        std::vector<Cell> pool;
        // Even turns look along the route and odd ones anywhere: of 5 coins, turns 0, 2 and 4 try
        // the route. If that has no suitable tile, the whole free floor is used.
        if (k % 2 == 0) {
            for (Cell c : route) {
                if (isFree(c) && !nearSpecial(c)) {
                    pool.push_back(c);
                }
            }
        }
        if (pool.empty()) {
            pool = freeFloor();
        }
        const Cell c = pick(pool);
        if (c.row >= 0) {
            m.at(c) = 'c';
        }
    }

    // The countdown from the final route.
    const std::string probe = header(number, d, 3600, 10) + m.mapText();
    // The map is analysed again because the hazards and pickups were added after the route was
    // first found.
    LevelFile f = parseLevelText(probe, "draft");
    const MazeAnalysis a = analyse(f);
    const double seconds = a.routeLength() / kNominalRunSpeed;
    // Rounds up to a multiple of 5 and never goes below 30. A run of 14 s at a ratio of 3 gives
    // 42, which becomes 45.
    const int time = std::max(30, static_cast<int>(std::ceil(d.timeRatio * seconds / 5.0)) * 5);
    const int birdHeight = 8 + std::max(d.cellsAcross, d.cellsDown);
    return header(number, d, time, birdHeight) + m.mapText();
}

} // namespace

Difficulty difficulty(int n) {
    // The entry at index 0 is never read, because the number is clamped to 1 to 27 first. It lets
    // the level number index the table directly.
    static const int kKeys[28] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3,
                                  3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6};
    n = std::clamp(n, 1, 27);
    Difficulty d;
    // Integer division makes the size grow in steps: level 1 gets 4 by 4 cells, level 10 gets 9 by
    // 9 and level 27 gets 20 by 19.
    d.cellsAcross = 4 + (n * 16) / 27;
    d.cellsDown = 4 + (n * 15) / 27;
    d.keys = kKeys[n];
    d.spikes = n < 4 ? 0 : std::min(1 + (n - 4) / 2, 12);
    d.balls = n < 6 ? 0 : std::min(1 + (n - 6) / 2, 11);
    d.ballsOnRoute = n < 8 ? 0 : n < 16 ? 1 : 2;
    d.rooms = n < 10 ? 0 : 1 + (n - 10) / 6;
    d.loops = n < 5 ? 0.0 : 0.02 + 0.004 * (n - 5);
    // The allowance tightens evenly, from 3.0 times the nominal run at level 2 to 1.6 times at
    // level 27.
    d.timeRatio = 3.0 - (n - 2) * (1.4 / 25.0);
    d.routeTarget = 50.0 + 32.0 * (n - 1);
    d.coins = 3 + n;
    d.hints = 1 + n / 10;
    d.times = 1 + n / 12;
    d.heals = n < 4 ? 0 : 1 + n / 9;
    d.endTrigger = n == 2;
    d.theme = n <= 9 ? "meadow" : n <= 18 ? "desert" : n <= 24 ? "snow" : "night";
    d.title = kTitles[n - 1];
    return d;
}

std::string generateLevel(int number, std::uint64_t seed) {
    const Difficulty d = difficulty(number);
    // Of the first drafts that pass the validator, the one whose route is nearest the
    // curve's length (so the routes grow from level to level).
    std::string best;
    double bestMiss = 0;
    int passed = 0;
    // Stops at 12 valid drafts or 400 attempts, whichever comes first, so a hard level may be
    // chosen from fewer than 12.
    for (std::uint64_t attempt = 0; attempt < 400 && passed < 12; ++attempt) {
        // Each attempt seeds its own generator, so a draft does not depend on how many numbers the
        // earlier ones drew. The sum wraps on overflow without harm.
        Rng rng{seed * std::uint64_t{1000003} + attempt * std::uint64_t{7919} +
                static_cast<std::uint64_t>(number)};
        const std::string text = draft(number, d, rng);
        if (text.empty()) {
            continue;
        }
        try {
            // Parsing or checking can throw LevelError for a bad draft, which moves on to the next
            // attempt. The count goes up only after both succeed.
            const CheckedLevel level = checkLevel(parseLevelText(text, "draft"));
            ++passed;
            const double miss = std::abs(level.maze.routeLength() - d.routeTarget);
            // The test for an empty best comes first because bestMiss starts at 0, which no draft
            // could beat. On a tie the earlier draft stays.
            if (best.empty() || miss < bestMiss) {
                best = text;
                bestMiss = miss;
            }
        } catch (const LevelError&) {
            continue;
        }
    }
    if (best.empty()) {
        throw std::runtime_error("level " + std::to_string(number) +
                                 ": no draft passed the validator");
    }
    return best;
}

} // namespace levelbuild
