// Creating, rebuilding and removing bodies and colliders, and the Rigidbody and
// Collider component calls on them.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

// The mask accepts every Bullet filter group, so this object's own mask rules out no pair.
void PhysicsWorld::Impl::addObject(btCollisionObject* co) {
    dyn.addCollisionObject(co, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Uses the box stored in the broadphase, so the object must be in the world. Without a handle
// nothing is woken.
void PhysicsWorld::Impl::wakeAround(const btCollisionObject* co) {
    if (!co->getBroadphaseHandle()) {
        return;
    }
    const btBroadphaseProxy* h = co->getBroadphaseHandle();
    wakeAround(h->m_aabbMin, h->m_aabbMax);
}

void PhysicsWorld::Impl::wakeAround(const btVector3& min, const btVector3& max) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // The user index tells what the user pointer is: kBodyTag means a PhysicsBody,
            // kProxyTag a PhysicsProxy. It must be tested before the cast.
            if (o->getUserIndex() == kBodyTag &&
                !static_cast<PhysicsBody*>(o->getUserPointer())->applied.kinematic) {
                o->activate(true);
            }
            return true;
        }
    } waker;
    broadphase.aabbTest(min, max, waker);
}

// Goes by the recorded contacts instead of boxes, and wakes the bodies on both sides, including
// the one `p` belongs to. Colliders without a body are passed over.
void PhysicsWorld::Impl::wakePartners(const PhysicsProxy* p) {
    for (auto& [key, c] : contacts) {
        if (c.a == p || c.b == p) {
            for (const PhysicsProxy* q : {c.a, c.b}) {
                if (q->body && q->body->bt) {
                    q->body->bt->activate(true);
                }
            }
        }
    }
}

// Leaving and re-entering drops the cached pairs, so they are formed and filtered afresh. Waking
// comes last because it needs the new broadphase handle.
void PhysicsWorld::Impl::readdObject(btCollisionObject* co) {
    dyn.removeCollisionObject(co);
    addObject(co);
    wakeAround(co);
}

// A body is either in Bullet's world or kept aside, never both. Call leaveWorld first for one that
// is already in either state.
void PhysicsWorld::Impl::enterWorld(PhysicsBody& b) {
    if (keepsAside(b)) {
        // As Bullet marks a kinematic body in its world: in no simulation island, so
        // a joint on it goes with the island of the body at its other end.
        b.bt->setIslandTag(-1);
        b.aside = true;
        return;
    }
    b.aside = false;
    dyn.addRigidBody(b.bt.get());
    b.inWorld = true;
}

void PhysicsWorld::Impl::leaveWorld(PhysicsBody& b) {
    if (b.inWorld) {
        dyn.removeRigidBody(b.bt.get());
    }
    b.inWorld = false;
    b.aside = false;
}

// Bullet derives a kinematic body's velocity from its pose change over `dt`, but does so only for
// bodies in its world. This does the same for those kept aside.
void PhysicsWorld::Impl::saveAsideKinematicState(float dt) {
    if (btFuzzyZero(dt)) {
        return;
    }
    for (auto& u : bodies) {
        btRigidBody& r = *u->bt;
        if (u->aside && r.getActivationState() != ISLAND_SLEEPING && r.isKinematicObject()) {
            r.saveKinematicState(dt);
        }
    }
}

// Bullet picks a body's filter group from its static and kinematic flags when it is added, so a
// change of these needs a new entry. Body triggers are separate collision objects and must be
// re-added on their own.
void PhysicsWorld::Impl::readdBody(PhysicsBody& b) {
    if (b.inWorld || b.aside) {
        leaveWorld(b);
        enterWorld(b);
        b.bt->activate(true);
    }
    for (PhysicsProxy* t : b.triggers) {
        if (t->co && t->inWorld) {
            readdObject(t->co.get());
        }
    }
}

// Gives a collider its role. A body's solid colliders become part of that body's shape, while the
// others get a collision object of their own. The collider must not be placed already, or it would
// be listed twice on its body.
void PhysicsWorld::Impl::place(PhysicsProxy& p) {
    PhysicsBody* body = bodyFor(p);
    if (p.kind == ShapeKind::Mover) {
        p.role = Role::Mover;
    } else if (body) {
        p.role = p.trigger ? Role::BodyTrigger : Role::BodySolid;
    } else {
        p.role = Role::Static;
    }
    p.body = p.role == Role::BodySolid || p.role == Role::BodyTrigger ? body : nullptr;
    // These roles follow the game object rather than a body, so its placement is watched. The flag
    // keeps watch and unwatch calls paired.
    if (p.role == Role::Static || p.role == Role::Mover) {
        if (!p.watching) {
            p.go->watchPlacement();
            p.watching = true;
        }
        standingUnsettled = true;
    }
    if (!p.built || p.params.hull != wantHull(p)) {
        buildShape(p);
    }
    if (p.role == Role::BodySolid) {
        body->solids.push_back(&p);
        // addBody sets `adopting` and rebuilds once at the end, so five solid colliders cost one
        // rebuild instead of five.
        if (!body->adopting) {
            rebuildBody(*body);
        }
        return;
    }
    // Listed before the shape check, so a trigger without a shape still belongs to the body, but
    // has a null `co`.
    if (p.role == Role::BodyTrigger) {
        body->triggers.push_back(&p);
    }
    if (!p.shape) {
        return;
    }
    p.co = std::make_unique<btCollisionObject>();
    p.co->setCollisionShape(p.shape.get());
    p.co->setUserIndex(kProxyTag);
    p.co->setUserPointer(&p);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (p.role == Role::Static) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    } else {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    if (p.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    p.co->setCollisionFlags(flags);
    // Bullet skips a pair when both objects are inactive. Sleeping statics therefore cost nothing
    // beside sleeping bodies, while movers and body triggers stay awake and keep being tested.
    p.co->forceActivationState(p.role == Role::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    p.co->setWorldTransform(proxyTransform(p));
    addObject(p.co.get());
    p.inWorld = true;
    wakeAround(p.co.get());
}

// Undoes place() but keeps the built shape for the next placement. Neighbours are woken before the
// removal, because that takes away the broadphase handle wakeAround reads.
void PhysicsWorld::Impl::unplace(PhysicsProxy& p) {
    if (p.co) {
        if (p.inWorld) {
            wakeAround(p.co.get());
            dyn.removeCollisionObject(p.co.get());
        }
        p.co.reset();
    }
    p.inWorld = false;
    if (p.body) {
        PhysicsBody& b = *p.body;
        if (p.role == Role::BodySolid) {
            std::erase(b.solids, &p);
            // While removeBody takes a body apart, a rebuild would put it back into the world.
            if (!b.dying) {
                rebuildBody(b);
            }
        } else {
            std::erase(b.triggers, &p);
        }
    }
    p.body = nullptr;
    p.role = Role::Static;
    if (p.watching) {
        p.go->unwatchPlacement();
        p.watching = false;
    }
}

// Builds the body's shape from its solid colliders and enters it again. The body leaves the world
// first, since cached pairs and the broadphase box still refer to the old shape.
void PhysicsWorld::Impl::rebuildBody(PhysicsBody& b) {
    leaveWorld(b);
    b.children.clear();
    // Colliders without a shape are left out. Compound children are added in this same order, so a
    // child's index in the compound is its index in `children`.
    for (PhysicsProxy* p : b.solids) {
        if (p->shape) {
            b.children.push_back(p);
        }
    }
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = &b.empty;
    b.frame.setIdentity();
    // A single collider's shape is used directly, with its offset moved into `frame`. With an
    // offset of (0, 2, 0) on an unrotated object at (0, 5, 0), the body sits at (0, 7, 0).
    // Otherwise `frame` stays identity.
    if (b.children.size() == 1) {
        shape = b.children.front()->shape.get();
        b.frame = b.children.front()->offset;
    } else if (b.children.size() > 1) {
        compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
        for (PhysicsProxy* p : b.children) {
            compound->addChildShape(p->offset, p->shape.get());
        }
        shape = compound.get();
    }
    // The body must switch shapes before the next line destroys the old compound it may still
    // point to.
    b.bt->setCollisionShape(shape);
    b.compound = std::move(compound);
    const btTransform t = objectTransform(*b.go) * b.frame;
    b.bt->setWorldTransform(t);
    b.bt->setInterpolationWorldTransform(t);
    // Forced because inertia and the sweep sizes depend on the shape, even when no setting
    // changed. The compound must be stored by now, as applySettings looks at it.
    applySettings(b, true);
    enterWorld(b);
    b.bt->activate(true);
}

// Carries the component's settings over to the Bullet body. Without `force` it returns early when
// nothing differs from the last applied set.
void PhysicsWorld::Impl::applySettings(PhysicsBody& b, bool force) {
    const BodySettings s = settingsOf(*b.rb);
    if (!force && b.settingsApplied && s == b.applied) {
        return;
    }
    // Must be worked out before `applied` is overwritten.
    const bool kinematicChanged = b.settingsApplied && s.kinematic != b.applied.kinematic;
    b.applied = s;
    b.settingsApplied = true;
    btRigidBody& r = *b.bt;
    int flags = r.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (s.kinematic) {
        r.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Zero mass makes Bullet set its static flag, which is why the mask above clears that flag
        // along with the kinematic one.
        r.setMassProps(0.0f, btVector3(0, 0, 0));
        r.updateInertiaTensor();
        r.forceActivationState(DISABLE_DEACTIVATION);
        r.setCcdMotionThreshold(0.0f);
    } else {
        r.setCollisionFlags(flags);
        // A mass that is not finite becomes 1, and zero or negative becomes 1e-6. Zero must not
        // get through, since Bullet would treat the body as static.
        const float mass = std::max(std::isfinite(s.mass) ? s.mass : 1.0f, 1.0e-6f);
        btVector3 inertia(0, 0, 0);
        btCollisionShape* shape = r.getCollisionShape();
        // Other shapes, such as the empty one or a triangle mesh, keep zero inertia, which Bullet
        // takes as no rotation from torque.
        if (b.compound || (shape != &b.empty && shape->isConvex())) {
            shape->calculateLocalInertia(mass, inertia);
        }
        r.setMassProps(mass, inertia);
        r.updateInertiaTensor();
        // Bullet hands world gravity to a body when it is added unless this flag is set, so a zero
        // gravity alone would be lost at the next re-entry.
        if (s.gravity) {
            r.setFlags(r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(toBt(gravity));
        } else {
            r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(btVector3(0, 0, 0));
        }
        // Bullet scales velocity by (1 - damping)^dt, so this gives a decay of exp(-d * dt). A
        // drag of 1 becomes about 0.632 and leaves about 61% of the speed after half a second.
        auto damping = [](float d) {
            return std::isfinite(d) && d > 0.0f ? 1.0f - std::exp(-d) : 0.0f;
        };
        r.setDamping(damping(s.drag), damping(s.angularDrag));
        r.setAngularFactor(btVector3(s.fx ? 0.0f : 1.0f, s.fy ? 0.0f : 1.0f, s.fz ? 0.0f : 1.0f));
        // The angular factor only limits new torque, so spin already present on a frozen axis has
        // to be removed separately.
        maskAngularVelocity(b);
        // Written as a negation so that NaN, like zero and negative values, means the body never
        // sleeps.
        if (!(s.sleep > 0.0f)) {
            r.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            // Only the forcing call can leave DISABLE_DEACTIVATION, which a kinematic phase or a
            // zero threshold may have set.
            if (r.getActivationState() == DISABLE_DEACTIVATION) {
                r.forceActivationState(ACTIVE_TAG);
            }
            // The setting is kinetic energy per unit mass, v * v / 2. A value of 0.005 gives a
            // limit of 0.1, used for both linear and angular speed.
            const float v = std::sqrt(2.0f * s.sleep);
            r.setSleepingThresholds(v, v);
        }
        // Bullet sweeps convex body shapes only, so this takes effect for a body
        // with one collider.
        if (s.continuous && shape != &b.empty) {
            // Sizes come from the thinnest side. A box 0.4 thick has a half extent of 0.2, so
            // sweeping starts at 0.1 of motion per step with a sphere of radius 0.1. The floor of
            // 0.01 keeps the threshold from reaching zero, which would turn sweeping off.
            btVector3 mn, mx;
            shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 half = (mx - mn) * 0.5f;
            const float smallest = std::max(std::min({half.x(), half.y(), half.z()}), 0.01f);
            r.setCcdMotionThreshold(smallest * 0.5f);
            r.setCcdSweptSphereRadius(smallest * 0.5f);
        } else {
            r.setCcdMotionThreshold(0.0f);
            r.setCcdSweptSphereRadius(0.0f);
        }
    }
    // Skipped when called from rebuildBody, which has taken the body out and enters it again
    // itself.
    if (kinematicChanged && (b.inWorld || b.aside)) {
        if (!s.kinematic) {
            r.setInterpolationWorldTransform(r.getWorldTransform());
        }
        readdBody(b);
    }
}

void PhysicsWorld::Impl::maskAngularVelocity(PhysicsBody& b) {
    const BodySettings& s = b.applied;
    if (s.fx || s.fy || s.fz) {
        btVector3 w = b.bt->getAngularVelocity();
        b.bt->setAngularVelocity(
            btVector3(s.fx ? 0.0f : w.x(), s.fy ? 0.0f : w.y(), s.fz ? 0.0f : w.z()));
    }
}

void PhysicsWorld::Impl::addBody(Rigidbody& rb) {
    if (rb.body_) {
        return;
    }
    // The body lives on the heap, so the pointers to it in Bullet, the component and the proxies
    // stay valid when `bodies` grows.
    auto owned = std::make_unique<PhysicsBody>();
    PhysicsBody& b = *owned;
    b.rb = &rb;
    b.go = &rb.gameObject();
    b.layer = b.go->layer();
    b.pose = detail::composedPose(*b.go);
    // Mass 1 and the empty shape are only starting values. rebuildBody below sets the real shape
    // and settings.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &b.empty);
    b.bt = std::make_unique<btRigidBody>(info);
    b.bt->setUserIndex(kBodyTag);
    b.bt->setUserPointer(&b);
    const btTransform t = objectTransform(*b.go);
    b.bt->setWorldTransform(t);
    b.bt->setInterpolationWorldTransform(t);
    b.bt->setLinearVelocity(toBt(rb.velocity_));
    b.bt->setAngularVelocity(toBt(rb.angularVelocity_));
    rb.body_ = &b;
    rb.physics_ = &owner;
    bodies.push_back(std::move(owned));
    b.adopting = true;
    // Colliders already registered here move from their earlier role to this body. The rest are
    // placed when they register through addCollider.
    for (Collider* c : b.go->getComponents<Collider>()) {
        if (c->proxy_ && c->physics_ == &owner) {
            unplace(*c->proxy_);
            place(*c->proxy_);
        }
    }
    b.adopting = false;
    rebuildBody(b);
    // The triggers were placed before the rebuild settled the body's frame and transform, so their
    // poses are taken again.
    for (PhysicsProxy* t2 : b.triggers) {
        if (t2->co) {
            t2->co->setWorldTransform(proxyTransform(*t2));
        }
    }
}

void PhysicsWorld::Impl::removeBody(Rigidbody& rb) {
    PhysicsBody* b = rb.body_;
    if (!b) {
        return;
    }
    // Saved so that the component still reports its velocities without a body, and a later addBody
    // starts from them.
    rb.velocity_ = toGlm(b->bt->getLinearVelocity());
    rb.angularVelocity_ = toGlm(b->bt->getAngularVelocity());
    dropJointsOn(b->bt.get());
    rb.body_ = nullptr;
    rb.physics_ = nullptr;
    b->dying = true;
    // A copy, because unplace erases from the body's own lists during the loop.
    std::vector<PhysicsProxy*> members = b->solids;
    members.insert(members.end(), b->triggers.begin(), b->triggers.end());
    for (PhysicsProxy* p : members) {
        unplace(*p);
    }
    if (b->inWorld) {
        b->bt->activate(true);
        wakeAround(b->bt.get());
        dyn.removeRigidBody(b->bt.get());
    } else if (b->aside) {
        // The box it would have had in the broadphase.
        b->bt->activate(true);
        btVector3 min, max;
        // The shape is still whole, since a dying body is not rebuilt when its colliders leave.
        // The padding matches what Bullet adds to its broadphase boxes.
        b->bt->getCollisionShape()->getAabb(b->bt->getWorldTransform(), min, max);
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                  gContactBreakingThreshold);
        wakeAround(min - threshold, max + threshold);
    }
    // Destroys the body, so `b` must not be used below. The colliders are then placed again
    // without it.
    std::erase_if(bodies, [&](const auto& u) { return u.get() == b; });
    for (PhysicsProxy* p : members) {
        place(*p);
    }
}

void PhysicsWorld::Impl::addCollider(Collider& c) {
    if (c.proxy_ || !isKnownCollider(c)) {
        return;
    }
    auto owned = std::make_unique<PhysicsProxy>();
    PhysicsProxy& p = *owned;
    // `id` comes from a counter and stays with the proxy, while `index` is its current slot in
    // `proxies` and changes when removeCollider moves it.
    p.id = nextId++;
    p.index = proxies.size();
    p.collider = &c;
    p.go = &c.gameObject();
    p.kind = kindOf(c);
    p.trigger = p.kind != ShapeKind::Mover && c.isTrigger;
    p.layer = p.go->layer();
    p.pose = detail::composedPose(*p.go);
    c.proxy_ = &p;
    c.physics_ = &owner;
    proxies.push_back(std::move(owned));
    place(p);
}

// The exit events are collected first but dispatched last, so whatever they call finds the
// collider already unlinked.
void PhysicsWorld::Impl::removeCollider(Collider& c, bool notify) {
    PhysicsProxy* p = c.proxy_;
    if (!p) {
        return;
    }
    std::vector<Event> exits = dropContacts(*p, notify);
    unplace(*p);
    const std::size_t i = p->index;
    // Fills the gap with the last proxy instead of shifting the rest. Removing slot 1 of 5 moves
    // the proxy from slot 4 to slot 1 and updates its index. The pop then destroys `p`.
    if (i + 1 != proxies.size()) {
        std::swap(proxies[i], proxies.back());
        proxies[i]->index = i;
    }
    proxies.pop_back();
    c.proxy_ = nullptr;
    c.physics_ = nullptr;
    for (Event& e : exits) {
        dispatch(e);
    }
}

// ---------------------------------------------------------------------------
// Rigidbody

void Rigidbody::becameLive() {
    if (PhysicsWorld* pw = PhysicsWorld::of(world())) {
        pw->impl_->addBody(*this);
    }
}

void Rigidbody::stoppedLive() {
    if (physics_ && body_) {
        physics_->impl_->removeBody(*this);
    }
}

glm::vec3 Rigidbody::velocity() const {
    return body_ ? toGlm(body_->bt->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(const glm::vec3& v) {
    velocity_ = v;
    if (body_) {
        // A sleeping body wakes only if the velocity really changes, so setting the same value
        // every frame lets it rest.
        if (!body_->bt->isActive() && toGlm(body_->bt->getLinearVelocity()) != v) {
            body_->bt->activate(true);
        }
        body_->bt->setLinearVelocity(toBt(v));
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    return body_ ? toGlm(body_->bt->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    // Frozen axes are dropped from the stored value too, so it matches what the body gets.
    const glm::vec3 masked(freezeRotationX ? 0.0f : w.x, freezeRotationY ? 0.0f : w.y,
                           freezeRotationZ ? 0.0f : w.z);
    angularVelocity_ = masked;
    if (body_) {
        body_->bt->setAngularVelocity(toBt(masked));
        if (masked != glm::vec3(0.0f)) {
            body_->bt->activate(true);
        }
    }
}

void Rigidbody::setKinematic(bool on) {
    // The field is set first because applySettings reads the component again. The setters below
    // rely on the same order.
    isKinematic = on;
    if (body_) {
        physics_->impl_->applySettings(*body_, false);
    }
}

void Rigidbody::setContinuous(bool on) {
    continuous = on;
    if (body_) {
        physics_->impl_->applySettings(*body_, false);
    }
}

void Rigidbody::setSleepThreshold(float threshold) {
    sleepThreshold = threshold;
    if (body_) {
        physics_->impl_->applySettings(*body_, false);
    }
}

void Rigidbody::setUseGravity(bool on) {
    useGravity = on;
    if (body_) {
        physics_->impl_->applySettings(*body_, false);
    }
}

// With a body this only records a target and the pose does not change yet. Without one the object
// moves at once.
void Rigidbody::movePosition(const glm::vec3& position) {
    if (body_) {
        body_->movePosition = position;
    } else {
        gameObject().setPosition(position);
    }
}

void Rigidbody::wakeUp() {
    if (body_) {
        body_->bt->activate(true);
    }
}

void Rigidbody::sleep() {
    // Refused for bodies set never to deactivate: kinematic ones and those without a positive
    // sleep threshold.
    if (body_ && !body_->applied.kinematic && body_->applied.sleep > 0.0f) {
        body_->bt->setLinearVelocity(btVector3(0, 0, 0));
        body_->bt->setAngularVelocity(btVector3(0, 0, 0));
        body_->bt->setActivationState(ISLAND_SLEEPING);
    }
}

bool Rigidbody::isSleeping() const {
    return body_ && body_->bt->getActivationState() == ISLAND_SLEEPING;
}

// ---------------------------------------------------------------------------
// Collider

void Collider::becameLive() {
    if (PhysicsWorld* pw = PhysicsWorld::of(world())) {
        pw->impl_->addCollider(*this);
    }
}

void Collider::stoppedLive() {
    if (physics_ && proxy_) {
        // An object that is going away takes its contacts with it silently.
        physics_->impl_->removeCollider(*this, !gameObject().pendingRemoval());
    }
}

// Null for static colliders and for movers, even when a mover's object has a Rigidbody.
Rigidbody* Collider::attachedRigidbody() const {
    return proxy_ && proxy_->body ? proxy_->body->rb : nullptr;
}

bool Collider::bounds(glm::vec3& min, glm::vec3& max) const {
    if (!proxy_ || !proxy_->shape) {
        return false;
    }
    btTransform t;
    if (proxy_->role == Role::BodySolid) {
        // The body's transform is object * frame, so undoing `frame` gives the object's pose, and
        // the offset then gives the collider's. For a single collider the two cancel out.
        t = proxy_->body->bt->getWorldTransform() * proxy_->body->frame.inverse() * proxy_->offset;
    } else if (proxy_->co) {
        t = proxy_->co->getWorldTransform();
    } else {
        return false;
    }
    btVector3 mn, mx;
    proxy_->shape->getAabb(t, mn, mx);
    min = toGlm(mn);
    max = toGlm(mx);
    return true;
}

} // namespace engine
