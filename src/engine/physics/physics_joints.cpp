// Joint constraints between bodies.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

// Only registers the joint; its constraint is built later by syncJoints(), once both bodies are
// live. `joints` owns the record and the joint keeps a plain pointer to it, which also makes a
// second call do nothing.
void PhysicsWorld::Impl::addJoint(Joint& j) {
    if (j.joint_) {
        return;
    }
    noteRestTurn(j);
    auto owned = std::make_unique<detail::PhysicsJoint>();
    owned->joint = &j;
    j.joint_ = owned.get();
    j.physics_ = &owner;
    joints.push_back(std::move(owned));
}

// Records once how this object is turned relative to the connected one. If the other stands at 30
// degrees about an axis and this one at 90, the rest turn is 60. Without a connected body it stays
// unset, to be tried again later.
void PhysicsWorld::Impl::noteRestTurn(Joint& j) {
    if (j.restTurn_) {
        return;
    }
    if (const Rigidbody* other = j.connectedBody.get()) {
        j.restTurn_ = glm::inverse(other->gameObject().rotation()) * j.gameObject().rotation();
    }
}

void PhysicsWorld::Impl::dropConstraint(detail::PhysicsJoint& pj) {
    if (pj.constraint) {
        // Bullet's world holds a bare pointer to the constraint, so it must be taken out before it
        // is destroyed. The joint's record survives, and syncJoints() can build a new constraint
        // for it.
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
    // The constraint and the joint's back pointers go first, because erasing the record below
    // frees what `pj` points to.
    dropConstraint(*pj);
    j.joint_ = nullptr;
    j.physics_ = nullptr;
    std::erase_if(joints, [&](const auto& u) { return u.get() == pj; });
}

// Constraints refer directly to their Bullet bodies, so those using `bt` must be gone before the
// body is destroyed.
void PhysicsWorld::Impl::dropJointsOn(const btRigidBody* bt) {
    for (auto& pj : joints) {
        if (pj->constraint && (pj->a == bt || pj->b == bt)) {
            dropConstraint(*pj);
        }
    }
}

PhysicsBody* PhysicsWorld::Impl::liveBody(Rigidbody* rb) const {
    return rb && rb->physics_ == &owner && rb->body_ && (rb->body_->inWorld || rb->body_->aside)
               ? rb->body_
               : nullptr;
}

// Brings each constraint in line with its joint's present bodies: dropped when it cannot act, left
// alone when nothing it was built from has changed, and otherwise built anew.
void PhysicsWorld::Impl::syncJoints() {
    for (auto& u : joints) {
        detail::PhysicsJoint& pj = *u;
        Joint& j = *pj.joint;
        // A joint given its other body after it came into the scene rests as it is then.
        noteRestTurn(j);
        const std::uint64_t structure = j.gameObject().world().structureVersion();
        // The component lookup is repeated only when the world's structure version has moved,
        // which spares a search per joint on every call.
        if (pj.ownStructure != structure) {
            pj.own = j.gameObject().getComponent<Rigidbody>();
            pj.ownStructure = structure;
        }
        PhysicsBody* a = liveBody(pj.own);
        PhysicsBody* b = liveBody(j.connectedBody.get());
        // A constraint needs two different live bodies, at least one of them not kinematic, as
        // Bullet's solver cannot push kinematic bodies.
        const bool wanted = a && b && a != b && (!a->applied.kinematic || !b->applied.kinematic);
        if (!wanted) {
            dropConstraint(pj);
            continue;
        }
        // The constraint's frames were worked out relative to the Bullet bodies, so a changed body
        // frame makes them stale even when the bodies are the same.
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
    noteRestTurn(j);
    const GameObject& go = j.gameObject();
    // The anchor is taken to world space as the objects stand now, and both bodies then express
    // that one point in their own frames.
    const glm::vec3 pivot = glm::vec3(go.localToWorld() * glm::vec4(j.anchor, 1.0f));
    auto* hinge = dynamic_cast<HingeJoint*>(&j);
    btTransform inA;
    btTransform inB;
    if (hinge) {
        // The hinge's frame (its third axis the joint's axis) in this object's frame,
        // and the same frame where the rest pose puts it on the connected object:
        // the angle between the two is how far the joint is bent from rest.
        const glm::vec3 axis =
            glm::length(j.axis) > 1e-6f ? glm::normalize(j.axis) : glm::vec3(1.0f, 0.0f, 0.0f);
        // The helper must not be nearly parallel to the axis, or the cross product would vanish.
        // For axis (0,1,0) the x axis is used, giving second (0,0,1) and third (1,0,0).
        const glm::vec3 helper =
            std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 second = glm::normalize(glm::cross(helper, axis));
        const glm::vec3 third = glm::cross(axis, second);
        const glm::mat3 local(second, third, axis);
        // The fallback is evaluated even when a rest turn is set, so connectedBody must not be
        // null here; syncJoints() has made sure of that.
        const glm::quat restTurn = j.restTurn_.value_or(
            glm::inverse(j.connectedBody->gameObject().rotation()) * go.rotation());
        auto frame = [&](const glm::quat& turn) {
            const glm::mat3 m = glm::mat3_cast(turn) * local;
            btMatrix3x3 basis;
            // glm matrices are indexed by column while setValue takes rows, hence the crosswise
            // order.
            basis.setValue(m[0].x, m[1].x, m[2].x, m[0].y, m[1].y, m[2].y, m[0].z, m[1].z, m[2].z);
            return btTransform(basis, toBt(pivot));
        };
        // The rotation this object would have if the joint were unbent. At rest both frames
        // coincide and the hinge angle is zero.
        const glm::quat atRest = j.connectedBody->gameObject().rotation() * restTurn;
        inA = a.bt->getWorldTransform().inverse() * frame(go.rotation());
        inB = b.bt->getWorldTransform().inverse() * frame(atRest);
    } else {
        glm::vec3 axis = go.rotation() * j.axis;
        axis = glm::length(axis) > 1e-6f ? glm::normalize(axis) : glm::vec3(1.0f, 0.0f, 0.0f);
        // A frame at the pivot whose first axis is the cone's twist axis.
        const glm::vec3 helper =
            std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 second = glm::normalize(glm::cross(helper, axis));
        const glm::vec3 third = glm::cross(axis, second);
        btMatrix3x3 basis;
        basis.setValue(axis.x, second.x, third.x, axis.y, second.y, third.y, axis.z, second.z,
                       third.z);
        const btTransform world(basis, toBt(pivot));
        inA = a.bt->getWorldTransform().inverse() * world;
        inB = b.bt->getWorldTransform().inverse() * world;
    }
    auto radians = [](float degrees) {
        // An infinite or undefined angle becomes 0, so it never reaches the solver.
        return std::isfinite(degrees) ? glm::radians(degrees) : 0.0f;
    };
    if (hinge) {
        auto c = std::make_unique<btHingeConstraint>(*a.bt, *b.bt, inA, inB);
        // The angles are put in order first, because Bullet takes a lower limit above the upper
        // one to mean no limit. A minimum of 45 and a maximum of -10 give -10..45.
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
    // Bullet's flag asks whether to disable collisions between the linked bodies, hence the
    // negation.
    dyn.addConstraint(pj.constraint.get(), !j.enableCollision);
    pj.a = a.bt.get();
    pj.b = b.bt.get();
    // Kept for syncJoints() to compare with on its next call. The bodies are then woken, since
    // sleeping ones would not respond to the new constraint.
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

// Being registered is not enough: the constraint is missing while a body is absent or both are
// kinematic.
bool Joint::holding() const {
    return joint_ && joint_->constraint;
}

} // namespace engine
