// Contact tracking: the enter / exit facts of a step, handed to the world to tell behaviours.

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

namespace {

// Finds the collider's proxy for one side of a contact, then reads one material number from it.
// The shape's own user pointer is tried first. Failing that, the object's index tag says whether
// its pointer is a proxy or a body, and a body answers with its first child.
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
    // Friction is only kept from going below zero and may exceed 1, while bounciness is held to
    // 0..1. Without a proxy the values are 0.6 and 0.
    return friction ? std::max(0.0f, p->collider->friction)
                    : std::clamp(p->collider->bounciness, 0.0f, 1.0f);
}

} // namespace

namespace detail {

bool combineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
    // Both materials are averaged, so friction 0.6 against 0.2 gives 0.4, where Bullet's default
    // would multiply them.
    cp.m_combinedFriction = (materialValue(w0, true) + materialValue(w1, true)) * 0.5f;
    cp.m_combinedRestitution = (materialValue(w0, false) + materialValue(w1, false)) * 0.5f;
    return true;
}

} // namespace detail

// Forgets all contacts of one proxy. With `notify` it returns the exits still owed: first
// undelivered ones taken from `pending`, then new ones in key order. Without it, contacts vanish
// silently and `pending` is left alone.
std::vector<Event> PhysicsWorld::Impl::dropContacts(PhysicsProxy& p, bool notify) {
    std::vector<Event> out;
    const Ref<Collider> self(p.collider);
    if (notify) {
        // Marking an exit done makes deliver() skip it, so it is not told twice. Pending enters
        // need no marking: their contacts are erased below, and eventValid() then refuses them.
        for (Event& e : pending) {
            if (!e.done && !isEnter(e.kind) && (e.a == self || e.b == self)) {
                e.done = true;
                out.push_back(e);
            }
        }
    }
    // Keys are gathered before erasing because erasing inside the range loop would invalidate its
    // iterator. Sorting them fixes the order of the exits.
    std::vector<std::uint64_t> keys;
    for (auto& [key, c] : contacts) {
        if (c.a == &p || c.b == &p) {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    for (std::uint64_t key : keys) {
        const Contact c = contacts.at(key);
        // Wakes the bodies on both sides, since a sleeping body that rested on this collider would
        // otherwise stay hanging where it was.
        for (const PhysicsProxy* q : {c.a, c.b}) {
            if (q->body && q->body->bt) {
                q->body->bt->activate(true);
            }
        }
        if (notify) {
            out.push_back(
                makeEvent(key, c, c.trigger ? EventKind::TriggerExit : EventKind::CollisionExit));
        }
        contacts.erase(key);
    }
    return out;
}

// Copies colliders, bodies and velocities out of the proxies, so the event does not depend on them
// later. Both proxies must still exist when this runs. Points are left empty for collectContacts()
// to fill in on enters.
Event PhysicsWorld::Impl::makeEvent(std::uint64_t key, const Contact& c, EventKind kind) const {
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

// Rebuilds `found` from Bullet's manifolds and compares it with `contacts`: a pair no longer found
// yields an exit, a new pair an enter, and `contacts` is brought up to date on the way.
std::vector<Event> PhysicsWorld::Impl::collectContacts() {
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
            // Triggers need real overlap, while solids already count as touching within
            // kContactOffset. The negated test also drops a distance that is not a number.
            if (!(dist < (trig ? 0.0f : kContactOffset))) {
                continue;
            }
            glm::vec3 normal = toGlm(pt.m_normalWorldOnB); // from body1 towards body0
            // Ordering by id gives a pair the same key and the same a and b however Bullet lists
            // it: ids 7 and 3 become a = 3, b = 7. The normal is flipped along with them, so it
            // still points from b towards a.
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
    // Exits are handled before enters so that a pair whose trigger flag changed is erased here,
    // then seen as new below, giving an exit and an enter in one step.
    for (auto it = contacts.begin(); it != contacts.end();) {
        auto f = found.find(it->first);
        if (f == found.end() || f->second.trigger != it->second.trigger) {
            events.push_back(
                makeEvent(it->first, it->second,
                          it->second.trigger ? EventKind::TriggerExit : EventKind::CollisionExit));
            it = contacts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, f] : found) {
        if (contacts.count(key)) {
            continue;
        }
        // The fresh serial tells this contact from an earlier one of the same pair, which would
        // have had the same key.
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

// An exit needs just both colliders alive and not awaiting removal. An enter also needs its very
// contact, by serial, to be current still.
bool PhysicsWorld::Impl::eventValid(const Event& e) const {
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

namespace {

ContactKind publicKind(EventKind k) {
    switch (k) {
    case EventKind::TriggerEnter:
        return ContactKind::TriggerEnter;
    case EventKind::TriggerExit:
        return ContactKind::TriggerExit;
    case EventKind::CollisionEnter:
        return ContactKind::CollisionEnter;
    case EventKind::CollisionExit:
        break;
    }
    return ContactKind::CollisionExit;
}

// The collision as the receiving side sees it; `flipped` when that side is b.
Collision viewOf(const Event& e, bool flipped) {
    Collision info;
    info.collider = flipped ? e.a : e.b;
    info.thisCollider = flipped ? e.b : e.a;
    if (Collider* other = info.collider.get()) {
        info.gameObject = Ref<GameObject>(&other->gameObject());
    }
    info.rigidbody = flipped ? e.rbA : e.rbB;
    // The other side's velocity less one's own: with a at 3 and b at 1 along an axis, a sees -2
    // and b sees 2.
    info.relativeVelocity = flipped ? e.velA - e.velB : e.velB - e.velA;
    info.contacts = e.points;
    if (flipped) {
        // Stored normals point towards a, so b's view turns them round and each side gets normals
        // pointing at itself.
        for (ContactPoint& p : info.contacts) {
            p.normal = -p.normal;
        }
    }
    return info;
}

} // namespace

ContactEvent PhysicsWorld::Impl::publicEvent(const Event& e) {
    ContactEvent out;
    out.kind = publicKind(e.kind);
    out.a = e.a;
    out.b = e.b;
    out.rigidbodyA = e.rbA;
    out.rigidbodyB = e.rbB;
    out.velocityA = e.velA;
    out.velocityB = e.velB;
    out.points = e.points;
    return out;
}

void PhysicsWorld::Impl::dispatch(const Event& e) {
    if (!eventValid(e)) {
        return;
    }
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    ContactDelivery d;
    d.kind = publicKind(e.kind);
    d.sides[0] = {Ref<Component>(a), Ref<Component>(b), a, b, nullptr};
    d.sides[1] = {Ref<Component>(b), Ref<Component>(a), b, a, nullptr};
    // The views live on this stack frame and the delivery only points at them, so neither may be
    // kept after deliverContact() returns. Trigger events leave the collision pointers null.
    Collision views[2];
    if (!isTriggerKind(e.kind)) {
        views[0] = viewOf(e, false);
        views[1] = viewOf(e, true);
        d.sides[0].collision = &views[0];
        d.sides[1].collision = &views[1];
    }
    // The callback lets validity be asked again during delivery, since a behaviour may remove a
    // collider or end the contact.
    a->gameObject().world().deliverContact(d, [this, &e] { return eventValid(e); });
}

void PhysicsWorld::Impl::deliver(std::vector<Event> events) {
    pending = std::move(events);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].done) {
            continue;
        }
        // Set before dispatching, so that a dropContacts() call made by a behaviour cannot hand
        // out the same exit again.
        pending[i].done = true;
        const Event e = pending[i]; // the vector may be scanned (not grown) meanwhile
        dispatch(e);
    }
    pending.clear();
}

} // namespace engine
