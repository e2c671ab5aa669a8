// The physics world on Bullet: bodies, colliders, contact tracking, queries and
// baked mesh collision. Nothing of Bullet leaves this module.
//
// Bullet objects:
//   - a live Rigidbody is one btRigidBody whose shape is a compound of the solid
//     colliders on its object (an empty shape when it has none);
//   - a trigger collider on a Rigidbody's object is its own no-response object that
//     follows the body;
//   - a static collider and a CharacterMover are each a btCollisionObject.
// Which objects may pair is decided by one broadphase filter (layers, triggers,
// static against static), so ray casts and sweeps apply their own filters.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

ObjectInfo PhysicsWorld::Impl::infoOf(const btCollisionObject* o) const {
    ObjectInfo i;
    if (o->getUserIndex() == kBodyTag) {
        const auto* b = static_cast<const PhysicsBody*>(o->getUserPointer());
        i.layer = b->layer;
        i.hasBody = true;
        i.dynamic = !b->applied.kinematic;
        i.owner = b;
        i.go = b->go;
        return i;
    }
    const auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
    i.layer = p->layer;
    i.trigger = p->trigger;
    i.hasBody = p->role == Role::BodyTrigger || p->role == Role::Mover;
    i.owner = p->role == Role::BodyTrigger ? static_cast<const void*>(p->body) : p;
    i.go = p->go;
    return i;
}

bool PhysicsWorld::Impl::layersCollide(int a, int b) const {
    return (collide[static_cast<std::size_t>(a)] >> b & 1u) != 0;
}

bool PhysicsWorld::Impl::pairAllowed(const btCollisionObject* oa,
                                     const btCollisionObject* ob) const {
    const ObjectInfo a = infoOf(oa);
    const ObjectInfo b = infoOf(ob);
    if (a.owner == b.owner || !layersCollide(a.layer, b.layer)) {
        return false;
    }
    if (a.trigger || b.trigger) {
        return a.hasBody || b.hasBody;
    }
    return a.dynamic || b.dynamic;
}

bool PhysicsWorld::Impl::queryAccepts(const btCollisionObject* o, const QueryFilter& query) const {
    const ObjectInfo i = infoOf(o);
    if ((query.layerMask >> i.layer & 1u) == 0 || (i.trigger && !query.hitTriggers)) {
        return false;
    }
    return !query.ignoreObject || i.go != query.ignoreObject;
}

PhysicsProxy* PhysicsWorld::Impl::resolve(const btCollisionObject* o, int index) const {
    if (o->getUserIndex() == kBodyTag) {
        const auto* b = static_cast<const PhysicsBody*>(o->getUserPointer());
        if (b->children.empty()) {
            return nullptr;
        }
        const auto n = static_cast<int>(b->children.size());
        return b->children[static_cast<std::size_t>(index >= 0 && index < n ? index : 0)];
    }
    return static_cast<PhysicsProxy*>(o->getUserPointer());
}

PhysicsBody* PhysicsWorld::Impl::bodyFor(const PhysicsProxy& p) const {
    if (p.kind == ShapeKind::Mover) {
        return nullptr;
    }
    Rigidbody* rb = p.go->getComponent<Rigidbody>();
    return rb && rb->physics_ == &owner ? rb->body_ : nullptr;
}

bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                         btBroadphaseProxy* b) const {
    return impl->pairAllowed(static_cast<const btCollisionObject*>(a->m_clientObject),
                             static_cast<const btCollisionObject*>(b->m_clientObject));
}

namespace {

std::vector<PhysicsWorld*>& physicsWorlds() {
    static std::vector<PhysicsWorld*> list;
    return list;
}

// Bullet's pools of contact manifolds and pair algorithms are made whole up front
// (4096 of each by default, 4.4 MB). A maze holds a few dozen touching pairs at
// most, so far smaller pools do; past them Bullet takes the rest from the heap.
btDefaultCollisionConstructionInfo collisionPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

} // namespace

PhysicsWorld::Impl::Impl(PhysicsWorld& o)
    : owner(o), config(collisionPools()), dispatcher(&config),
      dyn(&dispatcher, &broadphase, &solver, &config) {
    filter.impl = this;
    dyn.getPairCache()->setOverlapFilterCallback(&filter);
    dyn.setGravity(toBt(gravity));
    dyn.setForceUpdateAllAabbs(false);
    collide.fill(0xFFFFFFFFu);
    gContactAddedCallback = &combineMaterials;
}

PhysicsWorld::Impl::~Impl() {
    for (auto& pj : joints) {
        dropConstraint(*pj);
        pj->joint->joint_ = nullptr;
        pj->joint->physics_ = nullptr;
    }
    joints.clear();
    for (auto& b : bodies) {
        if (b->inWorld) {
            dyn.removeRigidBody(b->bt.get());
        }
        b->rb->velocity_ = toGlm(b->bt->getLinearVelocity());
        b->rb->angularVelocity_ = toGlm(b->bt->getAngularVelocity());
        b->rb->body_ = nullptr;
        b->rb->physics_ = nullptr;
    }
    for (auto& p : proxies) {
        if (p->co && p->inWorld) {
            dyn.removeCollisionObject(p->co.get());
        }
        p->collider->proxy_ = nullptr;
        p->collider->physics_ = nullptr;
    }
    contacts.clear();
    bodies.clear();
    proxies.clear();
}

// ---------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(*this)) {
    physicsWorlds().push_back(this);
    world_.addService(this);
    // Take in what is already live: bodies first, so colliders join them directly.
    std::vector<GameObject*> stack = world_.roots();
    std::vector<GameObject*> all;
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        all.push_back(o);
        stack.insert(stack.end(), o->children().begin(), o->children().end());
    }
    for (GameObject* o : all) {
        for (Rigidbody* rb : o->getComponents<Rigidbody>()) {
            if (rb->isActiveAndEnabled()) {
                impl_->addBody(*rb);
            }
        }
    }
    for (GameObject* o : all) {
        for (Collider* c : o->getComponents<Collider>()) {
            if (c->isActiveAndEnabled()) {
                impl_->addCollider(*c);
            }
        }
        for (Joint* j : o->getComponents<Joint>()) {
            if (j->isActiveAndEnabled()) {
                impl_->addJoint(*j);
            }
        }
    }
}

PhysicsWorld::~PhysicsWorld() {
    world_.removeService(this);
    std::erase(physicsWorlds(), this);
    impl_.reset();
}

PhysicsWorld* PhysicsWorld::of(const World& world) {
    for (PhysicsWorld* p : physicsWorlds()) {
        if (&p->world_ == &world) {
            return p;
        }
    }
    return nullptr;
}

PhysicsWorld* physics() {
    World* w = World::current();
    return w ? PhysicsWorld::of(*w) : nullptr;
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}
void PhysicsWorld::setGravity(const glm::vec3& g) {
    impl_->setGravity(g);
}

void PhysicsWorld::physicsStep(World&, float step) {
    if (step > 0.0f) {
        impl_->step(step);
    }
}

std::span<const ContactEvent> PhysicsWorld::contactEvents() const {
    return impl_->stepEvents;
}

void PhysicsWorld::syncTransforms() {
    impl_->sync();
}

void PhysicsWorld::componentRemoved(Component& component) {
    if (auto* j = dynamic_cast<Joint*>(&component); j && j->joint_ && j->physics_ == this) {
        impl_->removeJoint(*j);
    } else if (auto* c = dynamic_cast<Collider*>(&component);
               c && c->proxy_ && c->physics_ == this) {
        impl_->removeCollider(*c, false);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(&component);
               rb && rb->body_ && rb->physics_ == this) {
        impl_->removeBody(*rb);
    }
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || b < 0 || a >= layers::Count || b >= layers::Count) {
        log::warning("ignoreLayerCollision: layers must be 0 to 31, got " + std::to_string(a) +
                     " and " + std::to_string(b));
        return;
    }
    if (layerCollisionIgnored(a, b) == ignore) {
        return;
    }
    Impl& m = *impl_;
    const auto ua = static_cast<std::size_t>(a);
    const auto ub = static_cast<std::size_t>(b);
    if (ignore) {
        m.collide[ua] &= ~(1u << b);
        m.collide[ub] &= ~(1u << a);
    } else {
        m.collide[ua] |= 1u << b;
        m.collide[ub] |= 1u << a;
    }
    // Existing pairs keep their state until their objects are filtered again:
    // refresh every object of the less populated of the two layers.
    auto count = [&](int layer) {
        int n = 0;
        for (auto& body : m.bodies) {
            n += body->layer == layer;
        }
        for (auto& p : m.proxies) {
            n += p->layer == layer && p->co != nullptr;
        }
        return n;
    };
    const int layer = count(a) <= count(b) ? a : b;
    for (auto& body : m.bodies) {
        if (body->layer == layer) {
            m.readdBody(*body);
        }
    }
    for (auto& p : m.proxies) {
        if (p->layer == layer && p->co && p->inWorld && p->role != Role::BodyTrigger) {
            m.readdObject(p->co.get());
            m.wakePartners(p.get());
        }
    }
}

bool PhysicsWorld::layerCollisionIgnored(int a, int b) const {
    if (a < 0 || b < 0 || a >= layers::Count || b >= layers::Count) {
        return false;
    }
    return !impl_->layersCollide(a, b);
}

std::uint32_t PhysicsWorld::collisionMask(int layer) const {
    if (layer < 0 || layer >= layers::Count) {
        return 0;
    }
    return impl_->collide[static_cast<std::size_t>(layer)];
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.bodies = static_cast<int>(impl_->bodies.size());
    s.colliders = static_cast<int>(impl_->proxies.size());
    s.touchingPairs = static_cast<int>(impl_->contacts.size());
    s.broadphasePairs = impl_->dyn.getPairCache()->getNumOverlappingPairs();
    s.syncedLastStep = impl_->syncedLast;
    for (const auto& b : impl_->bodies) {
        s.bodiesAside += b->aside;
    }
    return s;
}

} // namespace engine
