#pragma once
// The prize wheel. `Spin` turns the wheel (the object it sits on, about its facing
// axis) to an outcome picked by weighted chance; `SpinHandle`, on the pointer, keeps
// the sector whose 2D trigger shape it entered last and pays that sector's reward;
// `SpinTime` runs the ten-minute wait between free spins and its countdown label.
//
// Sectors are objects with a 2D trigger shape, named after their reward: "C5", "C9"
// (coins), "H1", "H2", "H3" (hint charges), "T1", "T2", "T3" (time charges). The
// outcome is only ever the sector under the pointer; nothing works it out from the
// wheel's angle.

#include "engine/core/curve.hpp"
#include "engine/core/datetime.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Text;
}

namespace game {

class SpinHandle;
class SpinTime;

class Spin : public engine::Behaviour {
public:
    // Progress of the spin (0 to 1) to the share of the whole turn (0 to 1).
    engine::AnimationCurve _animCurve;
    bool m_spinning = false;
    engine::Ref<SpinTime> _spinTime;
    engine::Ref<SpinHandle> _spinHandle;
    engine::Ref<engine::GameObject> CloseButton;
    engine::Ref<engine::GameObject> SpinButton;
    engine::Ref<engine::GameObject> more_Spin;
    engine::Ref<engine::GameObject> _Star;
    // The angle (degrees) the previous spin aimed at; the resting angle before the first.
    float a = 0.0f;
    // The target angle of each outcome; indices 0 to 7.
    std::vector<float> angles;
    float _maxAngle = 0.0f;

    void DoSpin();
    void Luck();

private:
    engine::Task Spining();
};

class SpinHandle : public engine::Behaviour {
public:
    // The sector the pointer entered last.
    engine::Ref<engine::GameObject> reward_Obj;

    void onTriggerEnter2D(engine::Component& other) override;
    void GiveReward();
};

class SpinTime : public engine::Behaviour {
public:
    // "Spin!" or the countdown.
    engine::Ref<engine::Text> _time;
    engine::DateTime _dateTime;
    // Whole seconds since the last spin, the wait, and what is left of it.
    std::int64_t remainingTime = 0;
    std::int64_t reward_Time = 10 * 60;
    std::int64_t _timer = 0;
    engine::Ref<Spin> _spin;
    // An extra spin was granted: the countdown stops.
    bool reset = false;

    void onEnable() override;
    void Check();
    void GetTime();
    void ADS_Spin();
    // The more-spin button: asks for the "Spin +1" video.
    void RequestSpinVideo();

    // The countdown text of a wait: hours (days included), minutes and seconds.
    static std::string timerText(std::int64_t seconds);

private:
    engine::Task timer(std::uint64_t run);
    std::uint64_t runs_ = 0; // a newer countdown ends the older one
};

// What a sector pays: the stored key and the amount, or a null key.
struct SectorReward {
    const char* key = nullptr;
    std::int32_t amount = 0;
};
SectorReward sectorReward(const std::string& sectorName);

} // namespace game
