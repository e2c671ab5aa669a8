// Collision shapes built from the collider fields.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

// Bullet's triangle mesh shapes serve only static and kinematic objects, so a mesh that is a solid
// part of a dynamic body becomes a convex hull even when `convex` is off. The answer follows the
// live kinematic setting, so switching that makes sameShapeFields() report a change and the shape
// is rebuilt.
bool PhysicsWorld::Impl::wantHull(const PhysicsProxy& p) const {
    if (p.kind != ShapeKind::Mesh) {
        return false;
    }
    const auto& m = static_cast<const MeshCollider&>(*p.collider);
    return m.convex || (p.role == Role::BodySolid && p.body && !settingsOf(*p.body->rb).kinematic);
}

// Scale is compared along with the fields because buildShape() works it into the shape and the
// offset. A proxy that was never built is never the same.
bool PhysicsWorld::Impl::sameParams(const PhysicsProxy& p, const glm::vec3& scale) const {
    return p.built && p.params.scale == scale && sameShapeFields(p);
}

// Compares against the raw field values that buildShape() stored, not the corrected ones. A radius
// of -1 therefore still matches after being built as 1, and causes no rebuild on each step. A
// field newly used by buildShape() must be stored and compared here too, or its changes go
// unnoticed.
bool PhysicsWorld::Impl::sameShapeFields(const PhysicsProxy& p) const {
    const ShapeParams& k = p.params;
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

// The flag is shared by all messages of a proxy, so a box with three bad sides logs one line.
// buildShape() clears it once a shape was made. The name table is indexed by `kind` and must keep
// the order of ShapeKind.
void PhysicsWorld::Impl::warnOnce(PhysicsProxy& p, const std::string& message) {
    if (!p.warned) {
        p.warned = true;
        static const char* const names[] = {"BoxCollider", "SphereCollider", "CapsuleCollider",
                                            "MeshCollider", "CharacterMover"};
        log::warning(std::string(names[static_cast<int>(p.kind)]) + " on '" + objectPath(*p.go) +
                     "': " + message);
    }
}

// Gives a usable extent for any input: -2 becomes 2 with a warning, NaN or infinity becomes
// kMinExtent with a warning, and 0 is raised to kMinExtent silently.
float PhysicsWorld::Impl::checkedExtent(PhysicsProxy& p, const char* field, float v) {
    if (!std::isfinite(v) || v < 0.0f) {
        warnOnce(p, std::string(field) + " must be a non-negative number; using its size");
        v = std::isfinite(v) ? std::abs(v) : 0.0f;
    }
    return std::max(v, kMinExtent);
}

// Fills in the proxy's shape, offset and stored params, but puts nothing into the simulation.
// Callers handle that: triggers and standing colliders are unplaced before and placed after, while
// the solids of a body are followed by rebuildBody().
void PhysicsWorld::Impl::buildShape(PhysicsProxy& p) {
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
        // btBoxShape takes half extents. Size (2, 1, 4) at scale (1, -3, 1) gives (1, 1.5, 2). The
        // signs are already gone here, so checkedExtent() can only object to values that are not
        // finite.
        const glm::vec3 half = as * glm::abs(c.size.get()) * 0.5f;
        shape = std::make_unique<btBoxShape>(btVector3(checkedExtent(p, "size", half.x),
                                                       checkedExtent(p, "size", half.y),
                                                       checkedExtent(p, "size", half.z)));
        break;
    }
    case ShapeKind::Sphere: {
        const auto& c = static_cast<const SphereCollider&>(*p.collider);
        k.center = center = c.center;
        k.radius = c.radius;
        // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale (1, 2,
        // 3) gives 1.5. The minimum is applied again below because a zero scale would undo the
        // first one.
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
        // `dir` indexes the scale vector below, so it must be 0 to 2 by then. The stored
        // k.direction keeps the raw value, so the correction is not taken for a change later.
        if (dir < 0 || dir > 2) {
            warnOnce(p,
                     "direction " + std::to_string(dir) + " is not 0 (X), 1 (Y) or 2 (Z); using Y");
            dir = 1;
        }
        const float along = as[dir];
        // The two axes other than `dir`, wrapping round: for Y these are Z and X. The larger one
        // scales the radius, which keeps the capsule round.
        const float across = std::max(as[(dir + 1) % 3], as[(dir + 2) % 3]);
        const float r = std::max(checkedExtent(p, "radius", c.radius) * across, kMinExtent);
        const float h = checkedExtent(p, "height", c.height) * along;
        // `height` counts the round caps, while Bullet wants only the straight part. Along Y with
        // radius 0.5, height 2 and scale (1, 3, 2), r is 1, h is 6 and the cylinder is 4. If h is
        // below 2r the result is a sphere of radius r.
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
        // A mover's capsule stands along Y, so X and Z scale its radius and Y its height.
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
        const int id = MeshLibrary::get().idOf(c.mesh.get());
        // A negative id means the name is unknown. The proxy then ends up with no shape but is
        // still marked as built.
        std::shared_ptr<const MeshData> data = id >= 0 ? MeshLibrary::get().find(id) : nullptr;
        if (!data) {
            if (!c.mesh->empty()) { // an empty name is a collider waiting for its mesh
                warnOnce(p, "no mesh named '" + c.mesh + "'");
            }
            break;
        }
        if (k.hull) {
            auto hull = std::make_unique<btConvexHullShape>();
            for (const glm::vec3& v : data->positions) {
                // The scale, with its sign, goes straight into the points. Passing false skips the
                // bounds update for each point, which is why recalcLocalAabb() must follow the
                // loop.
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
            // The baked mesh is unscaled and the wrapper below adds the scale. The wrapper only
            // points at the baked shape, so p.baked has to hold it for as long as the wrapper is
            // in use.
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
    // The user pointer leads from a Bullet shape back to its proxy, so the proxy must stay at the
    // same address. After a failed build `warned` stays set, which keeps repeated failures quiet.
    if (shape) {
        shape->setUserPointer(&p);
        p.warned = false;
    }
    // The centre is scaled with its sign: (1, 0, 0) at scale -2 on X lies at -2. No rotation is
    // needed, since the capsule classes already cover the three directions.
    p.offset = btTransform(btQuaternion::getIdentity(), toBt(center * s));
    p.params = std::move(k);
    p.shape = std::move(shape);
    // Set even without a shape, so sameParams() holds and a failed build is tried again only after
    // a field or the scale changes.
    p.built = true;
}

// An unknown type also comes back as Box, and buildShape() would then cast it wrongly. Check with
// isKnownCollider() first.
ShapeKind PhysicsWorld::Impl::kindOf(const Collider& c) {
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

// Must list the same types as kindOf(); a type added to one belongs in the other.
bool PhysicsWorld::Impl::isKnownCollider(const Collider& c) {
    return dynamic_cast<const BoxCollider*>(&c) || dynamic_cast<const SphereCollider*>(&c) ||
           dynamic_cast<const CapsuleCollider*>(&c) || dynamic_cast<const MeshCollider*>(&c) ||
           dynamic_cast<const CharacterMover*>(&c);
}

} // namespace engine
