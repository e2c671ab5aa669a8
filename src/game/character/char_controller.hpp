#pragma once
// Runs the character from the touch stick: every physics step the body's horizontal
// velocity follows the character's own facing, and after every frame the facing
// turns toward the stick direction as seen from the camera.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

namespace engine {
class Rigidbody;
}

namespace game {

class CharController : public engine::Behaviour {
public:
    // The character's own body, taken on the first frame.
    engine::Ref<engine::Rigidbody> _rigidBody;
    // Run speeds, scaled by the physics step length when set as the body's velocity
    // (200 at a 0.02 s step runs 4 units per second). Fast from a stick deflection of
    // 0.8 on, slow below it.
    float fastRunSpeed = 0.0f;
    float slowRunSpeed = 0.0f;
    // The camera whose orientation turns the stick input.
    engine::Ref<engine::GameObject> _mainCamera;
    // The last input (Horizontal, 0, Vertical).
    glm::vec3 movement{0.0f};

    void start() override;
    void fixedUpdate() override;
    void lateUpdate() override;
};

} // namespace game
