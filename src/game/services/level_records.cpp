/*
 * Rebuilds each level's attempts, wins, losses and best time left from the stored analytics
 * events. levelRecords() folds the events into one record per level, and levelRecord() picks one
 * from that result. Nothing is cached, so each call reads and folds the whole store again.
 */
#include "game/services/level_records.hpp"

#include <algorithm>
#include <map>
#include <string_view>

namespace game {

namespace {

// Keys must match exactly, trailing colon and space included; an event lacking its level key is
// not counted.
std::optional<std::int32_t> param(const engine::StoredEvent& e, std::string_view key) {
    for (const auto& [k, v] : e.params) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<LevelRecord> levelRecords(const std::vector<engine::StoredEvent>& events) {
    std::map<std::int32_t, LevelRecord> byLevel;
    auto recordOf = [&](std::int32_t level) -> LevelRecord& {
        LevelRecord& r = byLevel[level];
        r.level = level;
        return r;
    };
    for (const engine::StoredEvent& e : events) {
        if (e.result != engine::analyticsResultName(engine::AnalyticsResult::Ok)) {
            continue;
        }
        if (e.name == "currentLevel") {
            if (auto level = param(e, "CurrentLevel")) {
                recordOf(*level).attempts += 1;
            }
        } else if (e.name == "EndOfTheLevel") {
            if (auto level = param(e, "Level: ")) {
                LevelRecord& r = recordOf(*level);
                r.wins += 1;
                if (auto left = param(e, "Time: ")) {
                    // The first win is its own best: times left of 12, 30, 20 give 12, 30, 30.
                    r.bestTimeLeft = std::max(r.bestTimeLeft.value_or(*left), *left);
                }
            }
        } else if (e.name == "LoseTime" || e.name == "LoseDie") {
            if (auto level = param(e, "CurrentLevel: ")) {
                recordOf(*level).losses += 1;
            }
        }
    }
    // The map's order makes the result ascend by level.
    std::vector<LevelRecord> out;
    for (const auto& [level, r] : byLevel) {
        out.push_back(r);
    }
    return out;
}

LevelRecord levelRecord(std::int32_t level) {
    for (const LevelRecord& r : levelRecords(engine::analytics().storedEvents(std::nullopt))) {
        if (r.level == level) {
            return r;
        }
    }
    LevelRecord none;
    none.level = level;
    return none;
}

} // namespace game
