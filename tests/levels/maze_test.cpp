// The builder's view of a map: the shortest route through every key, and the floor
// cut into corridor stretches that the hint path lights one by one.

#include "levelbuild/maze.hpp"
#include "levelbuild/validate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using levelbuild::analyse;
using levelbuild::Cell;
using levelbuild::parseLevelText;

levelbuild::MazeAnalysis analyseMap(const std::string& map) {
    return analyse(parseLevelText("time: 600\nmap:\n" + map, "map.txt"));
}

TEST(Route, TakesTheKeysInTheShortestOrderNotTheNearestFirst) {
    // Nearest key first (col 8, then col 1, then the door) walks 20 tiles; the far key
    // first walks 16.
    const auto m = analyseMap("##############\n"
                              "#K....S.K...D#\n"
                              "##############\n");
    ASSERT_EQ(m.keys.size(), 2u);
    EXPECT_EQ(m.keyOrder, (std::vector<int>{0, 1}));
    EXPECT_EQ(m.route.size(), 17u);
    EXPECT_FLOAT_EQ(m.routeLength(), 32.0f);
    EXPECT_EQ(m.route.front(), (Cell{1, 6}));
    EXPECT_EQ(m.route.back(), (Cell{1, 12}));
}

TEST(Route, GoesRoundSpikesAndReportsCannonBallsOnTheWay) {
    const auto m = analyseMap("#########\n"
                              "#S.^..o.#\n"
                              "#.#.#.#D#\n"
                              "#...o...#\n"
                              "#########\n");
    // Through the bottom corridor: the spikes block the top one.
    ASSERT_FALSE(m.route.empty());
    for (Cell c : m.route) {
        EXPECT_FALSE(c == (Cell{1, 3}));
    }
    ASSERT_EQ(m.hazardsOnRoute.size(), 1u);
    EXPECT_EQ(m.hazardsOnRoute[0], (Cell{3, 4}));
    EXPECT_EQ(m.route.back(), (Cell{2, 7}));
}

// The bot's planning: the same search with a price on cannon-ball tiles.
TEST(Route, WithACostOnCannonBallsDetoursWhenTheDetourIsCheaperAndStartsAnywhere) {
    const auto level = parseLevelText("time: 600\nmap:\n"
                                      "#########\n"
                                      "#S..o..D#\n"
                                      "#.#####.#\n"
                                      "#...K...#\n"
                                      "#########\n",
                                      "map.txt");
    const auto ball = [&](Cell c) { return level.at(c) == levelbuild::Tile::Ball ? 31 : 1; };
    const std::vector<Cell> keys = level.find(levelbuild::Tile::Key);
    const Cell door = level.find(levelbuild::Tile::Door).front();
    const auto passes = [](const levelbuild::Route& r, Cell c) {
        return std::find(r.cells.begin(), r.cells.end(), c) != r.cells.end();
    };

    // From the key the near way to the door (5 steps) misses the ball.
    const auto fromKey = levelbuild::cheapestRoute(level, keys[0], {}, door, ball);
    EXPECT_EQ(fromKey.cells.front(), keys[0]);
    EXPECT_EQ(fromKey.cells.back(), door);
    EXPECT_FALSE(passes(fromKey, {1, 4}));

    // From the start: without costs over the top past the ball (6 steps), with them
    // round the wall past the key (10 steps).
    const auto plain = levelbuild::cheapestRoute(level, {1, 1}, {}, door);
    EXPECT_TRUE(passes(plain, {1, 4}));
    EXPECT_EQ(plain.cells.size(), 7u);
    const auto priced = levelbuild::cheapestRoute(level, {1, 1}, {}, door, ball);
    EXPECT_FALSE(passes(priced, {1, 4}));
    EXPECT_EQ(priced.cells.size(), 11u);
    EXPECT_EQ(levelbuild::cheapestRoute(level, {1, 1}, keys, door, ball).keyOrder,
              (std::vector<int>{0}));
}

TEST(Route, IsEmptyWhenAKeyCannotBeReached) {
    const auto m = analyseMap("#########\n"
                              "#S.c.#K.#\n"
                              "#########\n"
                              "#######D#\n"
                              "#########\n");
    EXPECT_TRUE(m.route.empty());
    EXPECT_FALSE(m.reachable({1, 6}));
    EXPECT_TRUE(m.reachable({1, 3}));
}

TEST(HintPath, StretchesEndAtBranchesAndTheDoorIsThePathsLastPiece) {
    const auto m = analyseMap("###########\n"
                              "#S.......D#\n"
                              "#####.#####\n"
                              "#####c#####\n"
                              "###########\n");
    ASSERT_EQ(m.hintNumbers, (std::vector<int>{1, 2, 3}));
    // To the branch (it ends on the branch's tile), after it, then the door.
    EXPECT_EQ(m.floor[0].cells.size(), 5u);
    EXPECT_EQ(m.floor[0].last(), (Cell{1, 5}));
    EXPECT_EQ(m.floor[1].first(), (Cell{1, 6}));
    EXPECT_EQ(m.floor[1].last(), (Cell{1, 8}));
    EXPECT_EQ(m.floor[2].cells, (std::vector<Cell>{{1, 9}}));
    // The side branch is one stretch of its own, off the path.
    ASSERT_EQ(m.floor.size(), 4u);
    EXPECT_FALSE(m.floor[3].onRoute);
    EXPECT_EQ(m.floor[3].cells, (std::vector<Cell>{{2, 5}, {3, 5}}));
    EXPECT_EQ(levelbuild::checkHintPath(m), std::nullopt);
}

TEST(HintPath, AStretchEndsWhereTheRouteTurns) {
    const auto m = analyseMap("#######\n"
                              "#S...c#\n"
                              "#####.#\n"
                              "#D....#\n"
                              "#######\n");
    // East along the top, south down the right side, west along the bottom, door.
    ASSERT_EQ(m.hintNumbers.size(), 4u);
    EXPECT_EQ(m.floor[0].last(), (Cell{1, 5}));
    EXPECT_EQ(m.floor[1].cells, (std::vector<Cell>{{2, 5}, {3, 5}}));
    EXPECT_EQ(m.floor[2].first(), (Cell{3, 4}));
    EXPECT_EQ(m.floor[2].last(), (Cell{3, 2}));
    EXPECT_EQ(m.floor[3].cells, (std::vector<Cell>{{3, 1}}));
    EXPECT_EQ(levelbuild::checkHintPath(m), std::nullopt);
}

TEST(HintPath, AKeyDetourListsEachStretchOnceAndStaysJoined) {
    // The key is up a dead end: the route goes in and comes back over the same tiles.
    const auto k = analyseMap("###########\n"
                              "#K#######D#\n"
                              "#.#######.#\n"
                              "#S.......c#\n"
                              "###########\n");
    ASSERT_FALSE(k.route.empty());
    EXPECT_EQ(k.route.front(), (Cell{3, 1}));
    EXPECT_EQ(k.route[1], (Cell{2, 1}));
    EXPECT_EQ(k.route[2], (Cell{1, 1})); // the key, then back down
    EXPECT_EQ(levelbuild::checkHintPath(k), std::nullopt);
    std::vector<int> sorted = k.hintNumbers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    // Every tile of the route lies in a piece of the path.
    for (Cell c : k.route) {
        const int owner = k.pieceOf[k.index(c)];
        ASSERT_GE(owner, 0);
        EXPECT_TRUE(k.floor[static_cast<std::size_t>(owner)].onRoute);
    }
}

TEST(HintPath, CheckCatchesABrokenPath) {
    auto m = analyseMap("###########\n"
                        "#S.......D#\n"
                        "#####.#####\n"
                        "#####c#####\n"
                        "###########\n");
    auto gap = m;
    gap.hintNumbers = {1, 3};
    EXPECT_EQ(levelbuild::checkHintPath(gap),
              "hint piece 3 (entry 2) touches no earlier piece of the path");
    auto wrongEnd = m;
    wrongEnd.hintNumbers = {1, 2};
    EXPECT_EQ(levelbuild::checkHintPath(wrongEnd), "the hint path does not end at the door");
    auto wrongStart = m;
    wrongStart.hintNumbers = {2, 3};
    EXPECT_EQ(levelbuild::checkHintPath(wrongStart), "the hint path does not start at the start");
    auto twice = m;
    twice.hintNumbers = {1, 1, 2, 3};
    EXPECT_EQ(levelbuild::checkHintPath(twice), "hint path names piece 1 twice");
}

TEST(Walls, AreMergedIntoBoxesThatCoverEveryWallTileOnce) {
    const std::string map = "#########\n"
                            "#S..#..D#\n"
                            "#.#.#.###\n"
                            "#...c...#\n"
                            "#########\n";
    const auto level = parseLevelText("time: 600\nmap:\n" + map, "map.txt");
    const auto m = analyse(level);
    std::vector<int> covered(static_cast<std::size_t>(m.width * m.height), 0);
    for (const auto& w : m.walls) {
        for (int r = 0; r < w.height; ++r) {
            for (int c = 0; c < w.width; ++c) {
                ++covered[m.index({w.topLeft.row + r, w.topLeft.col + c})];
            }
        }
    }
    int wallTiles = 0;
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
            const bool wall = level.at({r, c}) == levelbuild::Tile::Wall;
            wallTiles += wall ? 1 : 0;
            EXPECT_EQ(covered[m.index({r, c})], wall ? 1 : 0) << r << "," << c;
        }
    }
    EXPECT_LT(m.walls.size(), static_cast<std::size_t>(wallTiles) / 2);
}

} // namespace
