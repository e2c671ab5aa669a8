/*
 * Turns presses on the fly button into the bird's flight record and runs the flap and glide
 * rounds. A press starts the _time count in update; once it passes kFirstGlide, update sets the
 * glide and raises move_change_Anim, which starts Moving_Change_Anim. A round that ends with the
 * button held raises the flag again, and update starts the next.
 */
#include "game/bird/move_button.hpp"

#include "engine/anim/animation.hpp"
#include "game/bird/bird_controller.hpp"
#include "game/bird/bird_state.hpp"

namespace game {

engine::Ref<MoveButton> MoveButton::instance;

namespace {

constexpr float kFirstGlide = 3.0f; // seconds held before the first glide
constexpr double kGlideSeconds = 7.0;
constexpr double kFlapSeconds = 2.0;

void straighten() {
    if (engine::Animator* animator = birdAnimator()) {
        animator->setFloat("X", 0.0f);
    }
}

} // namespace

void MoveButton::start() {
    if (!instance) {
        instance = this;
    }
    SetState(true, false, false, false);
}

void MoveButton::SetState(bool Idle, bool SlowRun, bool FastRun, bool Moving) {
    if (BirdState* state = BirdState::current()) {
        state->Idle = Idle;
        state->Flying = SlowRun;
        state->Floating = FastRun;
        state->Moving = Moving;
    }
}

void MoveButton::onPointerDown(const engine::PointerEvent&) {
    pressed = true;
    straighten();
    countDown = true;
    SetState(false, true, false, true);
}

void MoveButton::onPointerUp(const engine::PointerEvent&) {
    release();
}

void MoveButton::onDisable() {
    // A button that is not held has nothing to let go, so the flight record stays untouched.
    if (pressed) {
        release();
    }
}

void MoveButton::release() {
    pressed = false;
    // The next press counts its 3 seconds from zero.
    _time = 0.0f;
    countDown = false;
    straighten();
    SetState(true, false, false, false);
}

void MoveButton::update() {
    if (!pressed) {
        return;
    }
    if (countDown) {
        _time += engine::time().deltaTime;
        if (_time > kFirstGlide) {
            countDown = false;
            SetState(false, false, true, true);
            move_change_Anim = true;
        }
    }
    if (move_change_Anim) {
        // Lowered before the round starts, because the round's steps act only while the flag is
        // down.
        move_change_Anim = false;
        startCoroutine(Moving_Change_Anim());
    }
}

engine::Task MoveButton::Moving_Change_Anim() {
    co_await engine::realSeconds(kGlideSeconds);
    if (!move_change_Anim && pressed) {
        SetState(false, true, false, true);
    }
    co_await engine::realSeconds(kFlapSeconds);
    if (!move_change_Anim && pressed) {
        SetState(false, false, true, true);
        move_change_Anim = true;
    }
}

} // namespace game
