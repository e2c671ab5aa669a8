#include "game/bird/bird_turn.hpp"

#include "engine/anim/animation.hpp"
#include "engine/core/log.hpp"
#include "game/bird/bird_controller.hpp"
#include "game/bird/bird_state.hpp"

namespace game {

namespace {
constexpr float kRightSwipe = 2.0f; // pixels per frame
constexpr float kLeftSwipe = -2.5f; // a left swipe has to be a little faster
} // namespace

void BirdTurn::start() {
    find_Touch = true;
}

void BirdTurn::update() {
    const BirdState* state = BirdState::current();
    const bool idle = !state || state->Idle;
    if (!idle && return_To_Idle) {
        Return_Idle();
    }
    const engine::Input& in = engine::input();
    if (idle || in.touchCount() == 0) {
        return;
    }
    Get_Touch();
    AnimSet();

    // The tracked finger is found by its id, not by its place in the list: once a
    // lower finger lifts, the list position of the tracked one would belong to
    // another finger (the one holding the fly button, say).
    const engine::Touch* tracked = nullptr;
    for (const engine::Touch& t : in.touches()) {
        if (t.fingerId == finger_ID) {
            tracked = &t;
        }
    }
    if (!tracked) {
        return;
    }
    _t = *tracked;
    if (find_Touch) {
        return;
    }
    const float dx = _t.deltaPosition.x;
    const float step = engine::time().deltaTime * _speed;
    if (dx > kRightSwipe) {
        return_To_Idle = false;
        if (x < 1.0f) {
            x += step;
        }
    } else if (dx < kLeftSwipe) {
        return_To_Idle = false;
        if (x > -1.0f) {
            x -= step;
        }
    } else if (dx > kLeftSwipe && dx < -kLeftSwipe) {
        return_To_Idle = true;
    }
    if (_t.phase == engine::TouchPhase::Ended || _t.phase == engine::TouchPhase::Canceled) {
        return_To_Idle = true;
        find_Touch = true;
    }
}

void BirdTurn::Get_Touch() {
    const engine::Input& in = engine::input();
    const float half = static_cast<float>(in.screenWidth() / 2);
    for (const engine::Touch& t : in.touches()) {
        if (t.position.x > half) {
            finger_ID = t.fingerId;
            find_Touch = false;
        }
    }
}

void BirdTurn::AnimSet() {
    if (engine::Animator* animator = birdAnimator()) {
        animator->setFloat("X", x);
    }
}

void BirdTurn::Return_Idle() {
    engine::log::info("Idle...");
    if (x == 0.0f) {
        return;
    }
    const float step = engine::time().deltaTime * _speed;
    if (x < 0.0f) {
        x += step;
        if (x >= 0.0f) {
            x = 0.0f;
            return_To_Idle = false;
        }
    } else {
        x -= step;
        if (x <= 0.0f) {
            x = 0.0f;
            return_To_Idle = false;
        }
    }
}

} // namespace game
