/*
 * Copies the shared CharState record into animator parameters and plays the one-shot reactions on
 * request. SetTrigger and ResetTrigger also switch CharController, so that normal steering does
 * not run against a reaction. The hit flag they keep in CharState is read by CharCollision to
 * ignore further obstacles. A dash is ended by CharDash::OpenController instead of ResetTrigger.
 */
#include "game/character/char_animation.hpp"

#include "engine/anim/animation.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"

namespace game {

CharAnimation::CharAnimation()
    : idle_(engine::Animator::stringToHash("Idle")),
      moving_(engine::Animator::stringToHash("Moving")),
      movementSpeed_(engine::Animator::stringToHash("MovementSpeed")),
      receivingAnUpperCut_(engine::Animator::stringToHash("ReceivingAnUpperCut")),
      dash_(engine::Animator::stringToHash("Dash")) {}

void CharAnimation::start() {
    // The character's own animator wins; its children are searched only when it has none.
    _animator = gameObject().getComponent<engine::Animator>();
    if (!_animator) {
        _animator = gameObject().getComponentInChildren<engine::Animator>(true);
    }
}

void CharAnimation::lateUpdate() {
    SetAnim();
}

void CharAnimation::SetAnim() {
    engine::Animator* animator = _animator.get();
    const CharState* state = CharState::instance.get();
    // With either one absent the frame is skipped and the parameters keep their last values.
    if (!animator || !state) {
        return;
    }
    animator->setBool(idle_, state->Idle);
    animator->setBool(moving_, state->Moving);
    animator->setFloat(movementSpeed_, state->MovementSpeed);
}

void CharAnimation::SetTrigger(std::string _anim) {
    if (_anim == "ReceivingAnUpperCut") {
        if (auto* controller = gameObject().getComponent<CharController>()) {
            controller->setEnabled(false);
        }
        if (engine::Animator* animator = _animator.get()) {
            animator->setTrigger(receivingAnUpperCut_);
        }
        if (CharState* state = CharState::instance.get()) {
            // Stays set until ResetTrigger clears it, and CharCollision::obstacleHit returns early
            // meanwhile, so one reaction costs health once.
            state->ReceivingAnUpperCut = true;
        }
    } else if (_anim == "Dash") {
        // A dash sets no flag in CharState, so an obstacle can still hit a dashing character.
        if (auto* controller = gameObject().getComponent<CharController>()) {
            controller->setEnabled(false);
        }
        if (engine::Animator* animator = _animator.get()) {
            animator->setTrigger(dash_);
        }
    }
}

void CharAnimation::ResetTrigger(std::string _anim) {
    if (_anim != "ReceivingAnUpperCut") {
        return;
    }
    if (auto* controller = gameObject().getComponent<CharController>()) {
        controller->setEnabled(true);
    }
    if (engine::Animator* animator = _animator.get()) {
        animator->resetTrigger(receivingAnUpperCut_);
    }
    if (CharState* state = CharState::instance.get()) {
        state->ReceivingAnUpperCut = false;
    }
}

} // namespace game
