// Ray casts, capsule sweeps and overlap tests.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

// Tells whether a point lies in a proxy's shape; castRay() uses it to discard colliders the ray
// starts in.
bool PhysicsWorld::Impl::inside(const PhysicsProxy& p, const glm::vec3& point) const {
    if (!p.shape) {
        return false;
    }
    btTransform t;
    // A solid that is part of a body has no transform of its own to read, so it is put together
    // from the body's transform, the inverse of the body's frame and the proxy's offset.
    if (p.role == Role::BodySolid) {
        t = p.body->bt->getWorldTransform() * p.body->frame.inverse() * p.offset;
    } else if (p.co) {
        t = p.co->getWorldTransform();
    } else {
        return false;
    }
    const btVector3 local = t.invXform(toBt(point));
    // A small tolerance, so that a point on the surface counts as inside despite rounding.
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
        // Removes the straight part of the capsule along its axis, which leaves a sphere test.
        // With half height 1 and radius 0.5, a point 1.3 up the axis comes down to 0.3 and is
        // inside.
        q[up] = std::max(0.0f, std::abs(q[up]) - c.getHalfHeight());
        return q.length() <= c.getRadius() + eps;
    }
    // Other shapes have no inside here, so a ray starting within one keeps its hits on it.
    default:
        return false;
    }
}

// Returns every hit along the ray, unsorted and possibly several for one proxy. `length` is
// written only for a usable ray, and the fractions in the records are shares of it.
std::vector<PhysicsWorld::Impl::RayHitRecord>
PhysicsWorld::Impl::castRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                            const QueryFilter& query, float& length) const {
    std::vector<RayHitRecord> out;
    const float dl = glm::length(direction);
    // Written as negations so that values that are not numbers are refused together with zero
    // lengths.
    if (!(dl > 1.0e-12f) || !(maxDistance > 0.0f) || std::isnan(maxDistance)) {
        return out;
    }
    // Caps an endless or huge distance, so the ray's end stays a finite point.
    length = std::min(maxDistance, kMaxRayLength);
    const glm::vec3 dir = direction / dl;
    const btVector3 from = toBt(origin);
    const btVector3 to = toBt(origin + dir * length);
    struct Collector : btCollisionWorld::RayResultCallback {
        const Impl* impl = nullptr;
        QueryFilter filter;
        std::vector<RayHitRecord>* out = nullptr;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject),
                                      filter);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool worldNormal) override {
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
            RayHitRecord h;
            // The index from the shape info lets resolve() tell apart the parts of one collision
            // object; without that info, 0 is used.
            h.proxy = impl->resolve(r.m_collisionObject, index);
            if (!h.proxy) {
                return m_closestHitFraction;
            }
            h.fraction = r.m_hitFraction;
            // Bullet may hand over the normal in the object's own frame, in which case it is
            // turned into world space.
            const btVector3 n = worldNormal ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() *
                                                  r.m_hitNormalLocal;
            h.normal = toGlm(n.length2() > 0 ? n.normalized() : n);
            m_collisionObject = r.m_collisionObject;
            out->push_back(h);
            // Returning the fraction unchanged leaves the ray at full length. Returning the hit's
            // own fraction would cut off everything behind it, and raycastAll() needs those hits.
            return m_closestHitFraction;
        }
    } collector;
    collector.impl = this;
    collector.filter = query;
    collector.out = &out;
    // Makes Bullet use its GJK convex cast for rays against convex shapes in place of its default
    // method.
    collector.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    dyn.rayTest(from, to, collector);
    std::erase_if(out, [&](const RayHitRecord& h) { return inside(*h.proxy, origin); });
    return out;
}

// `dir` must be of unit length and `length` the one castRay() set, or the distance and point come
// out wrong. A fraction of 0.25 on a length of 40 is a distance of 10.
RaycastHit PhysicsWorld::Impl::makeHit(const RayHitRecord& h, const glm::vec3& origin,
                                       const glm::vec3& dir, float length) const {
    RaycastHit hit;
    hit.distance = h.fraction * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = h.normal;
    fillHit(hit, h.proxy);
    return hit;
}

void PhysicsWorld::Impl::fillHit(RaycastHit& hit, const PhysicsProxy* p) {
    hit.collider = Ref<Collider>(p->collider);
    hit.gameObject = Ref<GameObject>(p->go);
    hit.rigidbody = p->body ? Ref<Rigidbody>(p->body->rb) : Ref<Rigidbody>();
}

// Places a Bullet capsule, which stands along y, so that its cap centres fall on p1 and p2. Their
// distance is the straight part alone, without the caps.
void PhysicsWorld::Impl::queryCapsule(const glm::vec3& p1, const glm::vec3& p2, float radius,
                                      btTransform& frame, QueryShape& shape) {
    const glm::vec3 axis = p2 - p1;
    const float len = glm::length(axis);
    const float r = std::max(radius, kMinExtent);
    frame.setIdentity();
    frame.setOrigin(toBt((p1 + p2) * 0.5f));
    // Ends that coincide give no axis to turn towards, so a sphere serves instead. sphereCast()
    // relies on this by passing the same point twice.
    if (len < 1.0e-6f) {
        shape.sphere.emplace(r);
        return;
    }
    const btVector3 a = toBt(axis / len);
    const btVector3 y(0, 1, 0);
    const btVector3 c = y.cross(a);
    const float d = y.dot(a);
    // When the axis is parallel to y the cross product vanishes and cannot be normalised. Pointing
    // up needs no turn, pointing down half a turn about x.
    if (c.length2() < 1.0e-12f) {
        frame.setRotation(d > 0 ? btQuaternion::getIdentity()
                                : btQuaternion(btVector3(1, 0, 0), SIMD_PI));
    } else {
        // Turns y onto the axis: for an axis along x this is 90 degrees about -z. The clamp keeps
        // a cosine of slightly over 1 from making acos fail.
        frame.setRotation(btQuaternion(c.normalized(), std::acos(std::clamp(d, -1.0f, 1.0f))));
    }
    shape.capsule.emplace(r, len);
}

// Picks the nearest of castRay()'s hits. On a miss it returns false and leaves `hit` as it was.
bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit, const QueryFilter& filter) const {
    float length = 0.0f;
    auto hits = impl_->castRay(origin, direction, maxDistance, filter, length);
    if (hits.empty()) {
        return false;
    }
    const auto best = std::min_element(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
        return x.fraction < y.fraction;
    });
    // A zero direction yields no hits, so normalising it here cannot divide by zero.
    hit = impl_->makeHit(*best, origin, glm::normalize(direction), length);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const glm::vec3& origin,
                                                 const glm::vec3& direction, float maxDistance,
                                                 const QueryFilter& filter) const {
    float length = 0.0f;
    auto hits = impl_->castRay(origin, direction, maxDistance, filter, length);
    // Nearest first, so the loop below meets each proxy's closest hit before its others and keeps
    // that one alone.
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

// The nearest hit of a sweep, through the filter; hits on nothing of ours don't count.
struct PhysicsWorld::Impl::SweepResult : btCollisionWorld::ClosestConvexResultCallback {
    using ClosestConvexResultCallback::ClosestConvexResultCallback;
    const Impl* impl = nullptr;
    QueryFilter filter;
    // The owner of the nearest hit so far, kept in step with the base class's closest fraction,
    // point and normal.
    PhysicsProxy* proxy = nullptr;
    bool needsCollision(btBroadphaseProxy* p) const override {
        return impl->queryAccepts(static_cast<btCollisionObject*>(p->m_clientObject), filter);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool worldNormal) override {
        const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        PhysicsProxy* p = impl->resolve(r.m_hitCollisionObject, index);
        if (!p) {
            // An unchanged fraction lets the sweep go on, so an object that resolves to nothing
            // cannot hide a collider behind it.
            return m_closestHitFraction;
        }
        proxy = p;
        return ClosestConvexResultCallback::addSingleResult(r, worldNormal);
    }
};

// Turns a finished sweep into a RaycastHit, or returns false without touching `hit` when nothing
// was struck.
bool PhysicsWorld::Impl::sweepHit(const SweepResult& sweep, const glm::vec3& dir, float length,
                                  RaycastHit& hit) {
    if (!sweep.hasHit() || !sweep.proxy) {
        return false;
    }
    hit = RaycastHit{};
    hit.distance = sweep.m_closestHitFraction * length;
    hit.point = toGlm(sweep.m_hitPointWorld);
    glm::vec3 n = toGlm(sweep.m_hitNormalWorld);
    const float nl = glm::length(n);
    // A missing normal is replaced by the reverse of the direction, and one that points along the
    // motion is turned round, so callers get a normal facing the incoming shape.
    n = nl > 1.0e-12f ? n / nl : -dir;
    if (glm::dot(n, dir) > 0.0f) {
        n = -n;
    }
    hit.normal = n;
    fillHit(hit, sweep.proxy);
    return true;
}

// Prepares a sweep for capsuleCast() and sphereCast(): unit direction, capped length, shape, and
// start and end transforms. False means the direction or distance is unusable, and the path must
// not be used.
bool PhysicsWorld::Impl::sweepPath(const glm::vec3& p1, const glm::vec3& p2, float radius,
                                   const glm::vec3& direction, float maxDistance, SweepPath& path) {
    const float dl = glm::length(direction);
    if (!(dl > 1.0e-12f) || !(maxDistance > 0.0f)) {
        return false;
    }
    path.dir = direction / dl;
    path.length = std::min(maxDistance, kMaxRayLength);
    queryCapsule(p1, p2, radius, path.start, path.shape);
    // The end copies the start with only its origin moved, so the shape does not turn on its way.
    path.end = path.start;
    path.end.setOrigin(path.start.getOrigin() + toBt(path.dir * path.length));
    return true;
}

// Runs a single closest-hit sweep through Bullet. Equal points make it a sphere cast, and `hit` is
// written only when true is returned.
bool PhysicsWorld::capsuleCast(const glm::vec3& point1, const glm::vec3& point2, float radius,
                               const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                               const QueryFilter& filter) const {
    Impl::SweepPath path;
    if (!Impl::sweepPath(point1, point2, radius, direction, maxDistance, path)) {
        return false;
    }
    Impl::SweepResult sweep(path.start.getOrigin(), path.end.getOrigin());
    sweep.impl = impl_.get();
    sweep.filter = filter;
    impl_->dyn.convexSweepTest(path.shape.get(), path.start, path.end, sweep);
    return Impl::sweepHit(sweep, path.dir, path.length, hit);
}

namespace {

// How much further than the sphere a collider must stay from a sweep's path to be
// passed over. A sweep reports a hit only within a millimetre of a surface; the rest
// covers rounding.
constexpr float kSweepSlack = 0.02f;

// Whether the segment a + t (b - a), for t from 0 to `until` (at most 1), comes
// within distance sqrt(within2) of the box -h..h.
bool comesWithin(const btVector3& a, const btVector3& b, const btVector3& h, float until,
                 float within2) {
    const btVector3 d = b - a;
    // The squared distance from the point at `t` to the box, summed from the overshoot on each
    // axis; an axis on which the point lies within the box adds nothing.
    auto at = [&](float t) {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = a[i] + t * d[i];
            const float out = std::max({-h[i] - x, x - h[i], 0.0f});
            sum += out * out;
        }
        return sum;
    };
    if (at(0.0f) <= within2) {
        return true;
    }
    // Between the times the segment crosses a face plane the distance squared is one
    // quadratic, least where its slope is nought or at an end of the piece.
    std::array<float, 8> cuts{};
    // Eight places are enough: the start, at most two face planes on each of three axes, and the
    // end.
    std::size_t n = 0;
    cuts[n++] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (d[i] != 0.0f) {
            for (const float bound : {-h[i], h[i]}) {
                const float t = (bound - a[i]) / d[i];
                if (t > 0.0f && t < until) {
                    // Inserts in ascending order. The 0 in the first place stops the shifting,
                    // since t is above 0.
                    std::size_t k = n++;
                    for (; cuts[k - 1] > t; --k) {
                        cuts[k] = cuts[k - 1];
                    }
                    cuts[k] = t;
                }
            }
        }
    }
    cuts[n++] = until;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const float t0 = cuts[k];
        const float t1 = cuts[k + 1];
        // No face plane is crossed inside a piece, so its middle shows for all of it which faces
        // are nearest.
        const float mid = 0.5f * (t0 + t1);
        float qa = 0.0f;
        float qb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = a[i] + mid * d[i];
            const float bound = x < -h[i] ? -h[i] : x > h[i] ? h[i] : x;
            if (bound != x) {
                qa += d[i] * d[i];
                qb += 2.0f * (a[i] - bound) * d[i];
            }
        }
        // The lowest point of the quadratic, kept within the piece. On one axis, from -5 with d =
        // 10 and h = 1, qa is 100 and qb is -80, so t = 0.4, just where the segment reaches -1. If
        // qa is 0 the distance is constant and either end will do.
        const float t = qa > 0.0f ? std::clamp(-qb / (2.0f * qa), t0, t1) : t0;
        if (at(t) <= within2 || at(t1) <= within2) {
            return true;
        }
    }
    return false;
}

// Where (as a share of the way from a to b) the segment first enters the box lo..hi,
// or 2 when it misses it.
float segmentEntry(const btVector3& a, const btVector3& b, const btVector3& lo,
                   const btVector3& hi) {
    // Narrows the span t0..t1 axis by axis to where the segment is between both planes. From 0 to
    // 10 against 4..6 the span is 0.4..0.6 and the entry 0.4; a start inside the box gives 0.
    float t0 = 0.0f;
    float t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        // A segment that does not move along this axis is either between the planes throughout or
        // misses the box altogether.
        if (d == 0.0f) {
            if (a[i] < lo[i] || a[i] > hi[i]) {
                return 2.0f;
            }
            continue;
        }
        float enter = (lo[i] - a[i]) / d;
        float leave = (hi[i] - a[i]) / d;
        // Travelling towards the negative side meets the upper plane first.
        if (enter > leave) {
            std::swap(enter, leave);
        }
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (!(t0 <= t1)) {
            return 2.0f;
        }
    }
    return t0;
}

// Whether a sphere of `radius` swept from a to b could touch the object at a share of
// the way below `before`: false only when the object's shape, where it stands now, is
// provably out of reach until then.
bool mayTouchBefore(const btCollisionObject& o, const btVector3& a, const btVector3& b,
                    float radius, float before) {
    const btCollisionShape* s = o.getCollisionShape();
    const int type = s->getShapeType();
    if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
        // A box is its inner box grown by its margin, a sphere a point grown by its
        // radius: in the shape's own frame the distance to the path says it all.
        const btTransform& t = o.getWorldTransform();
        const btVector3 inner =
            type == BOX_SHAPE_PROXYTYPE
                ? static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin()
                : btVector3(0, 0, 0);
        // For a sphere Bullet's margin is its radius, so the same sum serves both shapes.
        const float reach = radius + s->getMargin() + kSweepSlack;
        return comesWithin(t.invXform(a), t.invXform(b), inner, std::min(before, 1.0f),
                           reach * reach);
    }
    btVector3 lo;
    btVector3 hi;
    // Other shapes are judged by their bounding box, grown by the reach on every side. That may
    // let through an object the sweep misses, at the cost of one exact test. A miss gives 2, which
    // is not below any share of the way.
    s->getAabb(o.getWorldTransform(), lo, hi);
    const float reach = radius + kSweepSlack;
    const btVector3 grow(reach, reach, reach);
    return segmentEntry(a, b, lo - grow, hi + grow) < before;
}

// Collects the broadphase's leaves in the order a tree walk meets them.
struct LeafGather : btDbvt::ICollide {
    std::vector<const void*>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(leaf); }
};

// The broadphase keeps its proxy in a leaf's data, and the proxy's client object is the collision
// object.
btCollisionObject* objectOf(const void* leaf) {
    return static_cast<btCollisionObject*>(
        static_cast<btBroadphaseProxy*>(static_cast<const btDbvtNode*>(leaf)->data)
            ->m_clientObject);
}

} // namespace

// Gathers once the broadphase leaves touching a box, so that many sphere casts within it need not
// walk the trees again. It stores plain pointers to leaves, so it may be used only while the
// physics world exists and its broadphase is unchanged.
PhysicsWorld::SphereSweeps::SphereSweeps(const PhysicsWorld& physics, const glm::vec3& boxMin,
                                         const glm::vec3& boxMax, std::uint32_t layerMask,
                                         bool hitTriggers)
    : physics_(physics), min_(boxMin), max_(boxMax), layerMask_(layerMask),
      hitTriggers_(hitTriggers) {
    const btDbvtVolume box = btDbvtVolume::FromMM(toBt(boxMin), toBt(boxMax));
    LeafGather gather;
    gather.out = &found_;
    // Bullet's ray walk takes the moving set first, then the standing one, each depth
    // first with the second child ahead of the first: the box walk meets leaves in the
    // same order, so equal hits are settled as Bullet settles them.
    for (const btDbvt& set : physics_.impl_->broadphase.m_sets) {
        // A set that holds no objects has no root to walk from.
        if (set.m_root) {
            set.collideTV(set.m_root, box, gather);
        }
    }
    // What the layers or trigger rule keep out, every sweep would pass over.
    const QueryFilter seen{.layerMask = layerMask, .hitTriggers = hitTriggers};
    // The ignored object is not known yet, as it may differ from cast to cast, so sphereCast()
    // applies the full filter again.
    std::erase_if(found_, [&](const void* leaf) {
        return !physics_.impl_->queryAccepts(objectOf(leaf), seen);
    });
}

PhysicsWorld::SphereSweeps::~SphereSweeps() = default;

// Tests the gathered leaves with ever stricter checks: the box round the whole path, the ray
// against the grown leaf box, the filter, the distance to the shape, and lastly Bullet's exact
// sweep.
bool PhysicsWorld::SphereSweeps::sphereCast(const glm::vec3& from, float radius,
                                            const glm::vec3& direction, float maxDistance,
                                            RaycastHit& hit, const GameObject* ignoreObject) const {
    const QueryFilter filter{
        .layerMask = layerMask_, .hitTriggers = hitTriggers_, .ignoreObject = ignoreObject};
    Impl::SweepPath path;
    if (!Impl::sweepPath(from, from, radius, direction, maxDistance, path)) {
        return false;
    }
    const btVector3& a = path.start.getOrigin();
    const btVector3& b = path.end.getOrigin();
    // The same lower bound queryCapsule() puts on the radius, so the checks here match the shape
    // actually swept.
    const float round = std::max(radius, kMinExtent);

    // Only a sweep whose whole reach lies in the box is sure to find its colliders
    // among those gathered.
    const float reach = round + kSweepSlack;
    for (int i = 0; i < 3; ++i) {
        const auto axis = static_cast<glm::length_t>(i);
        // If the path leaves the gathered box on any axis, the full sweep takes over. Being
        // negated, the test also sends coordinates that are not numbers that way.
        if (!(std::min(a[i], b[i]) - reach >= min_[axis] &&
              std::max(a[i], b[i]) + reach <= max_[axis])) {
            return physics_.capsuleCast(from, from, radius, direction, maxDistance, hit, filter);
        }
    }

    // The cast shape's box and the ray through the broadphase, worked out as Bullet's
    // own sweep does, so each leaf passes or fails its box test as it would there. The
    // sphere does not turn on its way, so its box over the sweep is its own box.
    btVector3 castMin;
    btVector3 castMax;
    path.shape.get()->getAabb(btTransform::getIdentity(), castMin, castMax);
    const btVector3 way = b - a;
    const btVector3 rayDir = way.fuzzyZero() ? btVector3(0, 0, 0) : way.normalized();
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        // An axis without motion gets a huge inverse instead of a division by zero. The signs tell
        // the box test which bound is met first on each axis.
        inverse[i] = rayDir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / rayDir[i];
        signs[i] = inverse[i] < 0.0f ? 1u : 0u;
    }
    const btScalar lambdaMax = rayDir.dot(way);

    // A leaf clear of the box round the whole sweep (and some slack) fails that test
    // too; this one is cheaper.
    const btVector3 slack(kSweepSlack, kSweepSlack, kSweepSlack);
    btVector3 wayMin = a;
    btVector3 wayMax = a;
    wayMin.setMin(b);
    wayMax.setMax(b);
    const btDbvtVolume near =
        btDbvtVolume::FromMM(wayMin + castMin - slack, wayMax + castMax + slack);

    const Impl& impl = *physics_.impl_;
    Impl::SweepResult sweep(a, b);
    sweep.impl = &impl;
    sweep.filter = filter;
    for (const void* found : found_) {
        // Nothing can be nearer than a hit at the very start, so the remaining leaves are skipped.
        if (sweep.m_closestHitFraction == 0.0f) {
            break;
        }
        const auto* leaf = static_cast<const btDbvtNode*>(found);
        if (!Intersect(leaf->volume, near)) {
            continue;
        }
        // Growing the leaf's box by the cast shape lets the sphere's centre be tested as a plain
        // ray: for radius 0.5, bounds 2..3 become about 1.5..3.5.
        const btVector3 bounds[2] = {leaf->volume.Mins() - castMax, leaf->volume.Maxs() - castMin};
        btScalar enter = 1.0f;
        if (!btRayAabb2(a, inverse, signs, bounds, enter, 0.0f, lambdaMax)) {
            continue;
        }
        btCollisionObject* o = objectOf(leaf);
        // The closest fraction shrinks with every nearer hit, so later objects that lie wholly
        // behind it are passed over here, before the costly exact test.
        if (!sweep.needsCollision(o->getBroadphaseHandle()) ||
            !mayTouchBefore(*o, a, b, round, sweep.m_closestHitFraction)) {
            continue;
        }
        btCollisionWorld::objectQuerySingle(path.shape.get(), path.start, path.end, o,
                                            o->getCollisionShape(), o->getWorldTransform(), sweep,
                                            0.0f);
    }
    return Impl::sweepHit(sweep, path.dir, path.length, hit);
}

// Lists the solid colliders a capsule overlaps, one entry each, deepest first. CharacterMover
// depends on that order when it pushes itself out.
std::vector<Overlap> PhysicsWorld::overlapCapsule(const glm::vec3& point1, const glm::vec3& point2,
                                                  float radius, const QueryFilter& filter) const {
    btTransform frame;
    Impl::QueryShape shape;
    Impl::queryCapsule(point1, point2, radius, frame, shape);
    // The probe exists only for this call and is not added to the world; contactTest() takes it as
    // it is.
    btCollisionObject probe;
    probe.setCollisionShape(shape.get());
    probe.setWorldTransform(frame);
    struct Collect : btCollisionWorld::ContactResultCallback {
        const Impl* impl = nullptr;
        const btCollisionObject* probe = nullptr;
        QueryFilter filter;
        std::vector<std::pair<PhysicsProxy*, Overlap>> found;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(p->m_clientObject), filter);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                 int index0, const btCollisionObjectWrapper* w1, int,
                                 int index1) override {
            // Bullet also reports pairs that are merely close, with a distance of zero or more,
            // and those are no overlap.
            if (!(cp.getDistance() < 0.0f)) {
                return 0;
            }
            // The probe may come as either object. Bullet's normal points from its second object
            // to its first, so it is negated when the probe is second and ends up pointing from
            // the collider towards the capsule.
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
                // A collider may yield several points. Just the deepest is kept, with its own
                // normal, so depth and direction belong together.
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
    collect.filter = filter;
    // Triggers are left out whatever the caller's filter says, as they do not block anything.
    collect.filter.hitTriggers = false;
    impl_->dyn.contactTest(&probe, collect);
    std::vector<Overlap> out;
    for (auto& [p, o] : collect.found) {
        out.push_back(o);
    }
    std::sort(out.begin(), out.end(),
              [](const Overlap& x, const Overlap& y) { return x.depth > y.depth; });
    return out;
}

} // namespace engine
