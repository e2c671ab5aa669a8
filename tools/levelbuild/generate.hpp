#pragma once
// A seeded maze generator that drafts level files along the game's difficulty
// curve. Its output is a starting point: the committed level files are the source,
// and designers edit them by hand.

#include <cstdint>
#include <string>

namespace levelbuild {

// How level `number` (2..27) is drafted.
struct Difficulty {
    int cellsAcross = 5; // maze cells; the map is 2 * cells + 1 tiles
    int cellsDown = 5;
    int keys = 0;
    int spikes = 0;
    int balls = 0;
    int ballsOnRoute = 0;
    int rooms = 0;
    double loops = 0.0;        // share of inner walls knocked out to make loops
    double timeRatio = 3.0;    // countdown / shortest route's running time
    double routeTarget = 80.0; // route length in units the draft aims at
    int coins = 4;
    int hints = 1;
    int times = 1;
    int heals = 0;
    bool endTrigger = false;
    const char* theme = "meadow";
    const char* title = "";
};
Difficulty difficulty(int number);

// The text of a level file for level `number`, drafted from `seed`; it passes the
// validator. Throws std::runtime_error when no draft passes.
std::string generateLevel(int number, std::uint64_t seed);

} // namespace levelbuild
