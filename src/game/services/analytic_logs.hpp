#pragma once
// Gameplay analytics. AnalyticLogs counts the hint charges, time charges and views
// from above used since the current level's fly-over ended and reports each use;
// AnalyticsStartup switches the session record's collection on once its dependency
// check is over. Both keep their objects alive across scene loads.
//
// Every event the game sends (parameter keys exactly as written):
//   "currentLevel"      "CurrentLevel"                          end of the fly-over
//   "EndOfTheLevel"     "Level: ", "Time: "                     win menu shown
//   "LoseTime"          "CurrentLevel: "                        lose menu, time out
//   "LoseDie"           "CurrentLevel: "                        lose menu, died
//   "PressedHintPower"  "HintPowerCount: ", "CurrentLevel: "    a hint charge used
//   "PressedTimePower"  "TimePowerCount: ", "CurrentLevel: "    a time charge used
//   "PressedBirdButton" "PressedBirdButtonCount: ", "CurrentLevel: "

#include "engine/scene/ref.hpp"
#include "engine/services/analytics.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>

namespace game {

// Sends an event through the engine's analytics service.
engine::AnalyticsResult sendEvent(std::string_view name, const engine::EventParams& params);
// Stored "CurrentLevel" (default 1).
std::int32_t storedCurrentLevel();

class AnalyticLogs : public engine::Behaviour {
public:
    static engine::Ref<AnalyticLogs> instance;

    engine::AnalyticsResult _result = engine::AnalyticsResult::Ok;
    std::int32_t _PressedHintPower = 0;
    std::int32_t _PressedTimePower = 0;
    std::int32_t _PressedBirdButton = 0;

    void awake() override;
    void onDestroy() override;

    void PressedHintPowerLog();
    void PressedTimePowerLog();
    void PressedBirdButtonLog();

    // The callers' order: the counter + 1, then its log (nothing happens without an
    // analytics behaviour in the game).
    static void countHintPower();
    static void countTimePower();
    static void countBirdButton();
    // The end of a fly-over: all three counters back to 0.
    static void clearCounters();

private:
    void send(const char* name, const char* countKey, std::int32_t count);
};

class AnalyticsStartup : public engine::Behaviour {
public:
    void awake() override;
};

} // namespace game
