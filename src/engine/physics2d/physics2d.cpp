/*
 * Finds overlaps between 2D shapes with a Box2D simulation in which each collider taken in owns
 * one gravity-free body with sensor fixtures. On a physics step, the bodies are first matched to
 * their objects, then the simulation runs, and the touching pairs are compared with the stored
 * set. New pairs travel as ids and are turned back into references just before the behaviours on
 * both objects are called. Colliders come in through becameLive or the constructor's scan and
 * leave through stoppedLive or componentRemoved, and a static list of worlds lets them find their
 * simulation.
 */
#include "engine/physics2d/physics2d.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"

#include <box2d/box2d.h>

#include <glm/mat2x2.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace engine {

namespace {

// Screen pixels per simulation unit for interface shapes: keeps a phone screen's
// shapes in the size range the overlap tests are tuned for.
constexpr float kPixelsPerUnit = 100.0f;
// Geometry that changed by less than this (simulation units) is kept as it is.
constexpr float kSameGeometry = 1e-5f;

// Holds plain pointers and owns nothing: the PhysicsWorld2D constructor adds its pair and the
// destructor erases it. As a function static, the list is built at first use.
std::vector<std::pair<const World*, PhysicsWorld2D*>>& worlds() {
    static std::vector<std::pair<const World*, PhysicsWorld2D*>> list;
    return list;
}

// The outline's convex hull, counter-clockwise (gift wrapping); empty when the
// points enclose no area worth simulating.
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> pts) {
    // Sorted by x and then y because the two passes below (a monotone chain) walk the points from
    // left to right and back again.
    std::sort(pts.begin(), pts.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](glm::vec2 a, glm::vec2 b) {
                              return std::abs(a.x - b.x) < b2_linearSlop &&
                                     std::abs(a.y - b.y) < b2_linearSlop;
                          }),
              pts.end());
    if (pts.size() < 3) {
        return {};
    }
    // Twice the signed area of the triangle o, a, b: above 0 for a left turn, 0 for points in
    // line. With o (0,0), a (1,0), b (0,1) it gives 1.
    auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * pts.size());
    std::size_t k = 0;
    // The lower chain, left to right. The <= also drops points in the middle of a straight edge,
    // so only real corners stay.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = pts[i];
    }
    // The upper chain, right to left. The limit t keeps the pops from eating into the finished
    // lower chain, whose last point is the start of this one.
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0.0f) {
            --k;
        }
        hull[k++] = pts[i - 1];
    }
    // The second pass ends on the leftmost point, which is already first in the hull, so the
    // repeat is cut off.
    hull.resize(k - 1);
    float area = 0.0f;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        area += cross(glm::vec2(0.0f), hull[i], hull[(i + 1) % hull.size()]);
    }
    // The sum above is twice the area, hence the half. Points in line fail on the count: (0,0),
    // (1,0), (2,0) leave a hull of two points.
    if (hull.size() < 3 || area * 0.5f < b2_linearSlop * b2_linearSlop) {
        return {};
    }
    return hull;
}

b2Vec2 toB2(glm::vec2 v) {
    return {v.x, v.y};
}

} // namespace

// ---------------------------------------------------------------------------

struct PhysicsWorld2D::Impl : b2ContactFilter {
    // The body's user data holds this struct's address, so entries are kept behind unique_ptr: the
    // address must not change when the vector grows or shifts.
    struct Entry {
        // Taken from nextId and not used again, so a collider that leaves and comes back counts as
        // a new one.
        std::uint64_t id = 0;
        Ref<Collider2D> shape;
        bool screenSpace = false;
        b2Body* body = nullptr;
        // The fixtures' geometry in body units, as last built.
        std::vector<glm::vec2> built;
        float builtRadius = 0.0f;
        bool hasFixtures = false;
        // Holds back repeated warnings; sync clears it when a broken outline changes or a circle
        // gets its fixture.
        bool warned = false;
    };
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;

    b2World sim{b2Vec2(0.0f, 0.0f)};
    std::vector<std::unique_ptr<Entry>> entries;
    std::uint64_t nextId = 1;
    // Pairs of entry ids that overlapped after the last step, smaller id first.
    std::set<PairKey> touching;

    // Box2D keeps the filter pointer, so an Impl has to stay at one address. Sleeping is off
    // because Box2D does not refresh contacts between sleeping bodies, and overlaps would then go
    // stale.
    Impl() {
        sim.SetContactFilter(this);
        sim.SetAllowSleeping(false);
    }

    static Entry* entryOf(const b2Fixture* f) {
        return reinterpret_cast<Entry*>(
            const_cast<b2Fixture*>(f)->GetBody()->GetUserData().pointer);
    }

    // Box2D asks this before making a contact for two fixtures whose bounding boxes meet. Screen
    // and scene shapes share one simulation and may have the same coordinates, so the screenSpace
    // test is what keeps them apart.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const Entry* ea = entryOf(a);
        const Entry* eb = entryOf(b);
        if (!ea || !eb || ea == eb || ea->screenSpace != eb->screenSpace) {
            return false;
        }
        const Collider2D* ca = ea->shape.get();
        const Collider2D* cb = eb->shape.get();
        return ca && cb && &ca->gameObject() != &cb->gameObject();
    }

    // Puts the smaller id first, so (5,2) and (2,5) both become (2,5) and a pair is stored once
    // whichever fixture Box2D names first.
    static PairKey key(std::uint64_t a, std::uint64_t b) {
        return a < b ? PairKey{a, b} : PairKey{b, a};
    }

    Entry* find(const Collider2D& shape) {
        for (auto& e : entries) {
            if (e->shape.get() == &shape) {
                return e.get();
            }
        }
        return nullptr;
    }

    // Does nothing for a shape already held, so a second call cannot give one collider two bodies.
    void add(Collider2D& shape) {
        if (find(shape)) {
            return;
        }
        auto e = std::make_unique<Entry>();
        e->id = nextId++;
        e->shape = &shape;
        b2BodyDef def;
        def.type = b2_dynamicBody; // overlaps are only looked for where a body can move
        def.gravityScale = 0.0f;
        def.allowSleep = false;
        // This is the address of the heap object, so it still holds after e is moved into the list
        // below.
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(e.get());
        e->body = sim.CreateBody(&def);
        entries.push_back(std::move(e));
    }

    // Removes the body before the entry it points to, and clears the shape's pairs so that
    // isTouching and the statistics forget it at once. If the shape is added again while still
    // overlapping, that counts as a new start.
    void drop(const Collider2D& shape) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)->shape.get() == &shape) {
                sim.DestroyBody((*it)->body);
                const std::uint64_t id = (*it)->id;
                std::erase_if(touching,
                              [id](const PairKey& k) { return k.first == id || k.second == id; });
                entries.erase(it);
                return;
            }
        }
    }

    // Where the object's local units land, in simulation units: p -> m * p + t.
    static void placement(const GameObject& o, bool screenSpace, glm::mat2& m, glm::vec2& t) {
        if (screenSpace) {
            const ui::Layout l = ui::layoutOf(o);
            // Both parts are divided by the same factor, so an element 250 pixels along x lands at
            // 2.5 units and its size shrinks in step.
            m = l.toScreen.m / kPixelsPerUnit;
            t = l.toScreen.t / kPixelsPerUnit;
            return;
        }
        const glm::mat4 w = o.localToWorld();
        // Keeps only x and y of the first two axes and of the position, which is the projection
        // along Z.
        m = glm::mat2(glm::vec2(w[0]), glm::vec2(w[1]));
        t = glm::vec2(w[3]);
    }

    // Callers compare with the geometry as last built, not as of the previous step, so a slow
    // drift adds up and does lead to a rebuild. Points are compared in order.
    static bool same(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::abs(a[i].x - b[i].x) > kSameGeometry ||
                std::abs(a[i].y - b[i].y) > kSameGeometry) {
                return false;
            }
        }
        return true;
    }

    void warnOnce(Entry& e, const std::string& what) {
        if (!e.warned) {
            e.warned = true;
            log::warning(e.shape->typeName() + " on '" + e.shape->gameObject().name() +
                         "': " + what + "; it takes no part in 2D overlaps");
        }
    }

    void clearFixtures(Entry& e) {
        // DestroyFixture unlinks the fixture, so the head of the list is fetched anew each time
        // round.
        while (b2Fixture* f = e.body->GetFixtureList()) {
            e.body->DestroyFixture(f);
        }
        e.hasFixtures = false;
    }

    // A sensor reports overlaps without pushing bodies apart. Box2D clones the shape, so callers
    // may pass a local one.
    void addFixture(Entry& e, const b2Shape& s) {
        b2FixtureDef fd;
        fd.shape = &s;
        fd.isSensor = true;
        fd.density = 0.0f;
        e.body->CreateFixture(&fd);
        e.hasFixtures = true;
    }

    void buildPolygon(Entry& e, const std::vector<glm::vec2>& pts) {
        clearFixtures(e);
        // Stored even if no fixture comes of it: sync compares against it to see whether a broken
        // outline has changed since.
        e.built = pts;
        // A fan of triangles from the first point when the outline has more points than
        // one simulated polygon holds.
        std::vector<std::vector<glm::vec2>> parts;
        if (pts.size() <= static_cast<std::size_t>(b2_maxPolygonVertices)) {
            parts.push_back(pts);
        } else {
            // Ten points give eight triangles: (0,1,2), (0,2,3) and so on up to (0,8,9).
            for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
                parts.push_back({pts[0], pts[i], pts[i + 1]});
            }
        }
        for (const auto& part : parts) {
            // Taking the hull also puts the points in counter-clockwise order, which a mirroring
            // scale would have reversed. A flat triangle of a fan is skipped while the others
            // still count.
            const std::vector<glm::vec2> hull = convexHull(part);
            if (hull.empty()) {
                continue;
            }
            std::vector<b2Vec2> v;
            for (glm::vec2 p : hull) {
                v.push_back(toB2(p));
            }
            b2PolygonShape shape;
            shape.Set(v.data(), static_cast<int32>(v.size()));
            addFixture(e, shape);
        }
        if (!e.hasFixtures) {
            warnOnce(e, "its points enclose no area");
        }
    }

    // Brings one body in line with its object before the simulation runs. Fixtures are rebuilt
    // only when the geometry left after taking out the turn has changed, so an object that just
    // moves or turns costs no more than a new transform.
    void sync(Entry& e) {
        Collider2D& shape = *e.shape;
        const GameObject& o = shape.gameObject();
        e.screenSpace = ui::canvasOf(o) != nullptr;
        glm::mat2 m;
        glm::vec2 t;
        placement(o, e.screenSpace, m, t);
        // The body carries the turn; the fixtures carry what is left (scale, shear).
        const float angle = std::atan2(m[0].y, m[0].x);
        const float c = std::cos(-angle), s = std::sin(-angle);
        // The rotation by -angle, given column by column as glm expects. For a quarter turn with
        // scale 2, m has columns (0,2) and (-2,0), and rest comes out as (2,0) and (0,2): the
        // scale alone.
        const glm::mat2 unturn(c, s, -s, c);
        const glm::mat2 rest = unturn * m;
        if (const auto* poly = dynamic_cast<const PolygonCollider2D*>(&shape)) {
            std::vector<glm::vec2> pts;
            pts.reserve(poly->points.size());
            for (glm::vec2 p : poly->points) {
                pts.push_back(rest * (p + shape.offset));
            }
            if (!e.hasFixtures && e.warned) {
                // Broken outlines stay out until their points change.
                if (!same(pts, e.built)) {
                    // Cleared first, so that a new outline that is broken too gets its own
                    // warning.
                    e.warned = false;
                    buildPolygon(e, pts);
                }
            } else if (!e.hasFixtures || !same(pts, e.built)) {
                buildPolygon(e, pts);
            }
        } else if (const auto* circle = dynamic_cast<const CircleCollider2D*>(&shape)) {
            const glm::vec2 centre = rest * shape.offset;
            // A circle stays a circle under uneven scale, with the area the stretched one would
            // have: radius 1 under scales 4 and 1 gives 2. The absolute value allows for
            // mirroring.
            const float r = circle->radius * std::sqrt(std::abs(glm::determinant(rest)));
            const std::vector<glm::vec2> geometry{centre};
            // A circle without a fixture comes in here at every step, so it recovers as soon as
            // its radius is valid; warnOnce keeps the log quiet until then.
            if (!e.hasFixtures || !same(geometry, e.built) ||
                std::abs(r - e.builtRadius) > kSameGeometry) {
                clearFixtures(e);
                e.built = geometry;
                e.builtRadius = r;
                if (r > 0.0f && std::isfinite(r)) {
                    b2CircleShape cs;
                    cs.m_p = toB2(centre);
                    cs.m_radius = r;
                    addFixture(e, cs);
                    e.warned = false;
                } else {
                    warnOnce(e, "its radius is not above 0");
                }
            }
        }
        e.body->SetTransform(toB2(t), angle);
        // Any speed left on the body would let the simulation carry it away from the place just
        // set.
        e.body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        e.body->SetAngularVelocity(0.0f);
    }

    // Pairs overlapping after the step that did not before, in a fixed order.
    std::vector<PairKey> step(float dt) {
        for (auto& e : entries) {
            if (e->shape) {
                sync(*e);
            }
        }
        // One iteration of each kind is enough, since the solver has no sensor contacts to
        // resolve.
        sim.Step(dt, 1, 1);
        std::set<PairKey> now;
        for (b2Contact* c = sim.GetContactList(); c; c = c->GetNext()) {
            // A contact exists as soon as the bounding boxes meet; only touching ones are real
            // overlaps.
            if (!c->IsTouching()) {
                continue;
            }
            const Entry* a = entryOf(c->GetFixtureA());
            const Entry* b = entryOf(c->GetFixtureB());
            if (a && b && a != b) {
                // A fan-built polygon can touch through several triangles at once; the set folds
                // these into one pair.
                now.insert(key(a->id, b->id));
            }
        }
        std::vector<PairKey> entered;
        // Both sets are sorted, as set_difference requires. With (1,2) and (2,3) before and (1,2)
        // and (1,3) now, only (1,3) is returned; the end of (2,3) goes unreported.
        std::set_difference(now.begin(), now.end(), touching.begin(), touching.end(),
                            std::back_inserter(entered));
        // Replaced before any call-back runs, so isTouching already answers for this step inside
        // onTriggerEnter2D.
        touching = std::move(now);
        return entered;
    }

    // Gives an empty reference once the entry is gone, as when an earlier call-back in the same
    // step removed the shape.
    Ref<Collider2D> shapeWithId(std::uint64_t id) const {
        for (const auto& e : entries) {
            if (e->id == id) {
                return e->shape;
            }
        }
        return {};
    }
};

// ---------------------------------------------------------------------------

bool Collider2D::isTouching(const Collider2D& other) const {
    // Shapes held by different simulations, or by none, cannot touch, and ids from two simulations
    // must not be compared.
    if (!physics_ || physics_ != other.physics_) {
        return false;
    }
    auto& impl = *physics_->impl_;
    const auto* a = impl.find(*this);
    const auto* b = impl.find(other);
    return a && b && impl.touching.count(PhysicsWorld2D::Impl::key(a->id, b->id)) > 0;
}

// With no 2D physics for the world yet, nothing happens here; the PhysicsWorld2D constructor picks
// the shape up later.
void Collider2D::becameLive() {
    if (PhysicsWorld2D* p = PhysicsWorld2D::of(world())) {
        p->add(*this);
    }
}

void Collider2D::stoppedLive() {
    if (physics_) {
        physics_->drop(*this);
    }
}

PhysicsWorld2D::PhysicsWorld2D(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    worlds().emplace_back(&world, this);
    world.addService(this);
    std::vector<Collider2D*> live;
    for (GameObject* r : world.roots()) {
        r->getComponentsInChildren<Collider2D>(live);
    }
    for (Collider2D* c : live) {
        // Shapes that went live before this object existed found no simulation in becameLive, so
        // they are taken in here. Inactive ones wait for their own becameLive.
        if (c->isActiveAndEnabled()) {
            add(*c);
        }
    }
}

PhysicsWorld2D::~PhysicsWorld2D() {
    world_.removeService(this);
    // Colliders may outlive the simulation; clearing their pointer keeps stoppedLive and
    // isTouching from following it afterwards.
    for (auto& e : impl_->entries) {
        if (Collider2D* c = e->shape.get()) {
            c->physics_ = nullptr;
        }
    }
    std::erase_if(worlds(), [this](const auto& w) { return w.second == this; });
}

PhysicsWorld2D* PhysicsWorld2D::of(const World& world) {
    for (const auto& [w, p] : worlds()) {
        if (w == &world) {
            return p;
        }
    }
    return nullptr;
}

PhysicsWorld2D* physics2d() {
    World* w = World::current();
    return w ? PhysicsWorld2D::of(*w) : nullptr;
}

void PhysicsWorld2D::add(Collider2D& shape) {
    shape.physics_ = this;
    impl_->add(shape);
}

void PhysicsWorld2D::drop(Collider2D& shape) {
    impl_->drop(shape);
    shape.physics_ = nullptr;
}

// Counts entries with fixtures, so a shape that is held but has broken geometry is left out.
PhysicsWorld2D::Stats PhysicsWorld2D::stats() const {
    Stats s;
    for (const auto& e : impl_->entries) {
        s.shapes += e->hasFixtures ? 1 : 0;
    }
    s.touchingPairs = static_cast<int>(impl_->touching.size());
    return s;
}

namespace {

// Every live behaviour on the shape's object hears of the other shape. The list is
// taken first: a call-back may add or remove components.
void tellObject(const Ref<Collider2D>& self, const Ref<Collider2D>& other) {
    Collider2D* s = self.get();
    if (!s || !other) {
        return;
    }
    std::vector<Ref<Behaviour>> listeners;
    for (Behaviour* b : s->gameObject().getComponents<Behaviour>()) {
        listeners.emplace_back(b);
    }
    for (const Ref<Behaviour>& l : listeners) {
        Behaviour* b = l.get();
        // Both references are read again for each listener, because the call before may have
        // removed the behaviour or the other shape, or switched the behaviour off.
        Collider2D* o = other.get();
        if (b && o && b->isActiveAndEnabled()) {
            b->onTriggerEnter2D(*o);
        }
    }
}

} // namespace

void PhysicsWorld2D::physicsStep(World&, float step) {
    // Written as a negated test so that NaN is turned away along with zero and negative steps. The
    // stored pairs then stay as they were.
    if (!(step > 0.0f)) {
        return;
    }
    const std::vector<Impl::PairKey> entered = impl_->step(step);
    // The pairs are a separate list of ids, so call-backs may add or drop shapes during the loop.
    // The object of the shape with the smaller id, the one added earlier, hears first.
    for (const auto& [a, b] : entered) {
        const Ref<Collider2D> ca = impl_->shapeWithId(a);
        const Ref<Collider2D> cb = impl_->shapeWithId(b);
        tellObject(ca, cb);
        tellObject(cb, ca);
    }
}

void PhysicsWorld2D::componentRemoved(Component& component) {
    // The physics_ test skips shapes of another simulation and those stoppedLive has already
    // dropped.
    if (auto* c = dynamic_cast<Collider2D*>(&component); c && c->physics_ == this) {
        drop(*c);
    }
}

// ---------------------------------------------------------------------------

void registerPhysics2DTypes() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    Registry& r = Registry::get();
    // offset belongs to Collider2D, so its member pointer is cast to the derived type being
    // registered, here and for the circle.
    r.add<PolygonCollider2D>("PolygonCollider2D")
        .field("offset", static_cast<glm::vec2 PolygonCollider2D::*>(&Collider2D::offset))
        .field("points", &PolygonCollider2D::points);
    r.add<CircleCollider2D>("CircleCollider2D")
        .field("offset", static_cast<glm::vec2 CircleCollider2D::*>(&Collider2D::offset))
        .field("radius", &CircleCollider2D::radius);
}

} // namespace engine
