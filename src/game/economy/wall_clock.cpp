/*
 * Hands out the current time from a replaceable clock, falling back to the engine's own when none
 * is installed.
 */
#include "game/economy/wall_clock.hpp"

#include <utility>

namespace game {

namespace {
std::function<engine::DateTime()>& installed() {
    // Built on first use, so it is ready whichever function is called first.
    static std::function<engine::DateTime()> clock;
    return clock;
}
} // namespace

engine::DateTime wallClockNow() {
    const auto& clock = installed();
    return clock ? clock() : engine::DateTime::now();
}

void setWallClock(std::function<engine::DateTime()> clock) {
    installed() = std::move(clock);
}

} // namespace game
