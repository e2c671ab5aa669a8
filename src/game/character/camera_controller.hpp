#pragma once
// The follow behaviour of both cameras: turns by the touch-drag field, then places
// itself behind its follow point, pulled in front of any wall in between. The
// character camera also shakes when the character is hurt.

#include "engine/physics/physics.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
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
    // How far from the chest point the camera stands after the wall test (eased
    // back out when the way clears); negative until the first placement.
    float pulledIn = -1.0f;
    // How fast (share of the remaining turn per second) the character camera swings
    // behind a running character once the player has not dragged for a moment; 0
    // keeps the camera's angle until the next drag. Scene-set.
    float followTurnRate = 0.0f;
    float sinceDrag = 0.0f; // seconds since the last drag
    // The highest pitch (degrees) the character camera rises to, to look over a wall
    // behind the character instead of closing in on its back; scene-set. At or below
    // the player's pitch nothing is lifted.
    float maxLiftPitch = 0.0f;
    static constexpr float kLiftStep = 7.5f;
    static constexpr float kLiftUpRate = 30.0f;
    static constexpr float kLiftDownRate = 1.5f;
    static constexpr float kFollowDelay = 0.6f;
    // The radius of the sphere the wall test sweeps, and how fast (per second) the
    // camera moves back out to its set distance.
    static constexpr float kCameraRadius = 0.25f;
    static constexpr float kEaseOutRate = 8.0f;
    // How high above the feet (less the sphere's radius) the lift over a wall looks
    // for a clear view of the legs.
    static constexpr float kShinHeight = 0.35f;

    void start() override;
    void lateUpdate() override;

    void Rotation();
    void CameraCollision();
    void FollowBehind();

private:
    // With `sweeps`, the wall tests go through the ones gathered for this placement.
    float roomTowards(const engine::PhysicsWorld::SphereSweeps* sweeps, const glm::vec3& from,
                      const glm::vec3& to);
    bool clearFrom(const engine::PhysicsWorld::SphereSweeps* sweeps, const glm::vec3& from,
                   const glm::vec3& to);
    // pullsCameraIn for a struck name, answered from the last few names met: the
    // same walls are struck many times a frame. Kept by the name itself, so an
    // object renamed since is asked about afresh.
    bool pullsIn(const std::string& name);
    struct NameAnswer {
        std::string name;
        bool known = false;
        bool pulls = false;
    };
    std::array<NameAnswer, 4> nameAnswers_{};
    std::size_t nextNameAnswer_ = 0;
    float lift_ = 0.0f; // degrees of pitch added on top of the player's
    // The layers the wall tests see, found once per placement.
    std::uint32_t wallLayers_ = 0;
    // Where the character stands: the lift over a wall also keeps its legs in view.
    engine::Ref<engine::GameObject> feet_;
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
