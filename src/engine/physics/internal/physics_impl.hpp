// The physics world's private state, shared by the physics module's sources only.
// Nothing of Bullet leaves the module.

#pragma once

#include "engine/physics/joints.hpp"
#include "engine/physics/physics.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/mesh.hpp"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace detail {

inline constexpr int kProxyTag = 1;
inline constexpr int kBodyTag = 2;
// Solid shapes closer than this touch.
inline constexpr float kContactOffset = 0.01f;
inline constexpr float kMaxRayLength = 1.0e5f;
inline constexpr float kMinExtent = 1.0e-4f;
inline constexpr float kHullMargin = 0.02f;

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat toGlm(const btQuaternion& q) {
    glm::quat r;
    r.x = q.x();
    r.y = q.y();
    r.z = q.z();
    r.w = q.w();
    return r;
}

inline std::string objectPath(const GameObject& o) {
    std::string path = o.name();
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        path = p->name() + "/" + path;
    }
    return path;
}

// World placement built from the local transforms up the parent chain. It changes
// whenever any of those local values change; the object's transform version tells
// when it may have, so only objects that moved have it built again.
struct PhysicsPose {
    glm::vec3 p{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
    bool operator==(const PhysicsPose& o) const { return p == o.p && q == o.q && s == o.s; }
};

inline PhysicsPose composedPose(const GameObject& o) {
    if (!o.parent()) {
        return {o.localPosition(), o.localRotation(), o.localScale()};
    }
    const PhysicsPose up = composedPose(*o.parent());
    return {up.p + up.q * (up.s * o.localPosition()), up.q * o.localRotation(),
            up.s * o.localScale()};
}

// Baked non-convex collision data of one mesh; immutable once built.
struct PhysicsBakedMesh {
    std::shared_ptr<const MeshData> source;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    BakedMeshInfo info;
};

enum class ShapeKind { Box, Sphere, Capsule, Mesh, Mover };
enum class Role { Static, BodySolid, BodyTrigger, Mover };

// What a shape was built from, to see when it must be built again.
struct ShapeParams {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    float radius = 0.0f;
    float height = 0.0f;
    int direction = 1;
    std::string mesh;
    bool convex = false;
    bool hull = false; // a mesh collides as its convex hull
    glm::vec3 scale{1.0f};
};

struct PhysicsProxy {
    std::uint32_t id = 0;
    std::size_t index = 0; // in Impl::proxies
    Collider* collider = nullptr;
    GameObject* go = nullptr;
    ShapeKind kind = ShapeKind::Box;
    Role role = Role::Static;
    PhysicsBody* body = nullptr;
    bool trigger = false;
    int layer = 0;
    PhysicsPose pose;
    std::uint64_t seenVersion = 0; // the object's transform version `pose` is of
    ShapeParams params;
    bool built = false;
    bool warned = false;
    std::shared_ptr<const PhysicsBakedMesh> baked;
    std::unique_ptr<btCollisionShape> shape;         // null when the shape cannot be built
    btTransform offset = btTransform::getIdentity(); // shape frame in the object frame
    std::unique_ptr<btCollisionObject> co;           // static, body trigger or mover
    bool inWorld = false;
    bool watching = false; // counted among its object's placement watchers
};

struct BodySettings {
    float mass = 1.0f;
    bool kinematic = false;
    bool gravity = true;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    bool fx = false, fy = false, fz = false;
    bool continuous = false;
    float sleep = 0.0f;
    bool operator==(const BodySettings&) const = default;
};

inline BodySettings settingsOf(const Rigidbody& rb) {
    return {rb.mass,        rb.isKinematic,     rb.useGravity,      rb.drag,
            rb.angularDrag, rb.freezeRotationX, rb.freezeRotationY, rb.freezeRotationZ,
            rb.continuous,  rb.sleepThreshold};
}

struct PhysicsBody {
    Rigidbody* rb = nullptr;
    GameObject* go = nullptr;
    btEmptyShape empty;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> bt;
    std::vector<PhysicsProxy*> solids;
    std::vector<PhysicsProxy*> children; // compound child order
    // The body's frame in its object's frame: the shape's own frame when the body
    // has one collider (so that shape is the body's shape, with its centre of mass,
    // inertia and continuous detection), else the object's origin.
    btTransform frame = btTransform::getIdentity();
    std::vector<PhysicsProxy*> triggers;
    BodySettings applied;
    bool settingsApplied = false;
    PhysicsPose pose;
    std::uint64_t seenVersion = 0; // the object's transform version `pose` is of
    int layer = 0;
    bool inWorld = false;
    // Kept out of Bullet's world: kinematic with no solid shape, it can touch nothing,
    // so it only follows its object until it gains a shape or starts to move itself.
    bool aside = false;
    bool adopting = false; // taking in colliders: build the compound once at the end
    bool dying = false;
    bool wasActive = false;
    glm::vec3 preVelocity{0.0f};
    std::optional<glm::vec3> movePosition;
};

// A joint's constraint and what it was made from, to see when it must be made again.
struct PhysicsJoint {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint; // in the dynamics world while set
    const btRigidBody* a = nullptr;
    const btRigidBody* b = nullptr;
    btTransform frameA = btTransform::getIdentity(); // the bodies' frames then
    btTransform frameB = btTransform::getIdentity();
    bool kinematicA = false;
    bool kinematicB = false;
    // The Rigidbody on the joint's own object, as found while the world's structure
    // was at `ownStructure` (a component search only after a change).
    Rigidbody* own = nullptr;
    std::optional<std::uint64_t> ownStructure;
};

// What the filters need to know about a Bullet object.
struct ObjectInfo {
    int layer = 0;
    bool trigger = false;
    bool hasBody = false; // a Rigidbody (either kind) or a mover
    bool dynamic = false;
    const void* owner = nullptr;
    const GameObject* go = nullptr;
};

enum class EventKind { TriggerExit, CollisionExit, TriggerEnter, CollisionEnter };

inline bool isEnter(EventKind k) {
    return k == EventKind::TriggerEnter || k == EventKind::CollisionEnter;
}
inline bool isTriggerKind(EventKind k) {
    return k == EventKind::TriggerEnter || k == EventKind::TriggerExit;
}

struct Contact {
    PhysicsProxy* a = nullptr; // lower id
    PhysicsProxy* b = nullptr;
    bool trigger = false;
    std::uint64_t serial = 0;
};

struct Found {
    PhysicsProxy* a = nullptr;
    PhysicsProxy* b = nullptr;
    bool trigger = false;
    std::vector<ContactPoint> points; // normals from b towards a
};

struct Event {
    EventKind kind = EventKind::TriggerEnter;
    std::uint64_t key = 0;
    std::uint64_t serial = 0;
    Ref<Collider> a, b;
    Ref<Rigidbody> rbA, rbB;
    glm::vec3 velA{0.0f}, velB{0.0f};
    std::vector<ContactPoint> points; // normals from b towards a
    bool done = false;
};

inline std::uint64_t pairKey(const PhysicsProxy* a, const PhysicsProxy* b) {
    return (static_cast<std::uint64_t>(a->id) << 32) | b->id;
}

std::shared_ptr<const PhysicsBakedMesh> bakedMesh(int meshId, std::string& error);

// Mixes the two sides' friction and bounciness of a new contact point.
bool combineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int);

} // namespace detail

using detail::bakedMesh;
using detail::BodySettings;
using detail::combineMaterials;
using detail::Contact;
using detail::Event;
using detail::EventKind;
using detail::Found;
using detail::isEnter;
using detail::isTriggerKind;
using detail::kBodyTag;
using detail::kContactOffset;
using detail::kHullMargin;
using detail::kMaxRayLength;
using detail::kMinExtent;
using detail::kProxyTag;
using detail::ObjectInfo;
using detail::objectPath;
using detail::pairKey;
using detail::PhysicsBody;
using detail::PhysicsPose;
using detail::PhysicsProxy;
using detail::Role;
using detail::settingsOf;
using detail::ShapeKind;
using detail::ShapeParams;
using detail::toBt;
using detail::toGlm;

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& o);
    ~Impl();

    // Decides which objects may pair at all.
    struct Filter : btOverlapFilterCallback {
        const Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    };

    PhysicsWorld& owner;
    Filter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn;
    std::array<std::uint32_t, layers::Count> collide{};
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    std::vector<std::unique_ptr<PhysicsProxy>> proxies;
    std::vector<std::unique_ptr<PhysicsBody>> bodies;
    std::vector<std::unique_ptr<detail::PhysicsJoint>> joints;
    std::uint32_t nextId = 1;
    std::uint64_t nextSerial = 1;
    std::unordered_map<std::uint64_t, Contact> contacts;
    std::unordered_map<std::uint64_t, Found> found;
    std::vector<Event> pending;
    std::vector<ContactEvent> stepEvents;
    // Bodies and colliders whose objects had moved, brought up to date since the last
    // step began (syncedNow) and for the last step (syncedLast).
    int syncedNow = 0;
    int syncedLast = 0;
    // The standing colliders (static ones and movers) are looked over only after a
    // watched object moved or changed layer, a collider field was written, or one of
    // them was placed, or while one of them could not be brought to stand as built.
    std::uint64_t seenPlacementChanges = 0;
    std::uint64_t seenFieldWrites = 0;
    bool standingUnsettled = true;

    // --- filters and lookups
    ObjectInfo infoOf(const btCollisionObject* o) const;

    bool layersCollide(int a, int b) const;

    bool pairAllowed(const btCollisionObject* oa, const btCollisionObject* ob) const;

    bool queryAccepts(const btCollisionObject* o, const QueryFilter& query) const;

    PhysicsProxy* resolve(const btCollisionObject* o, int index) const;

    PhysicsBody* bodyFor(const PhysicsProxy& p) const;

    bool wantHull(const PhysicsProxy& p) const;

    bool sameParams(const PhysicsProxy& p, const glm::vec3& scale) const;
    // The collider's own fields are what p's shape was built from (scale aside).
    bool sameShapeFields(const PhysicsProxy& p) const;
    // The same for a box, the shape of nearly every wall and pickup, without a call.
    bool sameBoxFields(const PhysicsProxy& p) const {
        const auto& c = static_cast<const BoxCollider&>(*p.collider);
        return c.center == p.params.center && c.size == p.params.size;
    }
    // A static collider or mover whose object has not moved and whose collider and
    // layer are as they were built: the step has nothing to do for it.
    bool standsAsBuilt(const PhysicsProxy& p) const {
        return p.go->transformVersion() == p.seenVersion && p.built &&
               (p.kind == ShapeKind::Mover || p.collider->isTrigger == p.trigger) &&
               p.go->layer() == p.layer &&
               (p.kind == ShapeKind::Box ? sameBoxFields(p) : sameShapeFields(p));
    }

    void warnOnce(PhysicsProxy& p, const std::string& message);

    float checkedExtent(PhysicsProxy& p, const char* field, float v);

    // Builds p.shape (and p.offset) from the collider's fields and scale p.pose.s.
    void buildShape(PhysicsProxy& p);

    btTransform objectTransform(const GameObject& go) const;

    btTransform proxyTransform(const PhysicsProxy& p) const;

    void addObject(btCollisionObject* co);

    // Wakes the dynamic bodies whose boxes overlap the object's box.
    void wakeAround(const btCollisionObject* co);
    void wakeAround(const btVector3& min, const btVector3& max);

    // Wakes the bodies touching p (so their contact is found again after a refresh).
    void wakePartners(const PhysicsProxy* p);

    // Removes an object from the broadphase and adds it again, so its pairs are
    // filtered anew (a filter change alone does not end or start existing pairs).
    void readdObject(btCollisionObject* co);

    void readdBody(PhysicsBody& b);

    // A kinematic body with no solid shape pairs with nothing and takes part in no
    // contact: it needs no place in the broadphase.
    static bool keepsAside(const PhysicsBody& b) {
        return b.applied.kinematic && b.children.empty();
    }
    // Puts b into Bullet's world, or aside when it could touch nothing there.
    void enterWorld(PhysicsBody& b);
    void leaveWorld(PhysicsBody& b);
    // What Bullet's step does for the kinematic bodies in its world (their velocity
    // from where they were moved), done for the ones kept aside.
    void saveAsideKinematicState(float dt);

    // --- placing colliders
    void place(PhysicsProxy& p);

    void unplace(PhysicsProxy& p);

    // --- bodies
    void rebuildBody(PhysicsBody& b);

    void applySettings(PhysicsBody& b, bool force);

    void maskAngularVelocity(PhysicsBody& b);

    void addBody(Rigidbody& rb);

    void removeBody(Rigidbody& rb);

    // --- colliders
    static ShapeKind kindOf(const Collider& c);

    static bool isKnownCollider(const Collider& c);

    void addCollider(Collider& c);

    // Ends the contacts of p. Returns the leave / end events to deliver (when
    // `notify`), including any still queued from the last step.
    std::vector<Event> dropContacts(PhysicsProxy& p, bool notify);

    void removeCollider(Collider& c, bool notify);

    // --- the step
    void syncBody(PhysicsBody& b, std::vector<Collider*>& flips);

    void syncStatic(PhysicsProxy& p, std::vector<Collider*>& flips);

    void sync();

    void writeBack();

    Event makeEvent(std::uint64_t key, const Contact& c, EventKind kind) const;

    std::vector<Event> collectContacts();

    bool eventValid(const Event& e) const;

    // Hands the event to the world, which tells both sides' behaviours.
    void dispatch(const Event& e);
    static ContactEvent publicEvent(const Event& e);

    void deliver(std::vector<Event> events);

    // --- joints
    void addJoint(Joint& j);
    void noteRestTurn(Joint& j);

    void dropConstraint(detail::PhysicsJoint& pj);

    void removeJoint(Joint& j);

    // Before a body's simulation state goes, the constraints on it go.
    void dropJointsOn(const btRigidBody* bt);

    PhysicsBody* liveBody(Rigidbody* rb) const;

    // Makes, keeps or drops each joint's constraint to match its bodies now.
    void syncJoints();

    void makeConstraint(detail::PhysicsJoint& pj, PhysicsBody& a, PhysicsBody& b);

    void step(float dt);

    void setGravity(const glm::vec3& g);

    // --- queries
    struct RayHitRecord {
        PhysicsProxy* proxy = nullptr;
        float fraction = 1.0f;
        glm::vec3 normal{0.0f};
    };

    // Whether a world point lies inside the (primitive) shape of p.
    bool inside(const PhysicsProxy& p, const glm::vec3& point) const;

    std::vector<RayHitRecord> castRay(const glm::vec3& origin, const glm::vec3& direction,
                                      float maxDistance, const QueryFilter& query,
                                      float& length) const;

    RaycastHit makeHit(const RayHitRecord& h, const glm::vec3& origin, const glm::vec3& dir,
                       float length) const;

    static void fillHit(RaycastHit& hit, const PhysicsProxy* p);

    // A query's own shape, where the query runs: a sphere when the two points meet.
    struct QueryShape {
        std::optional<btSphereShape> sphere;
        std::optional<btCapsuleShape> capsule;
        btConvexShape* get() { return sphere ? static_cast<btConvexShape*>(&*sphere) : &*capsule; }
    };
    static void queryCapsule(const glm::vec3& p1, const glm::vec3& p2, float radius,
                             btTransform& frame, QueryShape& shape);
    // Where a shape sweep runs: its shape, start and end, unit direction and length.
    struct SweepPath {
        QueryShape shape;
        btTransform start;
        btTransform end;
        glm::vec3 dir{0.0f};
        float length = 0.0f;
    };
    // False for a sweep that goes nowhere (no direction or no distance).
    static bool sweepPath(const glm::vec3& p1, const glm::vec3& p2, float radius,
                          const glm::vec3& direction, float maxDistance, SweepPath& path);
    // The nearest hit of a shape sweep (capsuleCast and SphereSweeps share it).
    struct SweepResult;
    static bool sweepHit(const SweepResult& sweep, const glm::vec3& dir, float length,
                         RaycastHit& hit);
};

} // namespace engine
