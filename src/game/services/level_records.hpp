#pragma once
// A player's records per level, from the analytics events the game sent: attempts
// (a fly-over ended: "currentLevel"), wins ("EndOfTheLevel"), losses ("LoseTime",
// "LoseDie") and the most seconds left at a win. Only events the service accepted
// count. The home screen's level page and `mazewing analytics records` show them.

#include "engine/services/analytics.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace game {

struct LevelRecord {
    std::int32_t level = 0;
    int attempts = 0;
    int wins = 0;
    int losses = 0;
    std::optional<std::int32_t> bestTimeLeft; // seconds; none before the first win
};

// One record per level that has any event, by level number.
std::vector<LevelRecord> levelRecords(const std::vector<engine::StoredEvent>& events);
// The running game's record of one level (all zero when it was never played).
LevelRecord levelRecord(std::int32_t level);

} // namespace game
