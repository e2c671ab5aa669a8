#pragma once
// Joints between two rigid bodies: a hinge (elbows, knees, doors) and a cone with a
// twist (shoulders, hips, necks), each with limits.
//
// A joint sits on the object of one body (the limb) and names the other
// (`connectedBody`, the limb it hangs from). The joint's pivot is `anchor` in its own
// object's frame, and `axis` (also in that frame) is the hinge's axis or the cone's
// twist axis. The limits are measured from the pose the two bodies have when the
// joint comes into the simulation: a joint holds only while at least one of its
// bodies is dynamic (not kinematic), and it is made again from the bodies' poses at
// that moment whenever a body comes back, turns dynamic or changes its colliders. So
// a ragdoll whose limbs are kinematic while animated keeps the animated pose as the
// middle of every limit when it goes limp.
//
// A hinge is the exception: its angle is counted from its rest pose, the turn its
// object had against the connected one when the joint first came into the scene,
// so an elbow that an animation has bent still cannot go limp the wrong way.
//
// Jointed neighbours do not collide with each other unless `enableCollision` is set.

#include "engine/physics/physics.hpp"
#include "engine/scene/ref.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace engine {

namespace detail {
struct PhysicsJoint; // simulation state of a live Joint (physics.cpp)
}

class Joint : public Component {
public:
    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0.0f};           // pivot, in this object's frame
    glm::vec3 axis{1.0f, 0.0f, 0.0f}; // hinge axis / twist axis, in this object's frame
    bool enableCollision = false;

    // Whether the joint holds its bodies together in the simulation now.
    bool holding() const;

protected:
    Joint() = default;
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class PhysicsWorld;
    detail::PhysicsJoint* joint_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    // This object's turn in the connected object's frame when the joint first came
    // into the scene (the rest pose a hinge counts its angle from).
    std::optional<glm::quat> restTurn_;
};

// Turns about `axis` only, between `minAngle` and `maxAngle` degrees from its rest
// pose; a positive angle is a right-handed turn of this object about `axis`.
class HingeJoint final : public Joint {
public:
    float minAngle = -90.0f;
    float maxAngle = 0.0f;
};

// Swings within a cone about `axis` (`swingSpan1` degrees towards the anchor
// frame's y, `swingSpan2` towards its z) and twists about it up to `twistSpan`
// degrees either way.
class ConeTwistJoint final : public Joint {
public:
    float swingSpan1 = 45.0f;
    float swingSpan2 = 45.0f;
    float twistSpan = 20.0f;
};

} // namespace engine
