#pragma once
// The game's start-up: everything the engine is told about this game before the
// first scene loads. The engine itself knows nothing of it.

namespace game {

struct StartUpOptions {
    // Render every sound now, side by side (a player's run), instead of each on its
    // first use (headless runs and tests, which hear few of them).
    bool renderSoundsNow = false;
};

// Registers the engine's and the game's component types, builds the game's models
// and pictures into the engine's mesh and picture libraries, and reads its shared
// materials (with the names of the renderer's features) and its sound bank from
// assets. Once per process: later calls return at once.
void startUp(const StartUpOptions& options = {});

} // namespace game
