// Scene-file names and fields of the physics components.

#include "engine/physics/joints.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

// Scene files write collider fields through the same counted assignment as code.
template <class T> struct FieldTraits<ColliderField<T>> {
    // Reports the wrapped T's own type, so a field held in a ColliderField looks the same in a
    // scene file as a plain one.
    static FieldType type() { return FieldTraits<T>::type(); }
    // Reads into a copy and stores it with the wrapper's own assignment, because writing straight
    // to the inner value would bypass the counting. The copy starts from the current value, so
    // whatever the inner assign leaves alone is kept.
    static void assign(ColliderField<T>& m, const FieldValue& v) {
        T value = m.get();
        FieldTraits<T>::assign(value, v);
        m = value;
    }
};

namespace {
// &Joint::anchor and its neighbours are pointers to members of Joint, so each is cast to a pointer
// to member of T, which is valid because T derives from Joint. Returning the builder lets the
// caller chain its own fields after the shared ones.
template <class T> Registry::Builder<T>& jointFields(Registry::Builder<T>& b) {
    return b.field("connectedBody", static_cast<Ref<Rigidbody> T::*>(&Joint::connectedBody))
        .field("anchor", static_cast<glm::vec3 T::*>(&Joint::anchor))
        .field("axis", static_cast<glm::vec3 T::*>(&Joint::axis))
        .field("enableCollision", static_cast<bool T::*>(&Joint::enableCollision));
}

// The same casts as in jointFields, from Collider to T. isTrigger is a ColliderField, so its
// loading goes through the FieldTraits specialisation above, while friction and bounciness are
// plain floats.
template <class T> Registry::Builder<T>& colliderFields(Registry::Builder<T>& b) {
    return b.field("isTrigger", static_cast<ColliderField<bool> T::*>(&Collider::isTrigger))
        .field("friction", static_cast<float T::*>(&Collider::friction))
        .field("bounciness", static_cast<float T::*>(&Collider::bounciness));
}
} // namespace

void registerPhysicsTypes() {
    // Once: registering again would replace the type records that parsed scenes and
    // cached templates point at.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    Registry& r = Registry::get();
    r.add<Rigidbody>("Rigidbody")
        .field("mass", &Rigidbody::mass)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("freezeRotationX", &Rigidbody::freezeRotationX)
        .field("freezeRotationY", &Rigidbody::freezeRotationY)
        .field("freezeRotationZ", &Rigidbody::freezeRotationZ)
        .field("continuous", &Rigidbody::continuous)
        .field("sleepThreshold", &Rigidbody::sleepThreshold)
        .method("wakeUp", &Rigidbody::wakeUp)
        .method("sleep", &Rigidbody::sleep);

    // The builder gets a name because colliderFields takes it by non-const reference, which a
    // temporary could not bind to. The blocks below do the same for colliderFields and
    // jointFields.
    auto box = r.add<BoxCollider>("BoxCollider");
    colliderFields(box).field("center", &BoxCollider::center).field("size", &BoxCollider::size);

    auto sphere = r.add<SphereCollider>("SphereCollider");
    colliderFields(sphere)
        .field("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius);

    auto capsule = r.add<CapsuleCollider>("CapsuleCollider");
    colliderFields(capsule)
        .field("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);

    auto mesh = r.add<MeshCollider>("MeshCollider");
    colliderFields(mesh).field("mesh", &MeshCollider::mesh).field("convex", &MeshCollider::convex);

    auto hinge = r.add<HingeJoint>("HingeJoint");
    jointFields(hinge)
        .field("minAngle", &HingeJoint::minAngle)
        .field("maxAngle", &HingeJoint::maxAngle);

    auto cone = r.add<ConeTwistJoint>("ConeTwistJoint");
    jointFields(cone)
        .field("swingSpan1", &ConeTwistJoint::swingSpan1)
        .field("swingSpan2", &ConeTwistJoint::swingSpan2)
        .field("twistSpan", &ConeTwistJoint::twistSpan);

    // Shares no base fields with the colliders or joints above, so it needs neither helper and can
    // be chained directly.
    r.add<CharacterMover>("CharacterMover")
        .field("radius", &CharacterMover::radius)
        .field("height", &CharacterMover::height)
        .field("center", &CharacterMover::center)
        .field("skinWidth", &CharacterMover::skinWidth)
        .field("stepOffset", &CharacterMover::stepOffset)
        .field("slopeLimit", &CharacterMover::slopeLimit);
}

} // namespace engine
