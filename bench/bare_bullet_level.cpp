/*
 * Builds a Bullet dynamics world from a recorded level and replays the recorded poses through it,
 * one simulation step per call. Construction turns a node with shapes into at most one rigid body,
 * plus separate collision objects for its triggers, movers and static colliders, and notes in
 * `placed` how each sits relative to the node. A step moves those objects to the next poses,
 * simulates, lets triggers follow their bodies and counts contacts. The level data is held by
 * reference throughout, and its path must not be empty.
 */
#include "bare_bullet_level.hpp"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

namespace {

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
// glm's constructor takes w first and Bullet's takes it last, so the components are passed by
// name.
btQuaternion bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}

// What the pair filter needs to know of an object.
struct Info {
    int layer = 0;
    bool trigger = false;
    bool hasBody = false; // rigid body (either kind) or mover
    bool dynamic = false;
    // Index of the owning node; objects that share it are never paired with each other.
    int node = -1;
};

} // namespace

struct BareBulletLevel::Impl {
    // The same rules as any game's: layers that collide, triggers only against
    // bodies, solids only when one side moves by itself.
    struct Filter : btOverlapFilterCallback {
        const LevelWorld* w = nullptr;
        // Reads both Infos without a null check, so an object needs its user pointer before it
        // enters the world. The layer test shifts the first object's mask by the second's layer:
        // mask 0b101 with layer 2 gives 1 and passes, with layer 1 it gives 0 and the pair is
        // dropped. Just one of the two masks is read, so the table has to be symmetric for the
        // answer not to depend on the order of the pair.
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
            const auto* ia = static_cast<const Info*>(
                static_cast<btCollisionObject*>(a->m_clientObject)->getUserPointer());
            const auto* ib = static_cast<const Info*>(
                static_cast<btCollisionObject*>(b->m_clientObject)->getUserPointer());
            if (ia->node == ib->node ||
                (w->collisionMasks[static_cast<std::size_t>(ia->layer)] >> ib->layer & 1u) == 0) {
                return false;
            }
            if (ia->trigger || ib->trigger) {
                return ia->hasBody || ib->hasBody;
            }
            return ia->dynamic || ib->dynamic;
        }
    };

    // What stands for one node: its body (if any) and its other objects (static
    // colliders, triggers, a mover), each with its frame in the node's frame.
    struct Placed {
        btCollisionObject* body = nullptr;
        btTransform frame = btTransform::getIdentity();
        btRigidBody* dynamic = nullptr;
        std::vector<std::pair<btCollisionObject*, btTransform>> others;
        glm::vec3 last{0.0f}; // where the path had the node last
    };

    // A reference, not a copy: the level must outlive this object.
    const LevelWorld& w;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the four parts it points to, so they are constructed before it and destroyed
    // after it.
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    Filter filter;
    // Bullet does not own shapes, objects or user pointers; these lists do. Shapes come before
    // objects so that they are destroyed after the objects using them.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<Info>> infos;
    std::vector<Placed> placed; // per node
    // Points into `placed`, which is sized once before any node is built and must not grow
    // afterwards.
    std::vector<Placed*> dynamics;
    std::size_t next = 0;
    std::size_t contacts = 0;

    explicit Impl(const LevelWorld& world) : w(world) {
        filter.w = &w;
        // Installed before the first object is added, so that every pair is put to the filter.
        dyn.getPairCache()->setOverlapFilterCallback(&filter);
        dyn.setGravity({0.0f, -9.81f, 0.0f});
        // Limits the box refresh in each step to active objects, which is what makes the sleeping
        // static colliders cheap.
        dyn.setForceUpdateAllAabbs(false);
        placed.resize(w.nodes.size());
        for (std::size_t i = 0; i < w.nodes.size(); ++i) {
            build(static_cast<int>(i));
        }
    }

    // The objects are destroyed before `dyn`, so they must leave the world here or it would keep
    // dangling pointers. Rigid bodies go through their own removal call, which also takes them off
    // the world's list of bodies.
    ~Impl() {
        for (auto& o : objects) {
            if (auto* rb = btRigidBody::upcast(o.get())) {
                dyn.removeRigidBody(rb);
            } else {
                dyn.removeCollisionObject(o.get());
            }
        }
    }

    // The shape of `s` at the node's scale, and its frame in the node's frame.
    std::unique_ptr<btCollisionShape> shapeOf(const ShapeDesc& s, const glm::vec3& scale,
                                              btTransform& frame) {
        const glm::vec3 a = glm::abs(scale);
        // The centre takes the signed scale, so a mirrored node mirrors the offset, while the
        // sizes below use absolute values.
        frame = btTransform(btQuaternion::getIdentity(), bt(s.center * scale));
        switch (s.kind) {
        case ShapeDesc::Kind::Box:
            // Bullet wants half extents: size (2, 1, 4) at scale (-1, 1, 0.5) gives (1, 0.5, 1).
            return std::make_unique<btBoxShape>(bt(glm::abs(s.size * scale) * 0.5f));
        case ShapeDesc::Kind::Sphere:
            return std::make_unique<btSphereShape>(s.radius * std::max({a.x, a.y, a.z}));
        case ShapeDesc::Kind::Capsule: {
            const int axis = std::clamp(s.direction, 0, 2);
            const float along = a[axis];
            const float across = std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
            const float r = s.radius * across;
            // Bullet's capsule height leaves out the round ends: height 1.8 with radius 0.35 at
            // scale 1 gives 1.1. A capsule shorter than its two ends is clamped to 0 and becomes a
            // sphere.
            const float h = std::max(0.0f, s.height * along - 2.0f * r);
            if (axis == 0) {
                return std::make_unique<btCapsuleShapeX>(r, h);
            }
            if (axis == 2) {
                return std::make_unique<btCapsuleShapeZ>(r, h);
            }
            return std::make_unique<btCapsuleShape>(r, h);
        }
        case ShapeDesc::Kind::Mover: {
            const float r = s.radius * std::max(a.x, a.z);
            return std::make_unique<btCapsuleShape>(r, std::max(0.0f, s.height * a.y - 2.0f * r));
        }
        case ShapeDesc::Kind::Mesh:
            return nullptr; // level 27 has none; a bare program would bake them once
        }
        return nullptr;
    }

    // Nodes without shapes keep an empty entry in `placed`, so node numbers still index it
    // directly. Triggers, movers and the shapes of nodes without a body each become an object of
    // their own; the remaining solids are gathered, because a rigid body takes a single shape.
    void build(int index) {
        const NodeDesc& n = w.nodes[static_cast<std::size_t>(index)];
        if (n.shapes.empty()) {
            return;
        }
        const btTransform at(bt(n.rotation), bt(n.position));
        const bool moves = std::find(w.moving.begin(), w.moving.end(), index) != w.moving.end();
        Placed& place = placed[static_cast<std::size_t>(index)];
        place.last = n.position;
        std::vector<std::pair<std::unique_ptr<btCollisionShape>, btTransform>> solids;
        for (const ShapeDesc& s : n.shapes) {
            btTransform frame;
            auto shape = shapeOf(s, n.lossyScale, frame);
            if (!shape) {
                continue;
            }
            const bool mover = s.kind == ShapeDesc::Kind::Mover;
            if (n.body && !s.trigger && !mover) {
                solids.emplace_back(std::move(shape), frame);
                continue;
            }
            auto co = std::make_unique<btCollisionObject>();
            co->setCollisionShape(shape.get());
            co->setWorldTransform(at * frame);
            co->setFriction(s.friction);
            co->setRestitution(s.bounciness);
            if (s.trigger) {
                co->setCollisionFlags(co->getCollisionFlags() |
                                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
            // Objects that the path places are kinematic and never fall asleep, so each step
            // refreshes their boxes.
            if (mover || moves) {
                co->setCollisionFlags(co->getCollisionFlags() |
                                      btCollisionObject::CF_KINEMATIC_OBJECT);
                co->forceActivationState(DISABLE_DEACTIVATION);
            } else {
                // Nothing moves it: no box to refresh each step.
                co->forceActivationState(ISLAND_SLEEPING);
            }
            infos.push_back(std::make_unique<Info>(
                Info{n.layer, s.trigger, mover || n.body.has_value(), false, index}));
            co->setUserPointer(infos.back().get());
            dyn.addCollisionObject(co.get(), btBroadphaseProxy::DefaultFilter,
                                   btBroadphaseProxy::AllFilter);
            place.others.emplace_back(co.get(), frame);
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(co));
        }
        if (solids.empty()) {
            return;
        }
        btCollisionShape* shape = nullptr;
        btTransform frame = btTransform::getIdentity();
        // A single solid is used directly, with the body's origin at the shape's centre and the
        // offset kept in `frame`. Several go into a compound at the node's origin, whose children
        // carry their own offsets, so `frame` stays the identity.
        if (solids.size() == 1) {
            shape = solids[0].first.get();
            frame = solids[0].second;
        } else {
            auto compound = std::make_unique<btCompoundShape>();
            for (auto& [child, f] : solids) {
                compound->addChildShape(f, child.get());
            }
            shape = compound.get();
            shapes.push_back(std::move(compound));
        }
        const BodyDesc& b = *n.body;
        // Bullet treats a body of zero mass as one that forces cannot move, as a kinematic body
        // needs; it has no inertia to compute.
        const float mass = b.kinematic ? 0.0f : b.mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) {
            shape->calculateLocalInertia(mass, inertia);
        }
        auto rb = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
        rb->setWorldTransform(at * frame);
        rb->setFriction(n.shapes[0].friction);
        if (b.kinematic) {
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            rb->setAngularFactor(btVector3(b.freezeX ? 0.0f : 1.0f, b.freezeY ? 0.0f : 1.0f,
                                           b.freezeZ ? 0.0f : 1.0f));
            // Bullet scales velocity by (1 - damping)^dt, so this form yields exp(-drag * dt).
            // Drag 0.5 becomes damping 0.393, which leaves 0.607 of the speed after one second.
            rb->setDamping(1.0f - std::exp(-b.drag), 1.0f - std::exp(-b.angularDrag));
            if (!b.gravity) {
                rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            }
            if (b.continuous) {
                // Sweeps a sphere of radius 0.2 along the motion whenever one step carries the
                // body further than 0.01.
                rb->setCcdMotionThreshold(0.01f);
                rb->setCcdSweptSphereRadius(0.2f);
            }
        }
        if (b.kinematic || b.sleepThreshold <= 0.0f) {
            rb->setActivationState(DISABLE_DEACTIVATION);
        }
        infos.push_back(std::make_unique<Info>(Info{n.layer, false, true, !b.kinematic, index}));
        rb->setUserPointer(infos.back().get());
        dyn.addRigidBody(rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // Comes after addRigidBody, which itself sets the world's gravity on dynamic bodies that
        // lack the flag above.
        if (!b.kinematic) {
            rb->setGravity(b.gravity ? dyn.getGravity() : btVector3(0, 0, 0));
        }
        place.body = rb.get();
        place.frame = frame;
        place.dynamic = b.kinematic ? nullptr : rb.get();
        if (place.dynamic) {
            dynamics.push_back(&place);
        }
        // The compound and the body hold raw pointers to these shapes, so ownership moves to
        // `shapes` before the local list goes away.
        for (auto& s : solids) {
            shapes.push_back(std::move(s.first));
        }
        objects.push_back(std::move(rb));
    }

    void step() {
        for (const NodePose& m : w.path[next]) {
            Placed& p = placed[static_cast<std::size_t>(m.node)];
            const btTransform at(bt(m.pose.rotation), bt(m.pose.position));
            if (p.body) {
                p.body->setWorldTransform(at * p.frame);
                if (p.dynamic) {
                    // The box Bullet computes for a dynamic body also covers its interpolation
                    // transform; left at the old pose, it would stretch the box across the whole
                    // move.
                    p.dynamic->setInterpolationWorldTransform(at * p.frame);
                    // Velocity is the recorded displacement over the step: 0.1 units in 0.02 s
                    // gives 5 units per second. At index 0 the path may just have wrapped, and the
                    // jump from its end to its start is no real motion, so the velocity is zero.
                    const glm::vec3 v =
                        next == 0 ? glm::vec3(0.0f) : (m.pose.position - p.last) / w.step;
                    p.dynamic->setLinearVelocity(bt(v));
                    p.dynamic->activate(true);
                }
                dyn.updateSingleAabb(p.body);
            }
            for (auto& [co, frame] : p.others) {
                co->setWorldTransform(at * frame);
                dyn.updateSingleAabb(co);
            }
            p.last = m.pose.position;
        }
        // With zero substeps Bullet takes exactly one step of the given length and does not
        // accumulate time.
        dyn.stepSimulation(w.step, 0, w.step);
        // A body's triggers follow it.
        for (Placed* p : dynamics) {
            // Undoing the body's offset gives the node's pose: an unrotated body at (3, 0.9, 5)
            // with offset (0, 0.9, 0) puts the node at (3, 0, 5).
            const btTransform at = p->dynamic->getWorldTransform() * p->frame.inverse();
            for (auto& [co, frame] : p->others) {
                co->setWorldTransform(at * frame);
            }
        }
        contacts = 0;
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(i);
            for (int k = 0; k < pm->getNumContacts(); ++k) {
                // Manifolds also hold points that are still slightly apart, hence the distance
                // limit. The break counts a manifold once, so a box resting on four points adds 1.
                if (pm->getContactPoint(k).getDistance() < 0.01f) {
                    ++contacts;
                    break;
                }
            }
        }
        next = (next + 1) % w.path.size();
    }
};

BareBulletLevel::BareBulletLevel(const LevelWorld& world) : impl_(std::make_unique<Impl>(world)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
BareBulletLevel::~BareBulletLevel() = default;

void BareBulletLevel::step() {
    impl_->step();
}

// Describes the latest step, and is 0 before the first one.
std::size_t BareBulletLevel::lastContacts() const {
    return impl_->contacts;
}

} // namespace bench
