#pragma once
// A player bot: plays levels the way a person would, through the touch stick and
// the buttons only. For each level it stores "CurrentLevel", loads the level's
// scene, waits out the fly-over, closes the skill shop, runs the level's route
// (start, every key in the shortest order, the end door) and waits for the win
// menu. The route comes from the level's file in assets/levels/, planned by the
// level library the builder uses (levelbuild/maze.hpp); the stick is
// pressed at the left of the screen like a finger and deflected towards the next
// point of the route as seen from the camera the character steers by.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

class CameraReport;

// The level's file in assets/levels/ (read with the level library, levelbuild/).
std::filesystem::path levelFile(int level);

// "all" or a level number 1..27; nullopt with `error` otherwise.
std::optional<std::vector<int>> parseLevelList(const std::string& text, std::string& error);

struct LevelResult {
    int level = 0;
    bool won = false;
    std::string why;    // what ended a lost attempt
    double seconds = 0; // game time from the shop's close to the door (or the end)
    int keys = 0;
    int keysNeeded = 0;
    int coins = 0;
    int timeLeft = 0;
    int continues = 0; // rewarded adverts watched to play on after a loss
    // "level 7: won in 83.4 s, keys 3/3, coins 40, time left 36 s"
    std::string line() const;
};

// How the bot meets adverts: it waits for an interstitial to end, or taps SKIP as
// soon as it is offered (skipAds); after a loss it watches the rewarded advert and
// plays on (continueAfterLoss, up to three times a level).
struct BotAdverts {
    bool skipAds = false;
    bool continueAfterLoss = false;
};
void setBotAdverts(BotAdverts adverts);

// Plays one level in the running engine (whose build list is loaded). Frames run
// until the win or lose menu shows, the time runs out, or the window is closed.
// With `camera`, every frame of play is also looked at from the character camera.
LevelResult playLevel(engine::Engine& eng, int level, CameraReport* camera = nullptr);

// The bot's play of one level a frame at a time, for tools that time frames. The
// level's scene loads at construction.
class LevelBot {
public:
    LevelBot(engine::Engine& eng, int level);
    ~LevelBot();
    // One engine frame and the bot's turn; false once the level has ended.
    bool frame();
    // Ends the play (one more frame lifts the finger) and tells how it went.
    LevelResult result();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Plays the levels in order (an empty list: the stored "CurrentLevel"), printing
// one line per level. Returns the exit code: 0 when every level was won, 1 otherwise.
// With `camera`, its line ("camera: near N%, hidden M%") ends the output. With a
// `startScene` of 0 (the title) or 1 (the home screen) the first level is reached
// through the screens a person passes; a locked one prints "level N: locked" and
// returns 1.
int runAutoplay(engine::Engine& eng, const std::vector<int>& levels, std::ostream& out,
                CameraReport* camera = nullptr, std::optional<int> startScene = std::nullopt);

} // namespace app
