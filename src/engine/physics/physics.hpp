#pragma once
// 3D physics: rigid bodies, colliders, trigger and contact call-backs, ray casts,
// layer filtering, a character mover and baked mesh collision.
//
// One PhysicsWorld serves one World (the Engine creates and owns one; tests may
// create World + PhysicsWorld directly, the PhysicsWorld going first at the end).
// It joins the frame as a Service and runs one simulation step of exactly
// `Time::fixedDeltaTime` (0.02 s by default: 50 steps per second) per physics step
// of the world, right after the behaviours' fixedUpdate, so a velocity written in
// fixedUpdate moves a body by velocity x step in that step.
//
// Bodies and colliders
//   - A Collider belongs to the Rigidbody on its own object; a collider on an object
//     without a live Rigidbody is static. Static colliders moved by game code follow
//     on the next step. Shapes use the object's lossy (world) scale; changes to a
//     collider's fields (size, radius, mesh, isTrigger...) are picked up on the next
//     step.
//   - A component takes part while it is live (enabled, on an object active in the
//     hierarchy); switching it off removes it from the simulation at once.
//   - Before each step: a body whose object was moved or turned by game code since
//     physics last wrote it is teleported there (its velocity is kept); kinematic
//     bodies follow their objects. After the step: dynamic bodies write their
//     position and rotation back to their objects (a rotation with all three axes
//     frozen stays as game code set it).
//   - A body with one collider turns about that shape's centre; with several, about
//     its object's origin (and continuous detection then has no effect). A
//     non-convex MeshCollider on a non-kinematic Rigidbody collides as its hull.
//   - Friction and bounciness of two touching colliders combine by their average.
//
// Contacts (found from the real shapes, never from bounding boxes)
//   - Solid contact: the shapes are within 0.01 units; trigger overlap: the shapes
//     interpenetrate. A step finds contacts where the bodies were as it began (as
//     the last step and game code left them) and delivers them after the step and
//     its write-back, to every live Behaviour on BOTH objects: exits first, then
//     enters, each exactly once per start/end of touching.
//   - A trigger reports against a collider that has a Rigidbody (dynamic or
//     kinematic) or is a CharacterMover, on either side; two static colliders never
//     report. Solid contacts need a non-kinematic body on one side.
//   - A collider that stops being live while touching (switched off, its object
//     deactivated, or the collider component removed on its own) sends the leave /
//     end calls at once, from inside that call, to the live behaviours of both
//     objects. An object that is itself being removed (world.remove, scene unloads)
//     goes silently: nothing is sent to or about it.
//   - Collision::relativeVelocity is the other body's velocity minus this one's, as
//     it was before the step; contact normals point from the other collider towards
//     this one.
//
// Layers
//   - ignoreLayerCollision(a, b) takes effect at once, also for bodies already
//     touching (their contact ends with the next step). An object's layer change is
//     picked up on the next step. The layer matrix also filters triggers and the
//     CharacterMover; ray casts filter by their own layer mask.
//
// Queries (raycast, capsuleCast, overlapCapsule) see the world as the last step left
// it, plus colliders switched on or off since; call syncTransforms() first to see
// objects moved by game code since. A ray that starts inside a collider does not hit
// that collider.
//
// Sleep: a body whose speed stays below sqrt(2 x sleepThreshold) for two seconds
// sleeps until something touches or wakes it; sleepThreshold 0 never sleeps.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class PhysicsWorld;
class Rigidbody;
class Joint;

namespace detail {
struct PhysicsBody;  // simulation state of a live Rigidbody (physics.cpp)
struct PhysicsProxy; // simulation state of a live Collider (physics.cpp)
} // namespace detail

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
// Every layer but 2 ("Ignore Raycast"), for callers that want that convention.
constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << 2);

// ---------------------------------------------------------------------------
class Rigidbody : public Component {
public:
    // Scene-set values; game code may write them at any time (picked up on the
    // next step) or use the setters below (at once).
    float mass = 1.0f;
    bool isKinematic = false;
    bool useGravity = true;
    float drag = 0.0f;         // linear velocity decays as exp(-drag x t)
    float angularDrag = 0.05f; // likewise for the angular velocity
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    bool continuous = false;       // continuous collision detection against fast motion
    float sleepThreshold = 0.005f; // mass-normalised kinetic energy; 0 = never sleep

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const; // radians per second, world axes
    void setAngularVelocity(const glm::vec3& w);

    void setKinematic(bool on);
    void setContinuous(bool on);
    void setSleepThreshold(float threshold);
    void setUseGravity(bool on);

    // Kinematic: reaches the point over the next step, pushing what is in the way.
    // Dynamic: is placed there before the next step.
    void movePosition(const glm::vec3& position);

    void wakeUp();
    void sleep();
    bool isSleeping() const;

protected:
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class PhysicsWorld;
    detail::PhysicsBody* body_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    // Kept while the body is not simulated.
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
};

// ---------------------------------------------------------------------------
// A collider field the simulation builds shapes from. It reads like the value it
// holds, and every write counts in colliderFieldWrites(), so a step after which no
// such field was written need not compare hundreds of standing colliders' fields
// with what their shapes were built from.
namespace detail {
inline std::uint64_t colliderFieldWrites_ = 0; // main thread only
} // namespace detail
inline std::uint64_t colliderFieldWrites() {
    return detail::colliderFieldWrites_;
}

template <class T> class ColliderField {
public:
    ColliderField() = default;
    ColliderField(const T& v) : value_(v) {} // NOLINT: reads and writes as a T
    ColliderField(const ColliderField&) = default;
    ColliderField& operator=(const ColliderField& other) { return *this = other.value_; }
    ColliderField& operator=(const T& v) {
        value_ = v;
        ++detail::colliderFieldWrites_;
        return *this;
    }
    template <class U> ColliderField& operator+=(const U& u) { return *this = value_ + u; }
    template <class U> ColliderField& operator-=(const U& u) { return *this = value_ - u; }
    template <class U> ColliderField& operator*=(const U& u) { return *this = value_ * u; }
    template <class U> ColliderField& operator/=(const U& u) { return *this = value_ / u; }
    operator const T&() const { return value_; } // NOLINT
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }

    // Library operators that are templates (glm's, std::string's) do not see through
    // the conversion, so the usual ones are spelt out. The field itself is ruled out
    // in the template's parameters, not in a requires-clause: some compilers still
    // work out the return type first, and a T converts to a field, so that recurses.
    friend bool operator==(const ColliderField& a, const T& b) { return a.value_ == b; }
#define ENGINE_COLLIDER_FIELD_OP(op)                                                               \
    template <class U, std::enable_if_t<!std::is_same_v<U, ColliderField>, int> = 0>              \
    friend auto operator op(const ColliderField& a, const U& b)                                    \
        ->decltype(std::declval<const T&>() op b) {                                                \
        return a.get() op b;                                                                       \
    }                                                                                              \
    template <class U, std::enable_if_t<!std::is_same_v<U, ColliderField>, int> = 0>              \
    friend auto operator op(const U& a, const ColliderField& b)                                    \
        ->decltype(a op std::declval<const T&>()) {                                                \
        return a op b.get();                                                                       \
    }
    ENGINE_COLLIDER_FIELD_OP(+)
    ENGINE_COLLIDER_FIELD_OP(-)
    ENGINE_COLLIDER_FIELD_OP(*)
    ENGINE_COLLIDER_FIELD_OP(/)
#undef ENGINE_COLLIDER_FIELD_OP

private:
    T value_{};
};

// ---------------------------------------------------------------------------
// The base of every collider shape. Not created on its own.
class Collider : public Component {
public:
    ColliderField<bool> isTrigger = false;
    float friction = 0.6f;   // 0 = ice; combined with the other collider's by average
    float bounciness = 0.0f; // 0 = no bounce, 1 = no energy lost

    // The live Rigidbody on this collider's object that simulates it, or nullptr.
    Rigidbody* attachedRigidbody() const;
    // World-space bounding box of the simulated shape; false while not simulated.
    bool bounds(glm::vec3& min, glm::vec3& max) const;

protected:
    Collider() = default;
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class PhysicsWorld;
    detail::PhysicsProxy* proxy_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};

class BoxCollider : public Collider {
public:
    ColliderField<glm::vec3> center{glm::vec3(0.0f)};
    ColliderField<glm::vec3> size{glm::vec3(1.0f)};
};

class SphereCollider : public Collider {
public:
    ColliderField<glm::vec3> center{glm::vec3(0.0f)};
    ColliderField<float> radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    ColliderField<glm::vec3> center{glm::vec3(0.0f)};
    ColliderField<float> radius = 0.5f;
    ColliderField<float> height = 2.0f; // end to end, caps included
    ColliderField<int> direction = 1;   // axis: 0 = X, 1 = Y, 2 = Z
};

// Collision geometry from a mesh of the MeshLibrary, by name. Non-convex meshes use
// the baked triangle data (PhysicsWorld::bakeMesh); an unknown or broken mesh logs a
// warning naming the object and the mesh, and the collider then takes no part.
class MeshCollider : public Collider {
public:
    ColliderField<std::string> mesh;
    ColliderField<bool> convex = false;
};

// ---------------------------------------------------------------------------
// A collider-based mover (for walkers and fliers that are not rigid bodies): an
// upright capsule that moves only when told to, sweeping through the world and
// sliding along what it hits. Triggers see it as a body; dynamic bodies collide
// with it as with an immovable object.
enum CollisionFlags : std::uint32_t {
    CollisionNone = 0,
    CollisionSides = 1,
    CollisionAbove = 2,
    CollisionBelow = 4,
};

class CharacterMover : public Collider {
public:
    ColliderField<float> radius = 0.5f;
    ColliderField<float> height = 2.0f; // end to end, caps included
    ColliderField<glm::vec3> center{
        glm::vec3(0.0f)};     // offset of the capsule's middle from the object's origin
    float skinWidth = 0.08f;  // gap kept from what it touches
    float stepOffset = 0.3f;  // ledges up to this height are stepped onto
    float slopeLimit = 45.0f; // degrees; steeper ground counts as a wall

    // Moves the object by `displacement` (world units; no gravity is added), sliding
    // along walls and floors. Returns the CollisionFlags of what was hit.
    std::uint32_t move(const glm::vec3& displacement);
    bool isGrounded() const { return (flags_ & CollisionBelow) != 0; }
    std::uint32_t collisionFlags() const { return flags_; }
    // The displacement actually made by the last move.
    const glm::vec3& lastMotion() const { return lastMotion_; }

private:
    std::uint32_t flags_ = CollisionNone;
    glm::vec3 lastMotion_{0.0f};
};

// ---------------------------------------------------------------------------
struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // from the other collider towards this one
    float separation = 0.0f; // negative when the shapes overlap
};

// What onCollisionEnter / onCollisionExit receive, seen from the receiving object.
struct Collision {
    Ref<Collider> collider;     // the other collider
    Ref<GameObject> gameObject; // the other object
    Ref<Rigidbody> rigidbody;   // the other body, when it has one
    Ref<Collider> thisCollider;
    std::vector<ContactPoint> contacts; // empty on exit
    glm::vec3 relativeVelocity{0.0f};
};

// A start or end of touching found by the last step, in the order behaviours hear
// of them (all ends, then all starts, each by collider pair).
struct ContactEvent {
    ContactKind kind = ContactKind::TriggerEnter;
    Ref<Collider> a, b;
    Ref<Rigidbody> rigidbodyA, rigidbodyB;      // when the side has a body
    glm::vec3 velocityA{0.0f}, velocityB{0.0f}; // the bodies' velocities before the step
    std::vector<ContactPoint> points;           // solid starts only; normals from b towards a
};

// Which colliders a query sees: those whose object's layer is in layerMask,
// triggers only when hitTriggers, and none on ignoreObject.
struct QueryFilter {
    std::uint32_t layerMask = kAllLayers;
    bool hitTriggers = false;
    const GameObject* ignoreObject = nullptr;
};

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Ref<Collider> collider;
    Ref<GameObject> gameObject; // tag and name through it
    Ref<Rigidbody> rigidbody;
};

// Overlap of a query shape with a collider: pushing the query shape `depth` along
// `normal` separates the two.
struct Overlap {
    Ref<Collider> collider;
    glm::vec3 normal{0.0f};
    float depth = 0.0f;
};

// Summary of baked triangle data, to compare bakes.
struct BakedMeshInfo {
    int vertices = 0;
    int triangles = 0;
    int bvhNodes = 0;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    std::uint64_t checksum = 0; // over vertices, indices and the bounding-volume tree
};

// ---------------------------------------------------------------------------
class PhysicsWorld : public Service {
public:
    // Joins `world` (as a service) and takes in the bodies and colliders already
    // live there.
    explicit PhysicsWorld(World& world);
    // The same, then applies the project settings file when it exists (a broken
    // one is logged and changes nothing).
    PhysicsWorld(World& world, const std::filesystem::path& settingsFile);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics world of `world`, or nullptr.
    static PhysicsWorld* of(const World& world);
    World& world() const { return world_; }

    glm::vec3 gravity() const;
    void setGravity(const glm::vec3& g);

    // The nearest collider along the ray within maxDistance that the filter lets
    // through. A zero direction hits nothing.
    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit& hit, const QueryFilter& filter = {}) const;
    // Every collider along the ray (each once, at its nearest hit), nearest first.
    std::vector<RaycastHit> raycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                       float maxDistance, const QueryFilter& filter = {}) const;
    // Sweeps the capsule with cap centres point1 and point2.
    bool capsuleCast(const glm::vec3& point1, const glm::vec3& point2, float radius,
                     const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                     const QueryFilter& filter = {}) const;
    // Many sphere sweeps inside one box, each answered as capsuleCast would (below).
    class SphereSweeps;
    // Solid colliders the capsule overlaps, with the way out of each (triggers are
    // never overlapped, whatever the filter's hitTriggers).
    std::vector<Overlap> overlapCapsule(const glm::vec3& point1, const glm::vec3& point2,
                                        float radius, const QueryFilter& filter = {}) const;

    // Layer collision matrix (32 x 32, symmetric; everything collides at first).
    void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool layerCollisionIgnored(int layerA, int layerB) const;
    // The layers that collide with `layer`, as a mask.
    std::uint32_t collisionMask(int layer) const;

    // Project physics settings (assets/physics.json), all entries optional:
    //   {"format": "mazewing-physics", "version": 1, "gravity": [0, -9.81, 0],
    //    "ignoreLayerCollisions": [["Ignore Raycast", "Ragdoll"], [8, 13]]}
    // Layers by name or number. False, with a message naming the file and the
    // entry, when the file is unreadable or wrong; nothing is applied then.
    bool loadSettings(const std::filesystem::path& file, std::string& error);
    // The same from the file's text; `fileName` names it in the error.
    bool loadSettingsText(std::string_view text, const std::string& fileName, std::string& error);

    // Brings every collider and body to where its object is now (as the next step
    // would), so queries see objects moved by game code since the last step.
    void syncTransforms();

    // Builds and caches the non-convex collision data (triangles and their bounding
    // volume tree) of MeshLibrary mesh `meshId`. Thread-safe: worker threads may
    // bake different or equal ids at once. False, with the reason in `error`, when
    // the mesh is unknown or broken. A mesh replaced in the library is baked anew.
    static bool bakeMesh(int meshId, std::string* error = nullptr);
    static std::optional<BakedMeshInfo> bakedMeshInfo(int meshId);
    static void clearBakedMeshes();

    // The contact starts and ends of the last step (replaced by the next one).
    std::span<const ContactEvent> contactEvents() const;

    struct Stats {
        int bodies = 0;
        int colliders = 0;
        int touchingPairs = 0;
        int broadphasePairs = 0;
        // Bodies and colliders brought to where their objects had been moved, for the
        // last step (by it or by syncTransforms before it); objects that stood still
        // cost the step nothing.
        int syncedLastStep = 0;
        // Kinematic bodies with no solid collider, kept out of the broadphase.
        int bodiesAside = 0;
    };
    Stats stats() const;

    // Service
    void physicsStep(World& world, float step) override;
    void componentRemoved(Component& component) override;

private:
    friend class Rigidbody;
    friend class Collider;
    friend class CharacterMover;
    friend class Joint;
    struct Impl;
    World& world_;
    std::unique_ptr<Impl> impl_;
};

// Sphere sweeps made one after another inside one box with no step between them, as
// the camera's wall tests are. The broadphase is walked once for the whole box; each
// sweep then goes through only the colliders found there, in the broadphase's own
// order, and skips any that its path provably cannot touch before the nearest hit so
// far. So every answer is the one capsuleCast(from, from, radius, ...) gives, bit for
// bit, and a sweep that leaves the box is simply handed to capsuleCast. Use it only
// while the physics world stands still: no step, syncTransforms, or collider added,
// removed, switched, or moved between making it and its last sweep.
class PhysicsWorld::SphereSweeps {
public:
    // Gathers the colliders in the box that the layers and hitTriggers let through.
    SphereSweeps(const PhysicsWorld& physics, const glm::vec3& boxMin, const glm::vec3& boxMax,
                 std::uint32_t layerMask = kAllLayers, bool hitTriggers = false);
    ~SphereSweeps();
    SphereSweeps(const SphereSweeps&) = delete;
    SphereSweeps& operator=(const SphereSweeps&) = delete;

    // Sweeps the sphere of `radius` from `from` along `direction`: the answer of
    // capsuleCast(from, from, radius, direction, maxDistance, hit, filter) with the
    // layers and hitTriggers above and `ignoreObject`.
    bool sphereCast(const glm::vec3& from, float radius, const glm::vec3& direction,
                    float maxDistance, RaycastHit& hit,
                    const GameObject* ignoreObject = nullptr) const;

private:
    const PhysicsWorld& physics_;
    glm::vec3 min_;
    glm::vec3 max_;
    std::uint32_t layerMask_;
    bool hitTriggers_;
    // The broadphase's leaves in the order its ray walk visits them.
    std::vector<const void*> found_;
};

// The physics world of the current World, or nullptr.
PhysicsWorld* physics();

// Registers Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider,
// CharacterMover, HingeJoint and ConeTwistJoint with their fields.
void registerPhysicsTypes();

} // namespace engine
