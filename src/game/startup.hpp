#pragma once
// The game's start-up: everything the engine is told about this game before the
// first scene loads. The engine itself knows nothing of it.

namespace game {

struct StartUpOptions {
    // Render every sound before start-up returns (side by side)...
    bool renderSoundsNow = false;
    // ...or ahead on a background thread while the window opens and the first scene
    // loads, so that no frame makes one on its first play (the game's runs). With
    // neither, each is made when first played (tests, which hear few of them).
    bool renderSoundsAhead = false;
};

// Registers the engine's and the game's component types, builds the game's models
// and pictures into the engine's mesh and picture libraries, and reads its shared
// materials (with the names of the renderer's features) and its sound bank from
// assets. Once per process: later calls return at once.
void startUp(const StartUpOptions& options = {});

} // namespace game
