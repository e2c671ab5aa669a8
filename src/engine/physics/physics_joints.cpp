// Joint constraints between bodies.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

void PhysicsWorld::Impl::addJoint(Joint& j) {
    if (j.joint_) {
        return;
    }
    auto owned = std::make_unique<detail::PhysicsJoint>();
    owned->joint = &j;
    j.joint_ = owned.get();
    j.physics_ = &owner;
    joints.push_back(std::move(owned));
}

void PhysicsWorld::Impl::dropConstraint(detail::PhysicsJoint& pj) {
    if (pj.constraint) {
        dyn.removeConstraint(pj.constraint.get());
        pj.constraint.reset();
    }
    pj.a = pj.b = nullptr;
}

void PhysicsWorld::Impl::removeJoint(Joint& j) {
    detail::PhysicsJoint* pj = j.joint_;
    if (!pj) {
        return;
    }
    dropConstraint(*pj);
    j.joint_ = nullptr;
    j.physics_ = nullptr;
    std::erase_if(joints, [&](const auto& u) { return u.get() == pj; });
}

void PhysicsWorld::Impl::dropJointsOn(const btRigidBody* bt) {
    for (auto& pj : joints) {
        if (pj->constraint && (pj->a == bt || pj->b == bt)) {
            dropConstraint(*pj);
        }
    }
}

PhysicsBody* PhysicsWorld::Impl::liveBody(Rigidbody* rb) const {
    return rb && rb->physics_ == &owner && rb->body_ && rb->body_->inWorld ? rb->body_ : nullptr;
}

void PhysicsWorld::Impl::syncJoints() {
    for (auto& u : joints) {
        detail::PhysicsJoint& pj = *u;
        Joint& j = *pj.joint;
        PhysicsBody* a = liveBody(j.gameObject().getComponent<Rigidbody>());
        PhysicsBody* b = liveBody(j.connectedBody.get());
        const bool wanted = a && b && a != b && (!a->applied.kinematic || !b->applied.kinematic);
        if (!wanted) {
            dropConstraint(pj);
            continue;
        }
        const bool same = pj.constraint && pj.a == a->bt.get() && pj.b == b->bt.get() &&
                          pj.frameA == a->frame && pj.frameB == b->frame &&
                          pj.kinematicA == a->applied.kinematic &&
                          pj.kinematicB == b->applied.kinematic;
        if (same) {
            continue;
        }
        dropConstraint(pj);
        makeConstraint(pj, *a, *b);
    }
}

void PhysicsWorld::Impl::makeConstraint(detail::PhysicsJoint& pj, PhysicsBody& a, PhysicsBody& b) {
    Joint& j = *pj.joint;
    const GameObject& go = j.gameObject();
    const glm::vec3 pivot = glm::vec3(go.localToWorld() * glm::vec4(j.anchor, 1.0f));
    glm::vec3 axis = go.rotation() * j.axis;
    axis = glm::length(axis) > 1e-6f ? glm::normalize(axis) : glm::vec3(1.0f, 0.0f, 0.0f);
    // A frame at the pivot whose first axis (the cone's twist) or third axis (the
    // hinge's) is the joint's axis.
    const glm::vec3 helper =
        std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 second = glm::normalize(glm::cross(helper, axis));
    const glm::vec3 third = glm::cross(axis, second);
    auto* hinge = dynamic_cast<HingeJoint*>(&j);
    btMatrix3x3 basis;
    if (hinge) {
        basis.setValue(second.x, third.x, axis.x, second.y, third.y, axis.y, second.z, third.z,
                       axis.z);
    } else {
        basis.setValue(axis.x, second.x, third.x, axis.y, second.y, third.y, axis.z, second.z,
                       third.z);
    }
    const btTransform world(basis, toBt(pivot));
    const btTransform inA = a.bt->getWorldTransform().inverse() * world;
    const btTransform inB = b.bt->getWorldTransform().inverse() * world;
    auto radians = [](float degrees) {
        return std::isfinite(degrees) ? glm::radians(degrees) : 0.0f;
    };
    if (hinge) {
        auto c = std::make_unique<btHingeConstraint>(*a.bt, *b.bt, inA, inB);
        const float lo = radians(std::min(hinge->minAngle, hinge->maxAngle));
        const float hi = radians(std::max(hinge->minAngle, hinge->maxAngle));
        c->setLimit(lo, hi);
        pj.constraint = std::move(c);
    } else if (auto* cone = dynamic_cast<ConeTwistJoint*>(&j)) {
        auto c = std::make_unique<btConeTwistConstraint>(*a.bt, *b.bt, inA, inB);
        c->setLimit(radians(std::max(cone->swingSpan1, 0.0f)),
                    radians(std::max(cone->swingSpan2, 0.0f)),
                    radians(std::max(cone->twistSpan, 0.0f)));
        pj.constraint = std::move(c);
    } else {
        return;
    }
    dyn.addConstraint(pj.constraint.get(), !j.enableCollision);
    pj.a = a.bt.get();
    pj.b = b.bt.get();
    pj.frameA = a.frame;
    pj.frameB = b.frame;
    pj.kinematicA = a.applied.kinematic;
    pj.kinematicB = b.applied.kinematic;
    a.bt->activate(true);
    b.bt->activate(true);
}

// ---------------------------------------------------------------------------
// Joint

void Joint::becameLive() {
    if (PhysicsWorld* pw = PhysicsWorld::of(world())) {
        pw->impl_->addJoint(*this);
    }
}

void Joint::stoppedLive() {
    if (physics_ && joint_) {
        physics_->impl_->removeJoint(*this);
    }
}

bool Joint::holding() const {
    return joint_ && joint_->constraint;
}

} // namespace engine
