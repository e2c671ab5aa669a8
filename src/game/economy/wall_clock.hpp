#pragma once
// The device's date and time as the wheel reads it. Tests put a clock of their own
// in its place to move through the wait without waiting.

#include "engine/core/datetime.hpp"

#include <functional>

namespace game {

engine::DateTime wallClockNow();
// Replaces the clock; an empty function puts the device's clock back.
void setWallClock(std::function<engine::DateTime()> clock);

} // namespace game
