// The 27 level files: every one passes the validator, and together they get harder
// from the first level to the last.

#include "levelbuild/scene_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>

namespace {

using levelbuild::CheckedLevel;
using levelbuild::Tile;

// Loads the whole level directory into a function-local static on first use, so the tests below
// share one list of checked levels and pick from it by position. Small helpers turn a level into a
// number (tile counts, area, branches, time ratio), and the tests compare those numbers between
// neighbours or between blocks of nine. The order of the list is therefore the order of difficulty
// being tested. The averages per block index up to entry 26, so they rely on the count of 27 that
// the first test asserts.
const std::vector<CheckedLevel>& levels() {
    static const std::vector<CheckedLevel> all =
        levelbuild::loadLevels(std::string(MAZEWING_SOURCE_DIR) + "/assets/levels");
    return all;
}

int count(const CheckedLevel& l, Tile t) {
    return static_cast<int>(l.file.find(t).size());
}
int area(const CheckedLevel& l) {
    return l.file.width() * l.file.height();
}
int hazards(const CheckedLevel& l) {
    return count(l, Tile::Spikes) + count(l, Tile::Ball);
}
// Floor tiles with three or four open sides: where the maze branches.
int junctions(const CheckedLevel& l) {
    int n = 0;
    // The loops leave out the outer rows and columns, so the four neighbours looked up below lie
    // inside the map.
    for (int r = 1; r + 1 < l.file.height(); ++r) {
        for (int c = 1; c + 1 < l.file.width(); ++c) {
            if (l.file.at({r, c}) == Tile::Wall) {
                continue;
            }
            int open = 0;
            for (auto [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                // Anything that is not a wall counts as open, spikes and the door included. A
                // corridor tile scores 2 and a T-crossing 3, so only the crossing is counted.
                open += l.file.at({r + dr, c + dc}) != Tile::Wall ? 1 : 0;
            }
            n += open >= 3 ? 1 : 0;
        }
    }
    return n;
}
// A countdown of 60 s over a route of 20 s gives 3.0; a smaller result means less time to spare.
double ratio(const CheckedLevel& l) {
    return static_cast<double>(l.file.props.time) / l.routeSeconds();
}

TEST(Levels, All27PassTheValidator) {
    ASSERT_EQ(levels().size(), 27u);
    for (const CheckedLevel& l : levels()) {
        SCOPED_TRACE(l.file.stem);
        EXPECT_GE(l.file.props.time, l.minimumTime());
        EXPECT_FALSE(l.maze.route.empty());
        EXPECT_EQ(levelbuild::checkHintPath(l.maze), std::nullopt);
        EXPECT_FALSE(l.file.props.title.empty());
    }
}

TEST(Levels, GrowAndGainKeysFromFirstToLast) {
    // Starts at 1 because each level is compared with the one before it. Equal size or key count
    // is accepted from level to level; hazards and junctions are compared only as averages per
    // scene.
    for (std::size_t i = 1; i < levels().size(); ++i) {
        SCOPED_TRACE(levels()[i].file.stem);
        EXPECT_GE(area(levels()[i]), area(levels()[i - 1]));
        EXPECT_GE(levels()[i].maze.keys.size(), levels()[i - 1].maze.keys.size());
    }
    const CheckedLevel& first = levels().front();
    const CheckedLevel& last = levels().back();
    EXPECT_EQ(first.maze.keys.size(), 0u);
    EXPECT_LE(area(first), 11 * 11);
    EXPECT_EQ(hazards(first), 0);
    EXPECT_GE(last.maze.keys.size(), 5u);
    EXPECT_GE(last.file.width(), 35);
    EXPECT_GE(last.file.height(), 35);
    EXPECT_GE(junctions(last), 40);
}

TEST(Levels, EachSceneIsHarderThanTheOneBefore) {
    // Returns the mean over the nine levels of a scene, not the sum. Scene 1 reads entries 9 to
    // 17.
    auto sceneSum = [](int scene, auto&& measure) {
        double sum = 0;
        for (int i = 0; i < 9; ++i) {
            sum += measure(levels()[static_cast<std::size_t>(scene * 9 + i)]);
        }
        return sum / 9;
    };
    for (int s = 1; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_GT(sceneSum(s, hazards), sceneSum(s - 1, hazards));
        EXPECT_GT(sceneSum(s, junctions), sceneSum(s - 1, junctions));
        EXPECT_GT(sceneSum(s, [](const CheckedLevel& l) { return l.maze.routeLength(); }),
                  sceneSum(s - 1, [](const CheckedLevel& l) { return l.maze.routeLength(); }));
        // Tighter countdowns: less time to spare over the shortest route.
        EXPECT_LT(sceneSum(s, ratio), sceneSum(s - 1, ratio));
    }
}

TEST(Levels, EveryLevelHasCoinsAndAFairShareOfPickups) {
    for (const CheckedLevel& l : levels()) {
        SCOPED_TRACE(l.file.stem);
        EXPECT_GE(count(l, Tile::Coin), 3);
        // The two kinds are added together, so two hint pickups and no time pickup are enough.
        EXPECT_GE(count(l, Tile::Hint) + count(l, Tile::Time), 2);
        if (hazards(l) > 0) {
            EXPECT_GE(count(l, Tile::Heal), 1) << "hazards but no heal";
        }
    }
}

TEST(Levels, SomeLevelUsesAnEndTrigger) {
    int withTrigger = 0;
    for (const CheckedLevel& l : levels()) {
        withTrigger += count(l, Tile::EndTrigger);
    }
    EXPECT_GE(withTrigger, 1);
}

TEST(Levels, TheReadmeDocumentsEverySymbolAndProperty) {
    std::ifstream in(std::string(MAZEWING_SOURCE_DIR) + "/assets/levels/README.md");
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string readme = ss.str();
    for (const auto& s : levelbuild::legend()) {
        // Looks for the symbol as a whole table cell in backticks, so a mention in running text
        // does not count. The property 'time' below must likewise appear as "| `time` |".
        EXPECT_NE(readme.find(std::string("| `") + s.symbol + "` |"), std::string::npos)
            << "symbol " << s.symbol;
    }
    for (const auto& p : levelbuild::propertyList()) {
        EXPECT_NE(readme.find(std::string("| `") + p.name + "` |"), std::string::npos)
            << "property " << p.name;
    }
}

} // namespace
