/*
 * Runs the countdown from lateUpdate, which starts a CountDown coroutine each frame while time is
 * left; the _do flag lets one at a time through, so the count falls once per real second. When
 * _Time reaches zero the behaviour disables itself, stops the character and camera, hides the
 * in-game screen and schedules LoseMenuOn. AddTime raises the same _Time between ticks, or asks
 * for an advert when no charge is stored.
 */
#include "game/level/timer.hpp"

#include "engine/anim/animation.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/analytic_logs.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<Timer> Timer::instance;

namespace {

std::string twoDigits(std::int32_t value, bool below10) {
    return (below10 ? "0" : "") + std::to_string(value);
}

} // namespace

// Integer division and remainder split the seconds: 75 gives 1 and 15, shown as "01:15". Minutes
// are not capped, so 6000 gives "100:00".
std::string countdownText(std::int32_t seconds) {
    const std::int32_t minute = seconds / 60;
    const std::int32_t second = seconds % 60;
    return twoDigits(minute, minute < 10) + ":" + twoDigits(second, second < 10);
}

void Timer::start() {
    if (!instance) {
        instance = this;
    }
}

void Timer::onEnable() {
    if (engine::Text* label = timer_Text.get()) {
        label->color = engine::Color::white();
    }
    // lateUpdate skips the colouring once a run-out has set this flag, so a new run has to clear
    // it.
    changedColor = false;
}

void Timer::lateUpdate() {
    if (_Time <= 0) {
        // Time is up: the attempt ends and the lose menu follows.
        setEnabled(false);
        if (Objects* hub = Objects::instance.get()) {
            if (engine::GameObject* character = hub->_character.get()) {
                if (auto* animator = character->getComponentInChildren<engine::Animator>(true)) {
                    animator->setEnabled(false);
                }
                if (auto* controller = character->getComponent<CharController>()) {
                    controller->setEnabled(false);
                }
            }
            engine::GameObject* cam = hub->char_Cam.get();
            if (auto* follow = cam ? cam->getComponent<CameraController>() : nullptr) {
                follow->setEnabled(false);
            }
            if (engine::GameObject* screen = hub->InGameCanvas.get()) {
                screen->setActive(false);
            }
        }
        invoke([this] { LoseMenuOn(); }, 0.3);
    } else {
        // A coroutine started while another is waiting finds _do false and returns at once.
        startCoroutine(CountDown());
    }

    // Checked on each frame, so time added during the last 30 seconds turns the label white again:
    // 20 plus 30 gives 50, which is above 30.
    if (!changedColor) {
        engine::Text* label = timer_Text.get();
        if (_Time >= 1 && _Time <= 30) {
            if (label) {
                label->color = engine::Color::red();
            }
        } else if (_Time > 30) {
            if (label) {
                label->color = engine::Color::white();
            }
        } else {
            changedColor = true;
        }
    }
}

engine::Task Timer::CountDown() {
    if (!_do) {
        co_return;
    }
    _do = false;
    co_await engine::realSeconds(1.0);
    // _Time is read after the wait, so seconds added by AddTime meanwhile are kept. From 61 the
    // tick leaves 60: minute 1, second 0, label "01:00".
    _Time -= 1;
    minute = _Time / 60;
    second = _Time % 60;
    m = _Time >= 60;
    m_less0 = minute < 10;
    s_less0 = second < 10;
    SetText();
    // Released last, so the next tick can start only after the label is written.
    _do = true;
}

void Timer::SetText() {
    if (engine::Text* label = timer_Text.get()) {
        label->text = twoDigits(minute, m_less0) + ":" + twoDigits(second, s_less0);
    }
}

void Timer::LoseMenuOn() {
    if (Objects* hub = Objects::instance.get()) {
        if (engine::GameObject* menu = hub->LoseMenu.get()) {
            menu->setActive(true);
        }
    }
}

void Timer::AddTime() {
    const std::int32_t charges = SecurePrefs::GetInt(keys::AddTime, keys::AddTimeDefault);
    if (charges > 0) {
        if (SoundManager* sounds = SoundManager::Instance()) {
            sounds->Play("TakeTime");
        }
        // The label shows the gain at the next tick, when SetText runs.
        _Time += 30;
        SecurePrefs::SetInt(keys::AddTime, charges - 1);
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            canvas->CheckRights();
        }
        AnalyticLogs::countTimePower();
        return;
    }
    // No charge left: a rewarded advert for one. The in-game screen comes back when
    // it has been watched.
    CanvasController* canvas = CanvasController::_canvasController.get();
    AdsManager::askRewarded("Time +1", canvas ? &canvas->gameObject() : nullptr);
    if (Objects* hub = Objects::instance.get()) {
        if (engine::GameObject* screen = hub->InGameCanvas.get()) {
            screen->setActive(false);
        }
    }
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }
    if (ResetAll* reset = ResetAll::instance.get()) {
        reset->Joystick_Reset(1);
    }
}

} // namespace game
