#pragma once
// The door at the end of every level. When the character reaches it holding every
// key, the fade puts the character camera `range` units in front of the door's
// camera target and calls _Trigger: the camera glides to the target, the door light
// grows and the door opens in two stages (blend shapes 0 and 1 of its own skinned
// mesh), then the win menu opens.
//
// Scene layout: the door object is a trigger tagged "EndDoor" with a skinned mesh
// of two blend shapes; child 0 is the camera target, child 2 carries the light.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

#include <cstdint>

namespace game {

// One step of critically damped smoothing from `current` towards `target`: the
// motion of a spring that settles in about `smoothTime` seconds without
// overshooting. `velocity` carries the motion from step to step. Never passes the
// target.
glm::vec3 smoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime);

class EndDoor : public engine::Behaviour {
public:
    // Step counter of the stage being opened.
    float _d = 0.0f;
    // The stage being opened: 0 or 1.
    std::int32_t _index = 0;
    // Camera smoothing factor; the smoothing time is cam_Speed x the frame time.
    float cam_Speed = 0.0f;
    // Child 0, taken on the first frame.
    engine::Ref<engine::GameObject> camera_Target;
    // The camera that glides: the character camera, taken when empty.
    engine::Ref<engine::GameObject> _cam;
    // Velocity carried between smoothing steps.
    glm::vec3 ref_Vec{0.0f};
    // The camera glide is running.
    bool cam_Move = false;
    // Current value of the light ramp.
    float range_F = 0.0f;
    // Range at which the door light stops growing.
    float DoorLight_Range = 0.0f;
    // Distance in front of child 0 at which the camera starts.
    float range = 0.0f;

    void start() override;
    void update() override;
    void lateUpdate() override;

    // Starts the door sequence.
    void _Trigger();
    // One opening step.
    void Shapes();
    // One light step.
    void Light_Range();
    // One camera step.
    void CameraMove();

private:
    void opened();
};

} // namespace game
