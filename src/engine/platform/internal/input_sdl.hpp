#pragma once
// Feeding SDL's events into the input service. For engine sources only (the window);
// game code never sees SDL.

#include "engine/input/input.hpp"

union SDL_Event;

namespace engine {

// Turns one SDL event into input events queued on `input`:
//   - fingers (SDL_FINGERDOWN / MOTION / UP): normalized coordinates times the input
//     service's screen size, y flipped to the bottom-left origin;
//   - the mouse (motion, buttons) is one pointer: window points scaled to the screen
//     size, y flipped; mouse events SDL makes up from touches are skipped, as are
//     touches it makes up from the mouse;
//   - keys (repeats skipped); window resizes set the screen size (in pixels); losing
//     the focus releases everything.
// Other events are ignored.
void feedSdlEvent(const ::SDL_Event& e, Input& input);
// The same into the current input service (nothing when there is none).
void feedSdlEvent(const ::SDL_Event& e);

} // namespace engine
