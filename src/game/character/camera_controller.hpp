#pragma once
// The follow behaviour of both cameras: turns by the touch-drag field, then places
// itself behind its follow point, pulled in front of any wall in between. The
// character camera also shakes when the character is hurt.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

#include <optional>
#include <string>

namespace engine {
struct RaycastHit;
}

namespace game {

class FixedTouchField;

class CameraController : public engine::Behaviour {
public:
    // The first camera to start.
    static engine::Ref<CameraController> instance;

    engine::Ref<engine::GameObject> target;              // follow point
    engine::Ref<engine::GameObject> playerChestPosition; // origin of the wall test
    float distance = 5.0f;
    float r = 0.0f; // sideways offset along the camera's right axis
    bool birdCam = false;
    engine::Ref<FixedTouchField> camJoy;
    glm::vec3 pos{0.0f};
    // The last wall hit: where, its surface normal and its name.
    glm::vec3 hitPoint{0.0f};
    glm::vec3 hitNormal{0.0f};

    void start() override;
    void lateUpdate() override;

    void Rotation();
    void CameraCollision();
};

class CameraShake : public engine::Behaviour {
public:
    glm::vec3 startPos{0.0f};
    bool _shake = false;
    float _shake_time = 0.5f;
    float _shake_power = 0.1f;
    glm::vec3 _refVector{0.0f};

    void lateUpdate() override;
};

// Whether something of that name pulls the camera in: collectibles, cannon balls,
// spikes and doors never do.
bool pullsCameraIn(const std::string& name);

// Pitch as the camera shows it: angles above 180 degrees count as negative.
float signedPitch(float eulerX);

} // namespace game
