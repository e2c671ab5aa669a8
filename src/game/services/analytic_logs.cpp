#include "game/services/analytic_logs.hpp"

#include "engine/core/log.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<AnalyticLogs> AnalyticLogs::instance;

engine::AnalyticsResult sendEvent(std::string_view name, const engine::EventParams& params) {
    return engine::analytics().customEvent(name, params);
}

std::int32_t storedCurrentLevel() {
    return SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
}

void AnalyticLogs::awake() {
    if (instance && instance.get() != this) {
        // One counter for the whole game: a later scene's copy goes.
        world().remove(gameObject());
        return;
    }
    world().keepAcrossLoads(gameObject().root());
    instance = this;
}

void AnalyticLogs::onDestroy() {
    if (instance.get() == this) {
        instance = nullptr;
    }
}

void AnalyticLogs::send(const char* name, const char* countKey, std::int32_t count) {
    _result = sendEvent(name, {{countKey, count}, {"CurrentLevel: ", storedCurrentLevel()}});
    engine::log::info(std::string(name) + ": " + engine::analyticsResultName(_result));
}

void AnalyticLogs::PressedHintPowerLog() {
    send("PressedHintPower", "HintPowerCount: ", _PressedHintPower);
}

void AnalyticLogs::PressedTimePowerLog() {
    send("PressedTimePower", "TimePowerCount: ", _PressedTimePower);
}

void AnalyticLogs::PressedBirdButtonLog() {
    send("PressedBirdButton", "PressedBirdButtonCount: ", _PressedBirdButton);
}

void AnalyticLogs::countHintPower() {
    if (AnalyticLogs* logs = instance.get()) {
        logs->_PressedHintPower += 1;
        logs->PressedHintPowerLog();
    }
}

void AnalyticLogs::countTimePower() {
    if (AnalyticLogs* logs = instance.get()) {
        logs->_PressedTimePower += 1;
        logs->PressedTimePowerLog();
    }
}

void AnalyticLogs::countBirdButton() {
    if (AnalyticLogs* logs = instance.get()) {
        logs->_PressedBirdButton += 1;
        logs->PressedBirdButtonLog();
    }
}

void AnalyticLogs::clearCounters() {
    if (AnalyticLogs* logs = instance.get()) {
        logs->_PressedBirdButton = 0;
        logs->_PressedHintPower = 0;
        logs->_PressedTimePower = 0;
    }
}

void AnalyticsStartup::awake() {
    world().keepAcrossLoads(gameObject().root());
    // The continuation runs on the main thread once the worker's check is over, and
    // only switches collection on.
    engine::analytics().checkDependencies([](engine::DependencyStatus status) {
        // A new or upgraded file is the normal case; only a record that cannot be kept
        // is worth a line.
        if (status == engine::DependencyStatus::Unavailable) {
            engine::log::info("analytics: the session record is unavailable this run");
        }
        engine::analytics().setCollectionEnabled(true);
    });
}

} // namespace game
