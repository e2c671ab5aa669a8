#pragma once
// The bird's flight and animation. While the fly button makes it move, the bird's
// collider-based mover carries it along its own forward at `slowFly` (walls stop it
// or turn it aside); after every frame it turns to look where the bird camera looks,
// pitch included, so the camera's pitch makes it climb or sink.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace engine {
class Animator;
class CharacterMover;
} // namespace engine

namespace game {

class BirdController : public engine::Behaviour {
public:
    engine::Ref<engine::CharacterMover> _chController; // the bird's own mover
    engine::Ref<engine::GameObject> _mainCamera;       // the bird camera
    float slowFly = 0.0f;                              // units per second

    void start() override;
    void update() override;
    void lateUpdate() override;
};

// Hands the flight record to the bird's animation every frame.
class BirdAnimController : public engine::Behaviour {
public:
    // The first bird's animation, filled at creation.
    static engine::Ref<BirdAnimController> _birdAnimController;

    engine::Ref<engine::Animator> _animator;

    void awake() override;
    void update() override;
};

// The bird's animation (on the bird of the level hub), or nullptr.
engine::Animator* birdAnimator();

} // namespace game
