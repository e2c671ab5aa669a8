// The step: scene transforms into the simulation, the simulation back into the
// scene.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

// Scale is left out because the shapes and offsets already contain it.
btTransform PhysicsWorld::Impl::objectTransform(const GameObject& go) const {
    return btTransform(toBt(go.rotation()), toBt(go.position()));
}

// A body's trigger follows the simulated body, not the scene object: a body's transform is object
// * frame, so the inverse frame leads back to the object before the offset is added. A mover
// ignores its object's rotation and stays upright, with its offset along the world axes.
btTransform PhysicsWorld::Impl::proxyTransform(const PhysicsProxy& p) const {
    switch (p.role) {
    case Role::BodyTrigger:
        return p.body->bt->getWorldTransform() * p.body->frame.inverse() * p.offset;
    case Role::Mover:
        return btTransform(btQuaternion::getIdentity(),
                           toBt(p.go->position()) + p.offset.getOrigin());
    default:
        return objectTransform(*p.go) * p.offset;
    }
}

// Brings one body in line with its scene object before the step: settings first, then shapes,
// layer and pose, and last the triggers that ride on it. Colliders whose isTrigger changed are
// only noted in `flips`, so that none is removed while the loops here are running.
void PhysicsWorld::Impl::syncBody(PhysicsBody& b, std::vector<Collider*>& flips) {
    // The settings are public fields, so they are compared every step; nearly always
    // they stand as applied, and that is told here without the call.
    if (!b.settingsApplied || !(settingsOf(*b.rb) == b.applied)) {
        applySettings(b, false);
    }
    const std::uint64_t version = b.go->transformVersion();
    const bool moved = version != b.seenVersion;
    if (moved) {
        ++syncedNow;
    }
    b.seenVersion = version;
    // The pose is composed anew only if the version changed; otherwise the stored one is still
    // right.
    const PhysicsPose pose = moved ? detail::composedPose(*b.go) : b.pose;
    bool rebuild = false;
    for (PhysicsProxy* p : b.solids) {
        if (p->collider->isTrigger != p->trigger) {
            flips.push_back(p->collider);
        } else if (!sameParams(*p, pose.s)) {
            p->pose.s = pose.s;
            buildShape(*p);
            rebuild = true;
        }
    }
    // Collected first and handled in a second loop, so unplace() and place() do not run while
    // b.triggers is being walked.
    std::vector<PhysicsProxy*> reshaped;
    for (PhysicsProxy* p : b.triggers) {
        if (p->collider->isTrigger != p->trigger) {
            flips.push_back(p->collider);
        } else if (!sameParams(*p, pose.s)) {
            reshaped.push_back(p);
        }
    }
    for (PhysicsProxy* p : reshaped) {
        unplace(*p);
        p->pose.s = pose.s;
        buildShape(*p);
        place(*p);
    }
    // Done once after all solids are ready, however many of them changed.
    if (rebuild) {
        rebuildBody(b);
    }
    if (b.go->layer() != b.layer) {
        b.layer = b.go->layer();
        for (PhysicsProxy* p : b.solids) {
            p->layer = b.layer;
        }
        for (PhysicsProxy* p : b.triggers) {
            p->layer = b.layer;
        }
        // Bullet takes an object's collision filter when it is added to the world, so a new layer
        // needs the body taken out and put back.
        readdBody(b);
    }
    btRigidBody& r = *b.bt;
    // A requested move wins over a scene change in the same step. It replaces only the origin and
    // keeps the body's present rotation. For a kinematic body the interpolation transform stays at
    // the old pose, because Bullet derives its velocity from the gap: 0.1 units in a 0.02 s step
    // make 5 units per second.
    if (b.movePosition) {
        btTransform target = r.getWorldTransform() * b.frame.inverse();
        target.setOrigin(toBt(*b.movePosition));
        b.movePosition.reset();
        r.setWorldTransform(target * b.frame);
        if (!b.applied.kinematic) {
            r.setInterpolationWorldTransform(target * b.frame);
            r.activate(true);
        }
        b.go->setPosition(toGlm(target.getOrigin()));
        b.go->setRotation(toGlm(target.getRotation()));
        if (b.inWorld) {
            dyn.updateSingleAabb(&r);
        }
        // Record the pose just written, or the next step would take it for a move made in the
        // scene.
        b.pose = detail::composedPose(*b.go);
        b.seenVersion = b.go->transformVersion();
    } else if (!(pose == b.pose)) {
        // The object was moved in the scene, which is a jump: both transforms are set alike, so no
        // velocity is derived from the distance.
        const btTransform t = objectTransform(*b.go) * b.frame;
        r.setWorldTransform(t);
        r.setInterpolationWorldTransform(t);
        if (!b.applied.kinematic) {
            r.activate(true);
        }
        if (b.inWorld) {
            dyn.updateSingleAabb(&r);
        }
        b.pose = pose;
    }
    if (!b.applied.kinematic) {
        maskAngularVelocity(b);
    }
    for (PhysicsProxy* p : b.triggers) {
        if (p->co) {
            p->co->setWorldTransform(proxyTransform(*p));
            dyn.updateSingleAabb(p->co.get());
        }
    }
    // Kept from before the simulation runs. `wasActive` lets writeBack() still store the final
    // pose of a body that falls asleep during the step.
    b.preVelocity = toGlm(r.getLinearVelocity());
    b.wasActive = r.isActive();
}

// Does for a standing collider or mover what syncBody() does for a body. A changed isTrigger ends
// the work early, since sync() registers that collider anew.
void PhysicsWorld::Impl::syncStatic(PhysicsProxy& p, std::vector<Collider*>& flips) {
    if (p.kind != ShapeKind::Mover && p.collider->isTrigger != p.trigger) {
        flips.push_back(p.collider);
        return;
    }
    const std::uint64_t version = p.go->transformVersion();
    const bool moved = version != p.seenVersion;
    if (moved) {
        ++syncedNow;
    }
    p.seenVersion = version;
    const PhysicsPose pose = moved ? detail::composedPose(*p.go) : p.pose;
    if (!sameParams(p, pose.s)) {
        unplace(p);
        // Storing the whole pose here makes the pose test at the end find nothing left to do.
        p.pose = pose;
        buildShape(p);
        wakePartners(&p);
        place(p);
    }
    if (p.go->layer() != p.layer) {
        p.layer = p.go->layer();
        if (p.co && p.inWorld) {
            readdObject(p.co.get());
            wakePartners(&p);
        }
    }
    if (!(pose == p.pose)) {
        p.pose = pose;
        if (p.co) {
            if (p.role == Role::Static) {
                // Wake bodies at the old place, which may have lost their support, and after the
                // move those at the new place, which may now be touched. Bullet does not wake
                // sleeping bodies just because a static object was moved.
                wakeAround(p.co.get());
                wakePartners(&p);
            }
            p.co->setWorldTransform(proxyTransform(p));
            dyn.updateSingleAabb(p.co.get());
            if (p.role == Role::Static) {
                wakeAround(p.co.get());
            }
        }
    }
}

// Bodies are checked on every step. Standing proxies are walked only when a placement or field
// counter changed, or when the last walk left one that does not stand as built.
void PhysicsWorld::Impl::sync() {
    std::vector<Collider*> flips;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        syncBody(*bodies[i], flips);
    }
    const std::uint64_t placements = GameObject::watchedChanges();
    const std::uint64_t writes = colliderFieldWrites();
    if (standingUnsettled || placements != seenPlacementChanges || writes != seenFieldWrites) {
        seenPlacementChanges = placements;
        seenFieldWrites = writes;
        standingUnsettled = false;
        for (std::size_t i = 0; i < proxies.size(); ++i) {
            PhysicsProxy& p = *proxies[i];
            if ((p.role == Role::Static || p.role == Role::Mover) && !standsAsBuilt(p)) {
                syncStatic(p, flips);
                if (!standsAsBuilt(p)) {
                    standingUnsettled = true;
                }
            }
        }
    }
    // Runs after both walks, because removing and adding colliders during them could change the
    // lists.
    for (Collider* c : flips) {
        removeCollider(*c, true);
        addCollider(*c);
    }
}

// Copies simulated poses to the scene for dynamic bodies that were active before or after the
// step. Bodies asleep throughout are skipped.
void PhysicsWorld::Impl::writeBack() {
    std::vector<PhysicsBody*> moved;
    for (auto& u : bodies) {
        PhysicsBody& b = *u;
        if (b.inWorld && !b.applied.kinematic && (b.wasActive || b.bt->isActive())) {
            moved.push_back(&b);
        }
    }
    if (moved.empty()) {
        return;
    }
    auto depth = [](const GameObject* o) {
        int d = 0;
        for (; o->parent(); o = o->parent()) {
            ++d;
        }
        return d;
    };
    // Parents are written before children, since moving a parent carries its children along. A
    // child body written later then gets its own simulated pose back.
    std::stable_sort(moved.begin(), moved.end(), [&](const PhysicsBody* x, const PhysicsBody* y) {
        return depth(x->go) < depth(y->go);
    });
    for (PhysicsBody* b : moved) {
        const btTransform t = b->bt->getWorldTransform() * b->frame.inverse();
        b->go->setPosition(toGlm(t.getOrigin()));
        // With all three set, the scene keeps its own rotation, free of rounding from the trip
        // through Bullet.
        if (!(b->applied.fx && b->applied.fy && b->applied.fz)) {
            b->go->setRotation(toGlm(t.getRotation()));
        }
    }
    // A separate loop, because poses and versions are final only once every body has been written.
    for (PhysicsBody* b : moved) {
        // What the simulation moved is no news to the next step.
        b->pose = detail::composedPose(*b->go);
        b->seenVersion = b->go->transformVersion();
        for (PhysicsProxy* p : b->triggers) {
            if (p->co) {
                p->co->setWorldTransform(proxyTransform(*p));
            }
        }
    }
}

// The order matters: the scene goes in before the simulation runs, and poses are written back
// before events are delivered, so handlers find the scene up to date.
void PhysicsWorld::Impl::step(float dt) {
    sync();
    syncedLast = syncedNow;
    syncedNow = 0;
    syncJoints();
    saveAsideKinematicState(dt);
    // With zero substeps Bullet advances by exactly dt in a single step and does no interpolation
    // of its own, so an even step length is up to the caller.
    dyn.stepSimulation(dt, 0, dt);
    writeBack();
    std::vector<Event> events = collectContacts();
    // The public copies are made first, because deliver() takes over the list.
    stepEvents.clear();
    for (const Event& e : events) {
        stepEvents.push_back(publicEvent(e));
    }
    deliver(std::move(events));
}

// Bullet's world setter passes the new value only to active bodies, so the loop also sets it on
// sleeping ones and wakes them to respond. Bodies with gravity off and kinematic ones are left out
// of the loop.
void PhysicsWorld::Impl::setGravity(const glm::vec3& g) {
    gravity = g;
    dyn.setGravity(toBt(g));
    for (auto& b : bodies) {
        if (b->applied.gravity && !b->applied.kinematic) {
            b->bt->setGravity(toBt(g));
            b->bt->activate(true);
        }
    }
}

} // namespace engine
