#include "game/economy/spin.hpp"

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/text.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/economy/reward_requests.hpp"
#include "game/economy/wall_clock.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <cstdio>

namespace game {

namespace {

void setLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (engine::Text* t = label.get()) {
        t->text = text;
    }
}

constexpr const char* kAvailable = "Spin!";

} // namespace

SectorReward sectorReward(const std::string& name) {
    struct Row {
        const char* name;
        SectorReward reward;
    };
    static const Row table[] = {
        {"C5", {keys::Coin, 5}},    {"C9", {keys::Coin, 9}},    {"H1", {keys::Hint, 1}},
        {"H2", {keys::Hint, 2}},    {"H3", {keys::Hint, 3}},    {"T1", {keys::AddTime, 1}},
        {"T2", {keys::AddTime, 2}}, {"T3", {keys::AddTime, 3}},
    };
    for (const Row& r : table) {
        if (name == r.name) {
            return r.reward;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// Spin

void Spin::DoSpin() {
    if (SecurePrefs::GetInt(keys::SpinRewardCount, keys::SpinRewardCountDefault) != 0 ||
        m_spinning) {
        return;
    }
    if (SpinTime* wait = _spinTime.get()) {
        wait->reset = false;
    }
    setShown(CloseButton, false);
    setShown(SpinButton, false);
    Luck();
}

void Spin::Luck() {
    // 101 equally likely draws: 71 pick index 0 or 1, 20 pick 2 or 3, 10 pick 4 to 7.
    const int r = engine::random().range(0, 101);
    int index = 0;
    if (r <= 70) {
        index = engine::random().range(0, 2);
    } else if (r <= 90) {
        index = engine::random().range(2, 4);
    } else {
        index = engine::random().range(4, 8);
    }
    if (static_cast<std::size_t>(index) >= angles.size()) {
        // A wheel with too few targets cannot aim: it stays as it is and nothing is used up.
        engine::log::warning("Spin on '" + gameObject().name() + "': angles has no entry " +
                             std::to_string(index) + " (" + std::to_string(angles.size()) +
                             " entries)");
        setShown(CloseButton, true);
        setShown(SpinButton, true);
        return;
    }
    _maxAngle = angles[static_cast<std::size_t>(index)];
    startCoroutine(Spining());
}

engine::Task Spin::Spining() {
    m_spinning = true;
    // Progress clock and duration: t gains two frame times a frame and T 1.4, so they
    // meet after 5 seconds whatever the frame rate (2x = 3 + 1.4x).
    double t = 0.0;
    double T = 3.0;
    engine::GameObject& wheel = gameObject();
    const float s = wheel.localEulerAngles().z;
    // Three whole turns and the step from the previous target to the new one.
    const float M = _maxAngle + (8.0f - a / 45.0f) * 45.0f + 720.0f;
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->Play("DoSpin");
    }
    // One step at the end of every frame, this one first.
    co_await engine::endOfFrame();
    while (t < T) {
        const float progress = static_cast<float>(t / T);
        wheel.setLocalEulerAngles({0.0f, 0.0f, _animCurve.evaluate(progress) * M + s});
        const double dt = static_cast<double>(engine::time().deltaTime);
        t += 2.0 * dt;
        T += 1.4 * dt;
        co_await engine::endOfFrame();
    }
    // The wheel rests where the last frame put it; the pointer's last sector pays.
    m_spinning = false;
    a = _maxAngle;
    if (SpinHandle* handle = _spinHandle.get()) {
        handle->GiveReward();
    }
    setShown(_Star, false);
    setShown(more_Spin, true);
    setShown(CloseButton, true);
    setShown(SpinButton, true);
    SecurePrefs::SetString(keys::spinRewardTime, std::to_string(wallClockNow().toBinary()));
    SecurePrefs::SetInt(keys::SpinRewardCount, 1);
    if (SpinTime* wait = _spinTime.get()) {
        wait->Check();
    }
}

// ---------------------------------------------------------------------------
// SpinHandle

void SpinHandle::onTriggerEnter2D(engine::Component& other) {
    reward_Obj = &other.gameObject();
}

void SpinHandle::GiveReward() {
    const engine::GameObject* sector = reward_Obj.get();
    if (!sector) {
        return;
    }
    const SectorReward r = sectorReward(sector->name());
    if (r.key) {
        SecurePrefs::SetInt(r.key, SecurePrefs::GetInt(r.key, 0) + r.amount);
    }
}

// ---------------------------------------------------------------------------
// SpinTime

std::string SpinTime::timerText(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds / 60) % 60;
    const std::int64_t secs = seconds % 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secs));
    return buf;
}

void SpinTime::onEnable() {
    Check();
}

void SpinTime::Check() {
    if (SecurePrefs::GetInt(keys::SpinRewardCount, keys::SpinRewardCountDefault) == 0) {
        setLabel(_time, kAvailable);
        return;
    }
    _timer = 0;
    GetTime();
}

void SpinTime::GetTime() {
    // A stored time that does not read back as a number counts as long ago.
    const std::string stored =
        SecurePrefs::GetString(keys::spinRewardTime, keys::spinRewardTimeDefault);
    const auto binary = engine::parseInt64(stored);
    _dateTime = binary ? engine::DateTime::fromBinary(*binary) : engine::DateTime{0};
    startCoroutine(timer(++runs_));
}

engine::Task SpinTime::timer(std::uint64_t run) {
    Spin* spin = _spin.get();
    if (spin) {
        setShown(spin->more_Spin, true);
        setShown(spin->_Star, false);
    }
    while (run == runs_) {
        if (_timer < 0 || reset) {
            setLabel(_time, kAvailable);
            SecurePrefs::SetInt(keys::SpinRewardCount, 0);
            if ((spin = _spin.get())) {
                setShown(spin->more_Spin, false);
                setShown(spin->_Star, true);
            }
            co_return;
        }
        remainingTime = wallClockNow().wholeSecondsSince(_dateTime);
        _timer = reward_Time - remainingTime;
        // The wait is over once it goes below zero; that step shows the last 00:00:00
        // and the next one makes the spin available.
        if (_timer >= 0) {
            setLabel(_time, timerText(_timer));
        }
        co_await engine::endOfFrame();
    }
}

void SpinTime::ADS_Spin() {
    reset = true;
    ++runs_; // a running countdown has nothing left to do
    _timer = 0;
    setLabel(_time, kAvailable);
    SecurePrefs::SetInt(keys::SpinRewardCount, 0);
    if (Spin* spin = _spin.get()) {
        setShown(spin->more_Spin, false);
        setShown(spin->_Star, true);
    }
}

void SpinTime::RequestSpinVideo() {
    requestSpinVideo(gameObject());
}

} // namespace game
