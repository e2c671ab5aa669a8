#pragma once
// The game's interface pictures (icons, buttons, bars, rings, panels, loading
// landscapes), drawn by code into the engine's picture library by name.

namespace game::content {

// Draws every picture into the library (once; later calls return at once). The
// drawing runs in the background: the library's first use waits for it.
void registerPictures();
// Draws every picture again, replacing the library's (what start-up costs, measured).
void redrawPictures();

} // namespace game::content
