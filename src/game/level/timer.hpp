#pragma once
// The level countdown: whole seconds, one tick per real second (a paused game
// still counts; only switching the countdown off stops new ticks), shown as
// minutes and seconds, red for the last 30 seconds. At zero it ends the attempt and
// opens the lose menu 0.3 s later. Extra-time charges add 30 seconds each.
//
// It sits on the level holder next to Objects and GameManager; it is switched on by
// the skill shop's Close with the level's own length.

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>

namespace engine {
class Text;
}

namespace game {

class Timer : public engine::Behaviour {
public:
    static engine::Ref<Timer> instance;

    // Remaining time in whole seconds.
    std::int32_t _Time = 0;
    // A tick may start.
    bool _do = true;
    // The parts last shown: _Time div 60 and _Time mod 60.
    std::int32_t minute = 0;
    std::int32_t second = 0;
    // The remaining time has a minutes part; the minutes / seconds are below 10.
    bool m = false;
    bool m_less0 = false;
    bool s_less0 = false;
    // Colour updates are stopped (the countdown has run out).
    bool changedColor = false;
    // The countdown label.
    engine::Ref<engine::Text> timer_Text;

    void start() override;
    void onEnable() override;
    void lateUpdate() override;

    // One tick: waits a real second, then counts down and writes the label.
    engine::Task CountDown();
    // Writes "MM:SS".
    void SetText();
    // Shows the lose menu.
    void LoseMenuOn();
    // Spends an extra-time charge for 30 seconds.
    void AddTime();
};

// The countdown label's text for a number of seconds: "04:59", "10:19", "00:09".
std::string countdownText(std::int32_t seconds);

} // namespace game
