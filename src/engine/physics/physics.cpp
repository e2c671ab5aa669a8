// The physics world on Bullet: bodies, colliders, contact tracking, queries and
// baked mesh collision. Nothing of Bullet leaves this file.
//
// Bullet objects:
//   - a live Rigidbody is one btRigidBody whose shape is a compound of the solid
//     colliders on its object (an empty shape when it has none);
//   - a trigger collider on a Rigidbody's object is its own no-response object that
//     follows the body;
//   - a static collider and a CharacterMover are each a btCollisionObject.
// Which objects may pair is decided by one broadphase filter (layers, triggers,
// static against static), so ray casts and sweeps apply their own filters.

#include "engine/physics/physics.hpp"
#include "engine/physics/joints.hpp"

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

namespace {

constexpr int kProxyTag = 1;
constexpr int kBodyTag = 2;
// Solid shapes closer than this touch.
constexpr float kContactOffset = 0.01f;
constexpr float kMaxRayLength = 1.0e5f;
constexpr float kMinExtent = 1.0e-4f;
constexpr float kHullMargin = 0.02f;

btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat toGlm(const btQuaternion& q) {
    glm::quat r;
    r.x = q.x();
    r.y = q.y();
    r.z = q.z();
    r.w = q.w();
    return r;
}

std::string objectPath(const GameObject& o) {
    std::string path = o.name();
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        path = p->name() + "/" + path;
    }
    return path;
}

} // namespace

namespace detail {

// World placement built from the local transforms up the parent chain. Cheap, and
// it changes whenever any of those local values change, so comparing it with the
// value last seen tells whether game code moved the object.
struct PhysicsPose {
    glm::vec3 p{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
    bool operator==(const PhysicsPose& o) const { return p == o.p && q == o.q && s == o.s; }
};

PhysicsPose composedPose(const GameObject& o) {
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
    ShapeParams params;
    bool built = false;
    bool warned = false;
    std::shared_ptr<const PhysicsBakedMesh> baked;
    std::unique_ptr<btCollisionShape> shape;         // null when the shape cannot be built
    btTransform offset = btTransform::getIdentity(); // shape frame in the object frame
    std::unique_ptr<btCollisionObject> co;           // static, body trigger or mover
    bool inWorld = false;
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

BodySettings settingsOf(const Rigidbody& rb) {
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
    int layer = 0;
    bool inWorld = false;
    bool adopting = false; // taking in colliders: build the compound once at the end
    bool dying = false;
    bool wasActive = false;
    glm::vec3 preVelocity{0.0f};
    std::optional<glm::vec3> movePosition;
    std::optional<glm::quat> moveRotation;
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
};

} // namespace detail

using detail::BodySettings;
using detail::PhysicsBody;
using detail::PhysicsPose;
using detail::PhysicsProxy;
using detail::Role;
using detail::settingsOf;
using detail::ShapeKind;
using detail::ShapeParams;

// ---------------------------------------------------------------------------
// Baked mesh cache (process-wide: meshes live in the process-wide MeshLibrary)

namespace {

std::mutex& bakeMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<int, std::shared_ptr<const detail::PhysicsBakedMesh>>& bakeCache() {
    static std::unordered_map<int, std::shared_ptr<const detail::PhysicsBakedMesh>> cache;
    return cache;
}

std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ b[i]) * 1099511628211ull;
    }
    return h;
}

std::shared_ptr<const detail::PhysicsBakedMesh>
buildBakedMesh(const std::shared_ptr<const MeshData>& mesh, std::string& error) {
    const std::string what = "mesh '" + mesh->name + "'";
    if (mesh->indices.size() % 3 != 0) {
        error = what + ": " + std::to_string(mesh->indices.size()) +
                " indices do not make whole triangles";
        return nullptr;
    }
    if (mesh->indices.empty()) {
        error = what + " has no triangles";
        return nullptr;
    }
    for (std::size_t i = 0; i < mesh->indices.size(); ++i) {
        if (mesh->indices[i] >= mesh->positions.size()) {
            error = what + ": triangle " + std::to_string(i / 3) + " uses vertex " +
                    std::to_string(mesh->indices[i]) + " but the mesh has " +
                    std::to_string(mesh->positions.size()) + " vertices";
            return nullptr;
        }
    }
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const glm::vec3& p = mesh->positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = what + ": vertex " + std::to_string(i) + " is not a finite position";
            return nullptr;
        }
    }
    auto baked = std::make_shared<detail::PhysicsBakedMesh>();
    baked->source = mesh;
    baked->vertices.reserve(mesh->positions.size() * 3);
    for (const glm::vec3& p : mesh->positions) {
        baked->vertices.push_back(p.x);
        baked->vertices.push_back(p.y);
        baked->vertices.push_back(p.z);
    }
    baked->indices.reserve(mesh->indices.size());
    for (std::uint32_t i : mesh->indices) {
        baked->indices.push_back(static_cast<int>(i));
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(baked->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(baked->indices.data());
    part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
    part.m_numVertices = static_cast<int>(mesh->positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(baked->vertices.data());
    part.m_vertexStride = 3 * static_cast<int>(sizeof(btScalar));
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    baked->array = std::make_unique<btTriangleIndexVertexArray>();
    baked->array->addIndexedMesh(part, PHY_INTEGER);
    baked->shape = std::make_unique<btBvhTriangleMeshShape>(baked->array.get(), true, true);

    BakedMeshInfo& info = baked->info;
    info.vertices = part.m_numVertices;
    info.triangles = part.m_numTriangles;
    btVector3 mn, mx;
    baked->shape->getAabb(btTransform::getIdentity(), mn, mx);
    info.min = toGlm(mn);
    info.max = toGlm(mx);
    std::uint64_t h = 1469598103934665603ull;
    h = fnv(h, baked->vertices.data(), baked->vertices.size() * sizeof(btScalar));
    h = fnv(h, baked->indices.data(), baked->indices.size() * sizeof(int));
    if (const btOptimizedBvh* bvh = baked->shape->getOptimizedBvh()) {
        const auto& nodes = const_cast<btOptimizedBvh*>(bvh)->getQuantizedNodeArray();
        info.bvhNodes = nodes.size();
        for (int i = 0; i < nodes.size(); ++i) {
            const btQuantizedBvhNode& n = nodes[i];
            h = fnv(h, n.m_quantizedAabbMin, sizeof(n.m_quantizedAabbMin));
            h = fnv(h, n.m_quantizedAabbMax, sizeof(n.m_quantizedAabbMax));
            h = fnv(h, &n.m_escapeIndexOrTriangleIndex, sizeof(n.m_escapeIndexOrTriangleIndex));
        }
    }
    info.checksum = h;
    return baked;
}

// The cached bake of `meshId`, baking it first when missing or stale.
std::shared_ptr<const detail::PhysicsBakedMesh> bakedMesh(int meshId, std::string& error) {
    if (!PhysicsWorld::bakeMesh(meshId, &error)) {
        return nullptr;
    }
    std::lock_guard lock(bakeMutex());
    auto it = bakeCache().find(meshId);
    return it == bakeCache().end() ? nullptr : it->second;
}

} // namespace

bool PhysicsWorld::bakeMesh(int meshId, std::string* error) {
    std::shared_ptr<const MeshData> mesh = MeshLibrary::get().find(meshId);
    if (!mesh) {
        if (error) {
            *error = "no mesh with identifier " + std::to_string(meshId);
        }
        return false;
    }
    {
        std::lock_guard lock(bakeMutex());
        auto it = bakeCache().find(meshId);
        if (it != bakeCache().end() && it->second->source == mesh) {
            return true;
        }
    }
    std::string why;
    auto baked = buildBakedMesh(mesh, why);
    if (!baked) {
        if (error) {
            *error = why;
        }
        return false;
    }
    std::lock_guard lock(bakeMutex());
    auto& slot = bakeCache()[meshId];
    if (!slot || slot->source != mesh) {
        slot = std::move(baked);
    }
    return true;
}

std::optional<BakedMeshInfo> PhysicsWorld::bakedMeshInfo(int meshId) {
    std::lock_guard lock(bakeMutex());
    auto it = bakeCache().find(meshId);
    if (it == bakeCache().end()) {
        return std::nullopt;
    }
    return it->second->info;
}

void PhysicsWorld::clearBakedMeshes() {
    std::lock_guard lock(bakeMutex());
    bakeCache().clear();
}

// ---------------------------------------------------------------------------
// Impl

namespace {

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

bool isEnter(EventKind k) {
    return k == EventKind::TriggerEnter || k == EventKind::CollisionEnter;
}
bool isTriggerKind(EventKind k) {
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

std::uint64_t pairKey(const PhysicsProxy* a, const PhysicsProxy* b) {
    return (static_cast<std::uint64_t>(a->id) << 32) | b->id;
}

} // namespace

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

    // --- filters and lookups
    ObjectInfo infoOf(const btCollisionObject* o) const {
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

    bool layersCollide(int a, int b) const {
        return (collide[static_cast<std::size_t>(a)] >> b & 1u) != 0;
    }

    bool pairAllowed(const btCollisionObject* oa, const btCollisionObject* ob) const {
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

    bool queryAccepts(const btCollisionObject* o, std::uint32_t mask, bool triggers,
                      const GameObject* ignore) const {
        const ObjectInfo i = infoOf(o);
        if ((mask >> i.layer & 1u) == 0 || (i.trigger && !triggers)) {
            return false;
        }
        return !ignore || i.go != ignore;
    }

    PhysicsProxy* resolve(const btCollisionObject* o, int index) const {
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

    PhysicsBody* bodyFor(const PhysicsProxy& p) const {
        if (p.kind == ShapeKind::Mover) {
            return nullptr;
        }
        Rigidbody* rb = p.go->getComponent<Rigidbody>();
        return rb && rb->physics_ == &owner ? rb->body_ : nullptr;
    }

    bool wantHull(const PhysicsProxy& p) const {
        if (p.kind != ShapeKind::Mesh) {
            return false;
        }
        const auto& m = static_cast<const MeshCollider&>(*p.collider);
        return m.convex ||
               (p.role == Role::BodySolid && p.body && !settingsOf(*p.body->rb).kinematic);
    }

    bool sameParams(const PhysicsProxy& p, const glm::vec3& scale) const {
        const ShapeParams& k = p.params;
        if (!p.built || k.scale != scale) {
            return false;
        }
        switch (p.kind) {
        case ShapeKind::Box: {
            const auto& c = static_cast<const BoxCollider&>(*p.collider);
            return c.center == k.center && c.size == k.size;
        }
        case ShapeKind::Sphere: {
            const auto& c = static_cast<const SphereCollider&>(*p.collider);
            return c.center == k.center && c.radius == k.radius;
        }
        case ShapeKind::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(*p.collider);
            return c.center == k.center && c.radius == k.radius && c.height == k.height &&
                   c.direction == k.direction;
        }
        case ShapeKind::Mesh: {
            const auto& c = static_cast<const MeshCollider&>(*p.collider);
            return c.mesh == k.mesh && c.convex == k.convex && wantHull(p) == k.hull;
        }
        case ShapeKind::Mover: {
            const auto& c = static_cast<const CharacterMover&>(*p.collider);
            return c.center == k.center && c.radius == k.radius && c.height == k.height;
        }
        }
        return true;
    }

    void warnOnce(PhysicsProxy& p, const std::string& message) {
        if (!p.warned) {
            p.warned = true;
            static const char* const names[] = {"BoxCollider", "SphereCollider", "CapsuleCollider",
                                                "MeshCollider", "CharacterMover"};
            log::warning(std::string(names[static_cast<int>(p.kind)]) + " on '" +
                         objectPath(*p.go) + "': " + message);
        }
    }

    float checkedExtent(PhysicsProxy& p, const char* field, float v) {
        if (!std::isfinite(v) || v < 0.0f) {
            warnOnce(p, std::string(field) + " must be a non-negative number; using its size");
            v = std::isfinite(v) ? std::abs(v) : 0.0f;
        }
        return std::max(v, kMinExtent);
    }

    // Builds p.shape (and p.offset) from the collider's fields and scale p.pose.s.
    void buildShape(PhysicsProxy& p) {
        const glm::vec3 s = p.pose.s;
        const glm::vec3 as = glm::abs(s);
        ShapeParams k;
        k.scale = s;
        std::unique_ptr<btCollisionShape> shape;
        p.baked.reset();
        glm::vec3 center{0.0f};
        switch (p.kind) {
        case ShapeKind::Box: {
            const auto& c = static_cast<const BoxCollider&>(*p.collider);
            k.center = center = c.center;
            k.size = c.size;
            const glm::vec3 half = as * glm::abs(c.size) * 0.5f;
            shape = std::make_unique<btBoxShape>(btVector3(checkedExtent(p, "size", half.x),
                                                           checkedExtent(p, "size", half.y),
                                                           checkedExtent(p, "size", half.z)));
            break;
        }
        case ShapeKind::Sphere: {
            const auto& c = static_cast<const SphereCollider&>(*p.collider);
            k.center = center = c.center;
            k.radius = c.radius;
            const float r = checkedExtent(p, "radius", c.radius) * std::max({as.x, as.y, as.z});
            shape = std::make_unique<btSphereShape>(std::max(r, kMinExtent));
            break;
        }
        case ShapeKind::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(*p.collider);
            k.center = center = c.center;
            k.radius = c.radius;
            k.height = c.height;
            k.direction = c.direction;
            int dir = c.direction;
            if (dir < 0 || dir > 2) {
                warnOnce(p, "direction " + std::to_string(dir) +
                                " is not 0 (X), 1 (Y) or 2 (Z); using Y");
                dir = 1;
            }
            const float along = as[dir];
            const float across = std::max(as[(dir + 1) % 3], as[(dir + 2) % 3]);
            const float r = std::max(checkedExtent(p, "radius", c.radius) * across, kMinExtent);
            const float h = checkedExtent(p, "height", c.height) * along;
            const float cylinder = std::max(0.0f, h - 2.0f * r);
            if (dir == 0) {
                shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            } else if (dir == 2) {
                shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            } else {
                shape = std::make_unique<btCapsuleShape>(r, cylinder);
            }
            break;
        }
        case ShapeKind::Mover: {
            const auto& c = static_cast<const CharacterMover&>(*p.collider);
            k.center = center = c.center;
            k.radius = c.radius;
            k.height = c.height;
            const float r =
                std::max(checkedExtent(p, "radius", c.radius) * std::max(as.x, as.z), kMinExtent);
            const float h = checkedExtent(p, "height", c.height) * as.y;
            shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2.0f * r));
            break;
        }
        case ShapeKind::Mesh: {
            const auto& c = static_cast<const MeshCollider&>(*p.collider);
            k.mesh = c.mesh;
            k.convex = c.convex;
            k.hull = wantHull(p);
            const int id = MeshLibrary::get().idOf(c.mesh);
            std::shared_ptr<const MeshData> data = id >= 0 ? MeshLibrary::get().find(id) : nullptr;
            if (!data) {
                if (!c.mesh.empty()) { // an empty name is a collider waiting for its mesh
                    warnOnce(p, "no mesh named '" + c.mesh + "'");
                }
                break;
            }
            if (k.hull) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const glm::vec3& v : data->positions) {
                    hull->addPoint(toBt(v * s), false);
                }
                if (hull->getNumPoints() == 0) {
                    warnOnce(p, "mesh '" + c.mesh + "' has no vertices");
                    break;
                }
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                hull->setMargin(kHullMargin);
                shape = std::move(hull);
            } else {
                std::string error;
                p.baked = bakedMesh(id, error);
                if (!p.baked) {
                    warnOnce(p, error);
                    break;
                }
                shape = std::make_unique<btScaledBvhTriangleMeshShape>(
                    const_cast<btBvhTriangleMeshShape*>(p.baked->shape.get()), toBt(s));
            }
            break;
        }
        }
        if (shape) {
            shape->setUserPointer(&p);
            p.warned = false;
        }
        p.offset = btTransform(btQuaternion::getIdentity(), toBt(center * s));
        p.params = std::move(k);
        p.shape = std::move(shape);
        p.built = true;
    }

    btTransform objectTransform(const GameObject& go) const {
        return btTransform(toBt(go.rotation()), toBt(go.position()));
    }

    btTransform proxyTransform(const PhysicsProxy& p) const {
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

    void addObject(btCollisionObject* co) {
        dyn.addCollisionObject(co, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }

    // Wakes the dynamic bodies whose boxes overlap the object's box.
    void wakeAround(const btCollisionObject* co) {
        if (!co->getBroadphaseHandle()) {
            return;
        }
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (o->getUserIndex() == kBodyTag &&
                    !static_cast<PhysicsBody*>(o->getUserPointer())->applied.kinematic) {
                    o->activate(true);
                }
                return true;
            }
        } waker;
        const btBroadphaseProxy* h = co->getBroadphaseHandle();
        broadphase.aabbTest(h->m_aabbMin, h->m_aabbMax, waker);
    }

    // Wakes the bodies touching p (so their contact is found again after a refresh).
    void wakePartners(const PhysicsProxy* p) {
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

    // Removes an object from the broadphase and adds it again, so its pairs are
    // filtered anew (a filter change alone does not end or start existing pairs).
    void readdObject(btCollisionObject* co) {
        dyn.removeCollisionObject(co);
        addObject(co);
        wakeAround(co);
    }

    void readdBody(PhysicsBody& b) {
        if (b.inWorld) {
            dyn.removeRigidBody(b.bt.get());
            dyn.addRigidBody(b.bt.get());
            b.bt->activate(true);
        }
        for (PhysicsProxy* t : b.triggers) {
            if (t->co && t->inWorld) {
                readdObject(t->co.get());
            }
        }
    }

    // --- placing colliders
    void place(PhysicsProxy& p) {
        PhysicsBody* body = bodyFor(p);
        if (p.kind == ShapeKind::Mover) {
            p.role = Role::Mover;
        } else if (body) {
            p.role = p.trigger ? Role::BodyTrigger : Role::BodySolid;
        } else {
            p.role = Role::Static;
        }
        p.body = p.role == Role::BodySolid || p.role == Role::BodyTrigger ? body : nullptr;
        if (!p.built || p.params.hull != wantHull(p)) {
            buildShape(p);
        }
        if (p.role == Role::BodySolid) {
            body->solids.push_back(&p);
            if (!body->adopting) {
                rebuildBody(*body);
            }
            return;
        }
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
        p.co->forceActivationState(p.role == Role::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        p.co->setWorldTransform(proxyTransform(p));
        addObject(p.co.get());
        p.inWorld = true;
        wakeAround(p.co.get());
    }

    void unplace(PhysicsProxy& p) {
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
                if (!b.dying) {
                    rebuildBody(b);
                }
            } else {
                std::erase(b.triggers, &p);
            }
        }
        p.body = nullptr;
        p.role = Role::Static;
    }

    // --- bodies
    void rebuildBody(PhysicsBody& b) {
        if (b.inWorld) {
            dyn.removeRigidBody(b.bt.get());
            b.inWorld = false;
        }
        b.children.clear();
        for (PhysicsProxy* p : b.solids) {
            if (p->shape) {
                b.children.push_back(p);
            }
        }
        std::unique_ptr<btCompoundShape> compound;
        btCollisionShape* shape = &b.empty;
        b.frame.setIdentity();
        if (b.children.size() == 1) {
            shape = b.children.front()->shape.get();
            b.frame = b.children.front()->offset;
        } else if (b.children.size() > 1) {
            compound =
                std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
            for (PhysicsProxy* p : b.children) {
                compound->addChildShape(p->offset, p->shape.get());
            }
            shape = compound.get();
        }
        b.bt->setCollisionShape(shape);
        b.compound = std::move(compound);
        const btTransform t = objectTransform(*b.go) * b.frame;
        b.bt->setWorldTransform(t);
        b.bt->setInterpolationWorldTransform(t);
        applySettings(b, true);
        dyn.addRigidBody(b.bt.get());
        b.inWorld = true;
        b.bt->activate(true);
    }

    void applySettings(PhysicsBody& b, bool force) {
        const BodySettings s = settingsOf(*b.rb);
        if (!force && b.settingsApplied && s == b.applied) {
            return;
        }
        const bool kinematicChanged = b.settingsApplied && s.kinematic != b.applied.kinematic;
        b.applied = s;
        b.settingsApplied = true;
        btRigidBody& r = *b.bt;
        int flags = r.getCollisionFlags() &
                    ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (s.kinematic) {
            r.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            r.setMassProps(0.0f, btVector3(0, 0, 0));
            r.updateInertiaTensor();
            r.forceActivationState(DISABLE_DEACTIVATION);
            r.setCcdMotionThreshold(0.0f);
        } else {
            r.setCollisionFlags(flags);
            const float mass = std::max(std::isfinite(s.mass) ? s.mass : 1.0f, 1.0e-6f);
            btVector3 inertia(0, 0, 0);
            btCollisionShape* shape = r.getCollisionShape();
            if (b.compound || (shape != &b.empty && shape->isConvex())) {
                shape->calculateLocalInertia(mass, inertia);
            }
            r.setMassProps(mass, inertia);
            r.updateInertiaTensor();
            if (s.gravity) {
                r.setFlags(r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
                r.setGravity(toBt(gravity));
            } else {
                r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
                r.setGravity(btVector3(0, 0, 0));
            }
            auto damping = [](float d) {
                return std::isfinite(d) && d > 0.0f ? 1.0f - std::exp(-d) : 0.0f;
            };
            r.setDamping(damping(s.drag), damping(s.angularDrag));
            r.setAngularFactor(
                btVector3(s.fx ? 0.0f : 1.0f, s.fy ? 0.0f : 1.0f, s.fz ? 0.0f : 1.0f));
            maskAngularVelocity(b);
            if (!(s.sleep > 0.0f)) {
                r.forceActivationState(DISABLE_DEACTIVATION);
            } else {
                if (r.getActivationState() == DISABLE_DEACTIVATION) {
                    r.forceActivationState(ACTIVE_TAG);
                }
                const float v = std::sqrt(2.0f * s.sleep);
                r.setSleepingThresholds(v, v);
            }
            // Bullet sweeps convex body shapes only, so this takes effect for a body
            // with one collider.
            if (s.continuous && shape != &b.empty) {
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
        if (kinematicChanged && b.inWorld) {
            if (!s.kinematic) {
                r.setInterpolationWorldTransform(r.getWorldTransform());
            }
            readdBody(b);
        }
    }

    void maskAngularVelocity(PhysicsBody& b) {
        const BodySettings& s = b.applied;
        if (s.fx || s.fy || s.fz) {
            btVector3 w = b.bt->getAngularVelocity();
            b.bt->setAngularVelocity(
                btVector3(s.fx ? 0.0f : w.x(), s.fy ? 0.0f : w.y(), s.fz ? 0.0f : w.z()));
        }
    }

    void addBody(Rigidbody& rb) {
        if (rb.body_) {
            return;
        }
        auto owned = std::make_unique<PhysicsBody>();
        PhysicsBody& b = *owned;
        b.rb = &rb;
        b.go = &rb.gameObject();
        b.layer = b.go->layer();
        b.pose = detail::composedPose(*b.go);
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
        for (Collider* c : b.go->getComponents<Collider>()) {
            if (c->proxy_ && c->physics_ == &owner) {
                unplace(*c->proxy_);
                place(*c->proxy_);
            }
        }
        b.adopting = false;
        rebuildBody(b);
        for (PhysicsProxy* t2 : b.triggers) {
            if (t2->co) {
                t2->co->setWorldTransform(proxyTransform(*t2));
            }
        }
    }

    void removeBody(Rigidbody& rb) {
        PhysicsBody* b = rb.body_;
        if (!b) {
            return;
        }
        rb.velocity_ = toGlm(b->bt->getLinearVelocity());
        rb.angularVelocity_ = toGlm(b->bt->getAngularVelocity());
        dropJointsOn(b->bt.get());
        rb.body_ = nullptr;
        rb.physics_ = nullptr;
        b->dying = true;
        std::vector<PhysicsProxy*> members = b->solids;
        members.insert(members.end(), b->triggers.begin(), b->triggers.end());
        for (PhysicsProxy* p : members) {
            unplace(*p);
        }
        if (b->inWorld) {
            b->bt->activate(true);
            wakeAround(b->bt.get());
            dyn.removeRigidBody(b->bt.get());
        }
        std::erase_if(bodies, [&](const auto& u) { return u.get() == b; });
        for (PhysicsProxy* p : members) {
            place(*p);
        }
    }

    // --- colliders
    static ShapeKind kindOf(const Collider& c) {
        if (dynamic_cast<const BoxCollider*>(&c)) {
            return ShapeKind::Box;
        }
        if (dynamic_cast<const SphereCollider*>(&c)) {
            return ShapeKind::Sphere;
        }
        if (dynamic_cast<const CapsuleCollider*>(&c)) {
            return ShapeKind::Capsule;
        }
        if (dynamic_cast<const MeshCollider*>(&c)) {
            return ShapeKind::Mesh;
        }
        if (dynamic_cast<const CharacterMover*>(&c)) {
            return ShapeKind::Mover;
        }
        return ShapeKind::Box;
    }

    static bool isKnownCollider(const Collider& c) {
        return dynamic_cast<const BoxCollider*>(&c) || dynamic_cast<const SphereCollider*>(&c) ||
               dynamic_cast<const CapsuleCollider*>(&c) || dynamic_cast<const MeshCollider*>(&c) ||
               dynamic_cast<const CharacterMover*>(&c);
    }

    void addCollider(Collider& c) {
        if (c.proxy_ || !isKnownCollider(c)) {
            return;
        }
        auto owned = std::make_unique<PhysicsProxy>();
        PhysicsProxy& p = *owned;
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

    // Ends the contacts of p. Returns the leave / end events to deliver (when
    // `notify`), including any still queued from the last step.
    std::vector<Event> dropContacts(PhysicsProxy& p, bool notify) {
        std::vector<Event> out;
        const Ref<Collider> self(p.collider);
        if (notify) {
            for (Event& e : pending) {
                if (!e.done && !isEnter(e.kind) && (e.a == self || e.b == self)) {
                    e.done = true;
                    out.push_back(e);
                }
            }
        }
        std::vector<std::uint64_t> keys;
        for (auto& [key, c] : contacts) {
            if (c.a == &p || c.b == &p) {
                keys.push_back(key);
            }
        }
        std::sort(keys.begin(), keys.end());
        for (std::uint64_t key : keys) {
            const Contact c = contacts.at(key);
            for (const PhysicsProxy* q : {c.a, c.b}) {
                if (q->body && q->body->bt) {
                    q->body->bt->activate(true);
                }
            }
            if (notify) {
                out.push_back(makeEvent(
                    key, c, c.trigger ? EventKind::TriggerExit : EventKind::CollisionExit));
            }
            contacts.erase(key);
        }
        return out;
    }

    void removeCollider(Collider& c, bool notify) {
        PhysicsProxy* p = c.proxy_;
        if (!p) {
            return;
        }
        std::vector<Event> exits = dropContacts(*p, notify);
        unplace(*p);
        const std::size_t i = p->index;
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

    // --- the step
    void syncBody(PhysicsBody& b, std::vector<Collider*>& flips) {
        applySettings(b, false);
        const PhysicsPose pose = detail::composedPose(*b.go);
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
            readdBody(b);
        }
        btRigidBody& r = *b.bt;
        if (b.movePosition || b.moveRotation) {
            btTransform target = r.getWorldTransform() * b.frame.inverse();
            if (b.movePosition) {
                target.setOrigin(toBt(*b.movePosition));
            }
            if (b.moveRotation) {
                target.setRotation(toBt(glm::normalize(*b.moveRotation)));
            }
            b.movePosition.reset();
            b.moveRotation.reset();
            r.setWorldTransform(target * b.frame);
            if (!b.applied.kinematic) {
                r.setInterpolationWorldTransform(target * b.frame);
                r.activate(true);
            }
            b.go->setPosition(toGlm(target.getOrigin()));
            b.go->setRotation(toGlm(target.getRotation()));
            dyn.updateSingleAabb(&r);
            b.pose = detail::composedPose(*b.go);
        } else if (!(pose == b.pose)) {
            const btTransform t = objectTransform(*b.go) * b.frame;
            r.setWorldTransform(t);
            r.setInterpolationWorldTransform(t);
            if (!b.applied.kinematic) {
                r.activate(true);
            }
            dyn.updateSingleAabb(&r);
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
        b.preVelocity = toGlm(r.getLinearVelocity());
        b.wasActive = r.isActive();
    }

    void syncStatic(PhysicsProxy& p, std::vector<Collider*>& flips) {
        if (p.kind != ShapeKind::Mover && p.collider->isTrigger != p.trigger) {
            flips.push_back(p.collider);
            return;
        }
        const PhysicsPose pose = detail::composedPose(*p.go);
        if (!sameParams(p, pose.s)) {
            unplace(p);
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

    void sync() {
        std::vector<Collider*> flips;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            syncBody(*bodies[i], flips);
        }
        for (std::size_t i = 0; i < proxies.size(); ++i) {
            PhysicsProxy& p = *proxies[i];
            if (p.role == Role::Static || p.role == Role::Mover) {
                syncStatic(p, flips);
            }
        }
        for (Collider* c : flips) {
            removeCollider(*c, true);
            addCollider(*c);
        }
    }

    void writeBack() {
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
        std::stable_sort(moved.begin(), moved.end(),
                         [&](const PhysicsBody* x, const PhysicsBody* y) {
                             return depth(x->go) < depth(y->go);
                         });
        for (PhysicsBody* b : moved) {
            const btTransform t = b->bt->getWorldTransform() * b->frame.inverse();
            b->go->setPosition(toGlm(t.getOrigin()));
            if (!(b->applied.fx && b->applied.fy && b->applied.fz)) {
                b->go->setRotation(toGlm(t.getRotation()));
            }
        }
        for (PhysicsBody* b : moved) {
            b->pose = detail::composedPose(*b->go);
            for (PhysicsProxy* p : b->triggers) {
                if (p->co) {
                    p->co->setWorldTransform(proxyTransform(*p));
                }
            }
        }
    }

    Event makeEvent(std::uint64_t key, const Contact& c, EventKind kind) const {
        Event e;
        e.kind = kind;
        e.key = key;
        e.serial = c.serial;
        e.a = Ref<Collider>(c.a->collider);
        e.b = Ref<Collider>(c.b->collider);
        if (c.a->body) {
            e.rbA = Ref<Rigidbody>(c.a->body->rb);
            e.velA = c.a->body->preVelocity;
        }
        if (c.b->body) {
            e.rbB = Ref<Rigidbody>(c.b->body->rb);
            e.velB = c.b->body->preVelocity;
        }
        return e;
    }

    std::vector<Event> collectContacts() {
        for (auto& [key, f] : found) {
            f.points.clear();
        }
        found.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int k = m->getNumContacts();
            for (int j = 0; j < k; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                PhysicsProxy* pa = resolve(m->getBody0(), pt.m_index0);
                PhysicsProxy* pb = resolve(m->getBody1(), pt.m_index1);
                if (!pa || !pb || pa == pb) {
                    continue;
                }
                const bool trig = pa->trigger || pb->trigger;
                const float dist = pt.getDistance();
                if (!(dist < (trig ? 0.0f : kContactOffset))) {
                    continue;
                }
                glm::vec3 normal = toGlm(pt.m_normalWorldOnB); // from body1 towards body0
                if (pa->id > pb->id) {
                    std::swap(pa, pb);
                    normal = -normal;
                }
                Found& f = found[pairKey(pa, pb)];
                f.a = pa;
                f.b = pb;
                f.trigger = trig;
                if (!trig && f.points.size() < 8) {
                    const glm::vec3 at =
                        (toGlm(pt.getPositionWorldOnA()) + toGlm(pt.getPositionWorldOnB())) * 0.5f;
                    f.points.push_back({at, normal, dist});
                }
            }
        }
        std::vector<Event> events;
        for (auto it = contacts.begin(); it != contacts.end();) {
            auto f = found.find(it->first);
            if (f == found.end() || f->second.trigger != it->second.trigger) {
                events.push_back(makeEvent(it->first, it->second,
                                           it->second.trigger ? EventKind::TriggerExit
                                                              : EventKind::CollisionExit));
                it = contacts.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, f] : found) {
            if (contacts.count(key)) {
                continue;
            }
            Contact c{f.a, f.b, f.trigger, nextSerial++};
            contacts.emplace(key, c);
            Event e =
                makeEvent(key, c, f.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter);
            e.points = f.points;
            events.push_back(std::move(e));
        }
        std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
            const bool ex = !isEnter(x.kind);
            const bool ey = !isEnter(y.kind);
            if (ex != ey) {
                return ex;
            }
            return x.key < y.key;
        });
        return events;
    }

    bool eventValid(const Event& e) const {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b || a->gameObject().pendingRemoval() || b->gameObject().pendingRemoval()) {
            return false;
        }
        if (isEnter(e.kind)) {
            auto it = contacts.find(e.key);
            return it != contacts.end() && it->second.serial == e.serial;
        }
        return true;
    }

    // Delivers to the live behaviours of self's object; `flipped` when self is b.
    void send(const Event& e, bool flipped) {
        Collider* self = (flipped ? e.b : e.a).get();
        GameObject& go = self->gameObject();
        std::vector<Ref<Behaviour>> targets;
        for (const auto& c : go.components()) {
            if (auto* beh = dynamic_cast<Behaviour*>(c.get()); beh && beh->isActiveAndEnabled()) {
                targets.emplace_back(beh);
            }
        }
        if (targets.empty()) {
            return;
        }
        if (isTriggerKind(e.kind)) {
            for (const Ref<Behaviour>& t : targets) {
                Behaviour* beh = t.get();
                Collider* other = (flipped ? e.a : e.b).get();
                if (!beh || !beh->isActiveAndEnabled() || !other) {
                    continue;
                }
                if (isEnter(e.kind)) {
                    beh->onTriggerEnter(*other);
                } else {
                    beh->onTriggerExit(*other);
                }
            }
            return;
        }
        Collision info;
        info.collider = flipped ? e.a : e.b;
        info.thisCollider = flipped ? e.b : e.a;
        if (Collider* other = info.collider.get()) {
            info.gameObject = Ref<GameObject>(&other->gameObject());
        }
        info.rigidbody = flipped ? e.rbA : e.rbB;
        info.relativeVelocity = flipped ? e.velA - e.velB : e.velB - e.velA;
        info.contacts = e.points;
        if (flipped) {
            for (ContactPoint& p : info.contacts) {
                p.normal = -p.normal;
            }
        }
        for (const Ref<Behaviour>& t : targets) {
            Behaviour* beh = t.get();
            if (!beh || !beh->isActiveAndEnabled()) {
                continue;
            }
            if (isEnter(e.kind)) {
                beh->onCollisionEnter(info);
            } else {
                beh->onCollisionExit(info);
            }
        }
    }

    void dispatch(const Event& e) {
        if (!eventValid(e)) {
            return;
        }
        send(e, false);
        if (!eventValid(e)) {
            return;
        }
        send(e, true);
    }

    void deliver(std::vector<Event> events) {
        pending = std::move(events);
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].done) {
                continue;
            }
            pending[i].done = true;
            const Event e = pending[i]; // the vector may be scanned (not grown) meanwhile
            dispatch(e);
        }
        pending.clear();
    }

    // --- joints
    void addJoint(Joint& j) {
        if (j.joint_) {
            return;
        }
        auto owned = std::make_unique<detail::PhysicsJoint>();
        owned->joint = &j;
        j.joint_ = owned.get();
        j.physics_ = &owner;
        joints.push_back(std::move(owned));
    }

    void dropConstraint(detail::PhysicsJoint& pj) {
        if (pj.constraint) {
            dyn.removeConstraint(pj.constraint.get());
            pj.constraint.reset();
        }
        pj.a = pj.b = nullptr;
    }

    void removeJoint(Joint& j) {
        detail::PhysicsJoint* pj = j.joint_;
        if (!pj) {
            return;
        }
        dropConstraint(*pj);
        j.joint_ = nullptr;
        j.physics_ = nullptr;
        std::erase_if(joints, [&](const auto& u) { return u.get() == pj; });
    }

    // Before a body's simulation state goes, the constraints on it go.
    void dropJointsOn(const btRigidBody* bt) {
        for (auto& pj : joints) {
            if (pj->constraint && (pj->a == bt || pj->b == bt)) {
                dropConstraint(*pj);
            }
        }
    }

    PhysicsBody* liveBody(Rigidbody* rb) const {
        return rb && rb->physics_ == &owner && rb->body_ && rb->body_->inWorld ? rb->body_
                                                                               : nullptr;
    }

    // Makes, keeps or drops each joint's constraint to match its bodies now.
    void syncJoints() {
        for (auto& u : joints) {
            detail::PhysicsJoint& pj = *u;
            Joint& j = *pj.joint;
            PhysicsBody* a = liveBody(j.gameObject().getComponent<Rigidbody>());
            PhysicsBody* b = liveBody(j.connectedBody.get());
            const bool wanted =
                a && b && a != b && (!a->applied.kinematic || !b->applied.kinematic);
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

    void makeConstraint(detail::PhysicsJoint& pj, PhysicsBody& a, PhysicsBody& b) {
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

    void step(float dt) {
        sync();
        syncJoints();
        dyn.stepSimulation(dt, 0, dt);
        writeBack();
        deliver(collectContacts());
    }

    void setGravity(const glm::vec3& g) {
        gravity = g;
        dyn.setGravity(toBt(g));
        for (auto& b : bodies) {
            if (b->applied.gravity && !b->applied.kinematic) {
                b->bt->setGravity(toBt(g));
                b->bt->activate(true);
            }
        }
    }

    // --- queries
    struct RayHitRecord {
        PhysicsProxy* proxy = nullptr;
        float fraction = 1.0f;
        glm::vec3 normal{0.0f};
    };

    // Whether a world point lies inside the (primitive) shape of p.
    bool inside(const PhysicsProxy& p, const glm::vec3& point) const {
        if (!p.shape) {
            return false;
        }
        btTransform t;
        if (p.role == Role::BodySolid) {
            t = p.body->bt->getWorldTransform() * p.body->frame.inverse() * p.offset;
        } else if (p.co) {
            t = p.co->getWorldTransform();
        } else {
            return false;
        }
        const btVector3 local = t.invXform(toBt(point));
        const float eps = 1.0e-5f;
        switch (p.shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape&>(*p.shape).getHalfExtentsWithMargin();
            return std::abs(local.x()) <= h.x() + eps && std::abs(local.y()) <= h.y() + eps &&
                   std::abs(local.z()) <= h.z() + eps;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return local.length() <= static_cast<const btSphereShape&>(*p.shape).getRadius() + eps;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(*p.shape);
            const int up = c.getUpAxis();
            btVector3 q = local;
            q[up] = std::max(0.0f, std::abs(q[up]) - c.getHalfHeight());
            return q.length() <= c.getRadius() + eps;
        }
        default:
            return false;
        }
    }

    std::vector<RayHitRecord> castRay(const glm::vec3& origin, const glm::vec3& direction,
                                      float maxDistance, std::uint32_t mask, bool triggers,
                                      float& length) const {
        std::vector<RayHitRecord> out;
        const float dl = glm::length(direction);
        if (!(dl > 1.0e-12f) || !(maxDistance > 0.0f) || std::isnan(maxDistance)) {
            return out;
        }
        length = std::min(maxDistance, kMaxRayLength);
        const glm::vec3 dir = direction / dl;
        const btVector3 from = toBt(origin);
        const btVector3 to = toBt(origin + dir * length);
        struct Collector : btCollisionWorld::RayResultCallback {
            const Impl* impl = nullptr;
            std::uint32_t mask = 0;
            bool triggers = false;
            std::vector<RayHitRecord>* out = nullptr;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return impl->queryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject),
                                          mask, triggers, nullptr);
            }
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                     bool worldNormal) override {
                const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
                RayHitRecord h;
                h.proxy = impl->resolve(r.m_collisionObject, index);
                if (!h.proxy) {
                    return m_closestHitFraction;
                }
                h.fraction = r.m_hitFraction;
                const btVector3 n =
                    worldNormal
                        ? r.m_hitNormalLocal
                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
                h.normal = toGlm(n.length2() > 0 ? n.normalized() : n);
                m_collisionObject = r.m_collisionObject;
                out->push_back(h);
                return m_closestHitFraction;
            }
        } collector;
        collector.impl = this;
        collector.mask = mask;
        collector.triggers = triggers;
        collector.out = &out;
        collector.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        dyn.rayTest(from, to, collector);
        std::erase_if(out, [&](const RayHitRecord& h) { return inside(*h.proxy, origin); });
        return out;
    }

    RaycastHit makeHit(const RayHitRecord& h, const glm::vec3& origin, const glm::vec3& dir,
                       float length) const {
        RaycastHit hit;
        hit.distance = h.fraction * length;
        hit.point = origin + dir * hit.distance;
        hit.normal = h.normal;
        fillHit(hit, h.proxy);
        return hit;
    }

    static void fillHit(RaycastHit& hit, const PhysicsProxy* p) {
        hit.collider = Ref<Collider>(p->collider);
        hit.gameObject = Ref<GameObject>(p->go);
        hit.rigidbody = p->body ? Ref<Rigidbody>(p->body->rb) : Ref<Rigidbody>();
    }

    static std::unique_ptr<btConvexShape> queryCapsule(const glm::vec3& p1, const glm::vec3& p2,
                                                       float radius, btTransform& frame) {
        const glm::vec3 axis = p2 - p1;
        const float len = glm::length(axis);
        const float r = std::max(radius, kMinExtent);
        frame.setIdentity();
        frame.setOrigin(toBt((p1 + p2) * 0.5f));
        if (len < 1.0e-6f) {
            return std::make_unique<btSphereShape>(r);
        }
        const btVector3 a = toBt(axis / len);
        const btVector3 y(0, 1, 0);
        const btVector3 c = y.cross(a);
        const float d = y.dot(a);
        if (c.length2() < 1.0e-12f) {
            frame.setRotation(d > 0 ? btQuaternion::getIdentity()
                                    : btQuaternion(btVector3(1, 0, 0), SIMD_PI));
        } else {
            frame.setRotation(btQuaternion(c.normalized(), std::acos(std::clamp(d, -1.0f, 1.0f))));
        }
        return std::make_unique<btCapsuleShape>(r, len);
    }
};

bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                         btBroadphaseProxy* b) const {
    return impl->pairAllowed(static_cast<const btCollisionObject*>(a->m_clientObject),
                             static_cast<const btCollisionObject*>(b->m_clientObject));
}

namespace {

float materialValue(const btCollisionObjectWrapper* w, bool friction) {
    const PhysicsProxy* p =
        static_cast<const PhysicsProxy*>(w->getCollisionShape()->getUserPointer());
    const btCollisionObject* o = w->getCollisionObject();
    if (!p) {
        if (o->getUserIndex() == kProxyTag) {
            p = static_cast<const PhysicsProxy*>(o->getUserPointer());
        } else if (o->getUserIndex() == kBodyTag) {
            const auto* b = static_cast<const PhysicsBody*>(o->getUserPointer());
            p = b->children.empty() ? nullptr : b->children.front();
        }
    }
    if (!p) {
        return friction ? 0.6f : 0.0f;
    }
    return friction ? std::max(0.0f, p->collider->friction)
                    : std::clamp(p->collider->bounciness, 0.0f, 1.0f);
}

bool combineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
    cp.m_combinedFriction = (materialValue(w0, true) + materialValue(w1, true)) * 0.5f;
    cp.m_combinedRestitution = (materialValue(w0, false) + materialValue(w1, false)) * 0.5f;
    return true;
}

std::vector<PhysicsWorld*>& physicsWorlds() {
    static std::vector<PhysicsWorld*> list;
    return list;
}

} // namespace

PhysicsWorld::Impl::Impl(PhysicsWorld& o)
    : owner(o), dispatcher(&config), dyn(&dispatcher, &broadphase, &solver, &config) {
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
    world_.addSubsystem(this);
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
    world_.removeSubsystem(this);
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

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit, std::uint32_t layerMask, bool hitTriggers) const {
    float length = 0.0f;
    auto hits = impl_->castRay(origin, direction, maxDistance, layerMask, hitTriggers, length);
    if (hits.empty()) {
        return false;
    }
    const auto best = std::min_element(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
        return x.fraction < y.fraction;
    });
    hit = impl_->makeHit(*best, origin, glm::normalize(direction), length);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const glm::vec3& origin,
                                                 const glm::vec3& direction, float maxDistance,
                                                 std::uint32_t layerMask, bool hitTriggers) const {
    float length = 0.0f;
    auto hits = impl_->castRay(origin, direction, maxDistance, layerMask, hitTriggers, length);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& x, const auto& y) { return x.fraction < y.fraction; });
    std::vector<RaycastHit> out;
    std::vector<const PhysicsProxy*> seen;
    for (const auto& h : hits) {
        if (std::find(seen.begin(), seen.end(), h.proxy) != seen.end()) {
            continue;
        }
        seen.push_back(h.proxy);
        out.push_back(impl_->makeHit(h, origin, glm::normalize(direction), length));
    }
    return out;
}

bool PhysicsWorld::capsuleCast(const glm::vec3& point1, const glm::vec3& point2, float radius,
                               const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                               std::uint32_t layerMask, bool hitTriggers,
                               const GameObject* ignoreObject) const {
    const float dl = glm::length(direction);
    if (!(dl > 1.0e-12f) || !(maxDistance > 0.0f)) {
        return false;
    }
    const glm::vec3 dir = direction / dl;
    const float length = std::min(maxDistance, kMaxRayLength);
    btTransform from;
    auto shape = Impl::queryCapsule(point1, point2, radius, from);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + toBt(dir * length));
    struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
        using ClosestConvexResultCallback::ClosestConvexResultCallback;
        const Impl* impl = nullptr;
        std::uint32_t mask = 0;
        bool triggers = false;
        const GameObject* ignore = nullptr;
        PhysicsProxy* proxy = nullptr;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(p->m_clientObject), mask,
                                      triggers, ignore);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool worldNormal) override {
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
            PhysicsProxy* p = impl->resolve(r.m_hitCollisionObject, index);
            if (!p) {
                return m_closestHitFraction;
            }
            proxy = p;
            return ClosestConvexResultCallback::addSingleResult(r, worldNormal);
        }
    } sweep(from.getOrigin(), to.getOrigin());
    sweep.impl = impl_.get();
    sweep.mask = layerMask;
    sweep.triggers = hitTriggers;
    sweep.ignore = ignoreObject;
    impl_->dyn.convexSweepTest(shape.get(), from, to, sweep);
    if (!sweep.hasHit() || !sweep.proxy) {
        return false;
    }
    hit = RaycastHit{};
    hit.distance = sweep.m_closestHitFraction * length;
    hit.point = toGlm(sweep.m_hitPointWorld);
    glm::vec3 n = toGlm(sweep.m_hitNormalWorld);
    const float nl = glm::length(n);
    n = nl > 1.0e-12f ? n / nl : -dir;
    if (glm::dot(n, dir) > 0.0f) {
        n = -n;
    }
    hit.normal = n;
    Impl::fillHit(hit, sweep.proxy);
    return true;
}

std::vector<Overlap> PhysicsWorld::overlapCapsule(const glm::vec3& point1, const glm::vec3& point2,
                                                  float radius, std::uint32_t layerMask,
                                                  const GameObject* ignoreObject) const {
    btTransform frame;
    auto shape = Impl::queryCapsule(point1, point2, radius, frame);
    btCollisionObject probe;
    probe.setCollisionShape(shape.get());
    probe.setWorldTransform(frame);
    struct Collect : btCollisionWorld::ContactResultCallback {
        const Impl* impl = nullptr;
        const btCollisionObject* probe = nullptr;
        std::uint32_t mask = 0;
        const GameObject* ignore = nullptr;
        std::vector<std::pair<PhysicsProxy*, Overlap>> found;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(p->m_clientObject), mask,
                                      false, ignore);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                 int index0, const btCollisionObjectWrapper* w1, int,
                                 int index1) override {
            if (!(cp.getDistance() < 0.0f)) {
                return 0;
            }
            const bool probeIsA = w0->getCollisionObject() == probe;
            const btCollisionObjectWrapper* other = probeIsA ? w1 : w0;
            PhysicsProxy* p =
                impl->resolve(other->getCollisionObject(), probeIsA ? index1 : index0);
            if (!p) {
                return 0;
            }
            const glm::vec3 n = toGlm(probeIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
            const float depth = -cp.getDistance();
            for (auto& [q, o] : found) {
                if (q == p) {
                    if (depth > o.depth) {
                        o.depth = depth;
                        o.normal = n;
                    }
                    return 0;
                }
            }
            Overlap o;
            o.collider = Ref<Collider>(p->collider);
            o.normal = n;
            o.depth = depth;
            found.emplace_back(p, o);
            return 0;
        }
    } collect;
    collect.impl = impl_.get();
    collect.probe = &probe;
    collect.mask = layerMask;
    collect.ignore = ignoreObject;
    impl_->dyn.contactTest(&probe, collect);
    std::vector<Overlap> out;
    for (auto& [p, o] : collect.found) {
        out.push_back(o);
    }
    std::sort(out.begin(), out.end(),
              [](const Overlap& x, const Overlap& y) { return x.depth > y.depth; });
    return out;
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.bodies = static_cast<int>(impl_->bodies.size());
    s.colliders = static_cast<int>(impl_->proxies.size());
    s.touchingPairs = static_cast<int>(impl_->contacts.size());
    s.broadphasePairs = impl_->dyn.getPairCache()->getNumOverlappingPairs();
    return s;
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

void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
    if (!body_) {
        if (mode == ForceMode::VelocityChange) {
            velocity_ += force;
        } else if (mode == ForceMode::Impulse && mass > 0.0f) {
            velocity_ += force / mass;
        }
        return;
    }
    if (body_->applied.kinematic) {
        return;
    }
    btRigidBody& r = *body_->bt;
    switch (mode) {
    case ForceMode::Force:
        r.applyCentralForce(toBt(force));
        break;
    case ForceMode::Acceleration:
        r.applyCentralForce(toBt(force) / r.getInvMass());
        break;
    case ForceMode::Impulse:
        r.applyCentralImpulse(toBt(force));
        break;
    case ForceMode::VelocityChange:
        r.setLinearVelocity(r.getLinearVelocity() + toBt(force));
        break;
    }
    r.activate(true);
}

void Rigidbody::movePosition(const glm::vec3& position) {
    if (body_) {
        body_->movePosition = position;
    } else {
        gameObject().setPosition(position);
    }
}

void Rigidbody::moveRotation(const glm::quat& rotation) {
    if (body_) {
        body_->moveRotation = rotation;
    } else {
        gameObject().setRotation(rotation);
    }
}

void Rigidbody::wakeUp() {
    if (body_) {
        body_->bt->activate(true);
    }
}

void Rigidbody::sleep() {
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

Rigidbody* Collider::attachedRigidbody() const {
    return proxy_ && proxy_->body ? proxy_->body->rb : nullptr;
}

bool Collider::bounds(glm::vec3& min, glm::vec3& max) const {
    if (!proxy_ || !proxy_->shape) {
        return false;
    }
    btTransform t;
    if (proxy_->role == Role::BodySolid) {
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
