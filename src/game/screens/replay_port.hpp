#pragma once
// What the replay controls ask of the replay player besides its start, pause and
// progress: the live events that must not reach the game while a replay plays, and
// the rest of a replay run at once (undrawn) to reach its end.

#include "engine/input/input.hpp"

#include <functional>

namespace game {

// Every live event (window, or queued by a test) while a replay is started; an empty
// function drops them.
void setReplayLiveInput(std::function<void(const engine::InputEvent&)> live);
// Plays the remaining frames of the replay without drawing them; the world is then
// handed back as at the replay's natural end.
void finishReplayNow();

} // namespace game
