/*
 * Moves the bird, turns it with its camera and copies its flight record to its animator. update
 * moves along the heading that lateUpdate set the frame before, so a camera turn steers the flight
 * one frame later. A missing record, mover, camera or animator makes the step that needs it do
 * nothing.
 */
#include "game/bird/bird_controller.hpp"

#include "engine/anim/animation.hpp"
#include "engine/physics/physics.hpp"
#include "game/bird/bird_state.hpp"
#include "game/level/objects.hpp"

#include <glm/geometric.hpp>

namespace game {

engine::Ref<BirdAnimController> BirdAnimController::_birdAnimController;

void BirdController::start() {
    _chController = gameObject().getComponent<engine::CharacterMover>();
    // With a hub present, its bird camera replaces one set beforehand; without a hub that camera
    // stays.
    if (const Objects* hub = Objects::instance.get()) {
        _mainCamera = hub->bird_Cam;
    }
}

void BirdController::update() {
    const BirdState* state = BirdState::current();
    engine::CharacterMover* mover = _chController.get();
    if (!state || !mover || !state->Moving || !(state->Flying || state->Floating)) {
        return;
    }
    // Scaled by frame time: slowFly 5 at 0.02 s asks for a step of 0.1 units.
    mover->move(gameObject().forward() * slowFly * engine::time().deltaTime);
}

void BirdController::lateUpdate() {
    const engine::GameObject* cam = _mainCamera.get();
    if (!cam) {
        return;
    }
    const glm::vec3 look = cam->forward();
    // A zero vector has no direction to turn to, so the rotation then stays.
    if (glm::dot(look, look) > 0.0f) {
        gameObject().setRotation(engine::lookRotation(look, {0.0f, 1.0f, 0.0f}));
    }
}

void BirdAnimController::awake() {
    if (!_birdAnimController) {
        _birdAnimController = this;
    }
    _animator = gameObject().getComponent<engine::Animator>();
}

void BirdAnimController::update() {
    const BirdState* state = BirdState::current();
    engine::Animator* animator = _animator.get();
    if (!state || !animator) {
        return;
    }
    animator->setBool("Idle", state->Idle);
    animator->setBool("Flying", state->Flying);
    animator->setBool("Floating", state->Floating);
}

engine::Animator* birdAnimator() {
    const Objects* hub = Objects::instance.get();
    const engine::GameObject* bird = hub ? hub->_bird.get() : nullptr;
    return bird ? bird->getComponent<engine::Animator>() : nullptr;
}

} // namespace game
