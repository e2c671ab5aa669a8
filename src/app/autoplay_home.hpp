#pragma once
// The player bot's way in from the title or the home screen, as a person goes: it
// taps "tap to play", leafs through a first run's tutorial to its Exit, closes the
// settings panel that follows, turns the level pages to the level's button and taps
// it, waiting out the level's interstitial, until the level's scene is in place.

#include <string>

namespace engine {
class Engine;
}

namespace app {

struct HomeWalk {
    bool arrived = false; // the level's scene is loaded and its attempt begins
    std::string why;      // otherwise: "locked", or what went wrong
};

// From scene `startScene` (0 the title, 1 the home screen) to `level`'s scene.
// `skipAds` taps SKIP as soon as an advert offers it.
HomeWalk walkHomeToLevel(engine::Engine& eng, int startScene, int level, bool skipAds);

} // namespace app
