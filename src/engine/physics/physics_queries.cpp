// Ray casts, capsule sweeps and overlap tests.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

bool PhysicsWorld::Impl::inside(const PhysicsProxy& p, const glm::vec3& point) const {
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

std::vector<PhysicsWorld::Impl::RayHitRecord>
PhysicsWorld::Impl::castRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                            const QueryFilter& query, float& length) const {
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
        QueryFilter filter;
        std::vector<RayHitRecord>* out = nullptr;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject),
                                      filter);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool worldNormal) override {
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
            RayHitRecord h;
            h.proxy = impl->resolve(r.m_collisionObject, index);
            if (!h.proxy) {
                return m_closestHitFraction;
            }
            h.fraction = r.m_hitFraction;
            const btVector3 n = worldNormal ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() *
                                                  r.m_hitNormalLocal;
            h.normal = toGlm(n.length2() > 0 ? n.normalized() : n);
            m_collisionObject = r.m_collisionObject;
            out->push_back(h);
            return m_closestHitFraction;
        }
    } collector;
    collector.impl = this;
    collector.filter = query;
    collector.out = &out;
    collector.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    dyn.rayTest(from, to, collector);
    std::erase_if(out, [&](const RayHitRecord& h) { return inside(*h.proxy, origin); });
    return out;
}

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

void PhysicsWorld::Impl::queryCapsule(const glm::vec3& p1, const glm::vec3& p2, float radius,
                                      btTransform& frame, QueryShape& shape) {
    const glm::vec3 axis = p2 - p1;
    const float len = glm::length(axis);
    const float r = std::max(radius, kMinExtent);
    frame.setIdentity();
    frame.setOrigin(toBt((p1 + p2) * 0.5f));
    if (len < 1.0e-6f) {
        shape.sphere.emplace(r);
        return;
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
    shape.capsule.emplace(r, len);
}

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
    hit = impl_->makeHit(*best, origin, glm::normalize(direction), length);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const glm::vec3& origin,
                                                 const glm::vec3& direction, float maxDistance,
                                                 const QueryFilter& filter) const {
    float length = 0.0f;
    auto hits = impl_->castRay(origin, direction, maxDistance, filter, length);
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
                               const QueryFilter& filter) const {
    const float dl = glm::length(direction);
    if (!(dl > 1.0e-12f) || !(maxDistance > 0.0f)) {
        return false;
    }
    const glm::vec3 dir = direction / dl;
    const float length = std::min(maxDistance, kMaxRayLength);
    btTransform from;
    Impl::QueryShape shape;
    Impl::queryCapsule(point1, point2, radius, from, shape);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + toBt(dir * length));
    struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
        using ClosestConvexResultCallback::ClosestConvexResultCallback;
        const Impl* impl = nullptr;
        QueryFilter filter;
        PhysicsProxy* proxy = nullptr;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->queryAccepts(static_cast<btCollisionObject*>(p->m_clientObject), filter);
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
    sweep.filter = filter;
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
                                                  float radius, const QueryFilter& filter) const {
    btTransform frame;
    Impl::QueryShape shape;
    Impl::queryCapsule(point1, point2, radius, frame, shape);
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
    collect.filter = filter;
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
