/*
 * Runs a tree of objects and their components: creation, activity, placement, call-backs, timed
 * sequences and deferred removal. Each World owns its objects in numbered slots, and a handle
 * (world serial, slot index, generation) resolves to null once its slot has been vacated. frame()
 * is the driver: it advances the clocks, then runs starts, fixed steps, updates, timed work, late
 * updates and end-of-frame waits, and at last frees what was queued for removal. Call-backs may
 * add, remove or switch things at almost any point, so the loops here go by index or handle, and
 * lists are compacted late in the frame. Activity changes pass through refreshHierarchy() and
 * refreshLive(), which decide when awake, onEnable and onDisable run. Handles and time() look at
 * one current world, which frame() sets for itself.
 */
#include "engine/scene/world.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace engine {

// ---------------------------------------------------------------------------
// Worlds and handles

namespace {
// Handles carry the serial of their world, so a handle left over from a destroyed world does not
// resolve in one created later.
std::uint32_t nextWorldSerial = 1;
World* currentWorld = nullptr;
// Kept in creation order. When the current world is destroyed, the newest remaining one takes its
// place.
std::vector<World*> liveWorlds;

// Clocks are whole nanoseconds, so adding up frames does not drift. Rounding to nearest matters
// for floats: 0.02f widened to double is 19999999.55 ns and becomes 20000000, where truncation
// would lose a nanosecond on each step.
std::int64_t toNs(double seconds) {
    return std::llround(seconds * 1e9);
}
} // namespace

namespace detail {
// Resolves in the current world alone: a handle into another live world reads as null until that
// world is made current.
GameObject* resolveObject(const Handle& h) {
    World* w = World::current();
    return w && w->serial() == h.world ? w->resolveObject(h) : nullptr;
}
Component* resolveComponent(const Handle& h) {
    World* w = World::current();
    return w && w->serial() == h.world ? w->resolveComponent(h) : nullptr;
}
Handle handleOf(const GameObject* o) {
    return o->handle_;
}
Handle handleOf(const Component* c) {
    return c->handle_;
}
// Ends the program, since the caller was about to use an object that no longer exists and has no
// value to go on with.
void goneReference(const char* what) {
    log::warning(std::string("use of a removed object through a handle of type ") + what);
    std::abort();
}
} // namespace detail

// Reached from a co_await inside a sequence. The awaiter does not know its sequence, so the world
// files the wait under the one it is resuming at the moment.
void WaitAwaiter::await_suspend(std::coroutine_handle<> h) const {
    World* w = World::current();
    if (!w) {
        log::warning("a timed sequence waited with no world running");
        std::abort();
    }
    w->suspendCurrent(kind, seconds, h);
}

// With no world, callers share one static Time that no frame advances; anything written to it
// stays there.
Time& time() {
    static Time idle;
    World* w = World::current();
    return w ? w->time() : idle;
}

std::int64_t Time::fixedStepNs() const {
    return toNs(fixedDeltaTime);
}

// ---------------------------------------------------------------------------
// Layers

namespace layers {
namespace {
// Unnamed layers hold empty text; 3 is one of them until setNames() fills it.
std::vector<std::string>& table() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> n(Count);
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
} // namespace

const std::string& name(int layer) {
    static const std::string none;
    return layer >= 0 && layer < Count ? table()[static_cast<std::size_t>(layer)] : none;
}

// Returns -1 for an unknown name. Empty text is refused up front, as it would otherwise match the
// first unnamed layer, such as 3. When two layers share a name, the lower number wins.
int fromName(std::string_view name) {
    if (name.empty()) {
        return -1;
    }
    const auto& t = table();
    for (int i = 0; i < Count; ++i) {
        if (t[static_cast<std::size_t>(i)] == name) {
            return i;
        }
    }
    return -1;
}

// Overwrites from layer 0 upwards. Names past the table's end are dropped, a shorter list leaves
// the remaining layers as they were, and an empty entry clears its layer's name.
void setNames(const std::vector<std::string>& names) {
    auto& t = table();
    for (std::size_t i = 0; i < names.size() && i < t.size(); ++i) {
        t[i] = names[i];
    }
}
} // namespace layers

// ---------------------------------------------------------------------------
// Euler angles: q = yaw(Y) * pitch(X) * roll(Z).

glm::quat quatFromEuler(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    // The rightmost factor acts on a vector first: roll, then pitch, then yaw. eulerFromQuat()
    // relies on this very order, so the two must change together.
    return qy * qx * qz;
}

namespace {
// Brings an angle into [0, 360). fmod keeps the sign, so -90 stays -90 and becomes 270 by the
// addition, while 725 becomes 5.
float wrap360(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in float; this turns it into 0.
    if (d >= 360.0f) {
        d -= 360.0f;
    }
    return d;
}
} // namespace

// Inverse of quatFromEuler(), up to the choice among equal angle triples. Each angle comes back in
// [0, 360), so a pitch of -30 reads as 330.
glm::vec3 eulerFromQuat(const glm::quat& qIn) {
    const glm::quat q = glm::normalize(qIn);
    // Rotation matrix of q; for R = Ry * Rx * Rz:
    //   m[2][1] (row 1, col 2) = -sin(pitch)
    const glm::mat3 m = glm::mat3_cast(q);
    // glm is column-major: m[col][row].
    const float sinPitch = -m[2][1];
    float pitch, yaw, roll;
    // The limit is about 89.74 degrees of pitch. Beyond it cos(pitch) is nearly 0, both atan2
    // calls of the other branch would work on rounding noise, and yaw and roll turn about nearly
    // the same axis.
    if (sinPitch > 0.99999f || sinPitch < -0.99999f) {
        // Gimbal lock: put everything into yaw.
        pitch = sinPitch > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        // With roll taken as 0 the first column is (cos yaw, 0, -sin yaw), hence the minus sign.
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0.0f;
    } else {
        pitch = std::asin(std::clamp(sinPitch, -1.0f, 1.0f));
        // The third column is (cos p * sin y, -sin p, cos p * cos y). asin keeps pitch between -90
        // and 90, so cos p is positive here and drops out of the ratio; roll below uses row 1 in
        // the same way.
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    return {wrap360(glm::degrees(pitch)), wrap360(glm::degrees(yaw)), wrap360(glm::degrees(roll))};
}

// ---------------------------------------------------------------------------
// Component

Component::~Component() = default;

World& Component::world() const {
    return object_->world();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) {
        return;
    }
    enabled_ = on;
    refreshLive();
}

// Brings live_ in line with the enabled flag, the object's activity and removal, and fires the
// matching call-back on a change. Calling it again without a change does nothing more, so callers
// need not check first.
void Component::refreshLive() {
    // setEnabled() can run before attach(); the flag is kept and takes effect when attach() or
    // finishBuild() gets here.
    if (!object_) {
        return;
    }
    // The enabled flag is left out on purpose of this test: a switched-off behaviour on an active
    // object still gets awake().
    const bool objectUp = object_->built_ && object_->activeInHierarchy_ && !destroyed_;
    if (objectUp) {
        objectActive();
    }
    // Worked out after objectActive(), because awake() may have switched the component or its
    // object off. In that case onEnable() does not follow.
    const bool nowLive = enabled_ && object_->built_ && object_->activeInHierarchy_ && !destroyed_;
    if (nowLive == live_) {
        return;
    }
    // Set before the call-backs. If onEnable() calls setEnabled(false), the nested call sees live_
    // as true and runs onDisable() properly.
    live_ = nowLive;
    // Tells forEachLiveBehaviour() that its lists are out of date, even in the middle of a pass.
    ++object_->world_->liveChanges_;
    if (nowLive) {
        // Makes the next runStarts() look through the behaviours; without it a newcomer would not
        // get start(), and so no updates either.
        object_->world_->startsPending_ = true;
        becameLive();
    } else {
        stoppedLive();
    }
}

// ---------------------------------------------------------------------------
// Behaviour

void Behaviour::objectActive() {
    // awake() runs once in a behaviour's life. The flag goes up first, so an awake() that causes
    // another refresh is not entered again.
    if (!awoken_) {
        awoken_ = true;
        awake();
    }
}

void Behaviour::becameLive() {
    onEnable();
}
void Behaviour::stoppedLive() {
    onDisable();
}
void Behaviour::removed() {
    // A behaviour whose object was never active had no awake(), so it gets no onDestroy() to
    // match.
    if (awoken_) {
        onDestroy();
    }
}

bool Behaviour::startCoroutine(Task task) {
    return world().startCoroutine(*this, std::move(task));
}
void Behaviour::stopAllCoroutines() {
    world().stopCoroutines(*this);
}
void Behaviour::invoke(std::function<void()> fn, double delay) {
    // A negative period marks a single call.
    world().invoke(*this, std::move(fn), delay, -1.0);
}
void Behaviour::invokeRepeating(std::function<void()> fn, double delay, double period) {
    // A negative period is raised to 0, or it would be taken for a single call. Period 0 repeats
    // once per frame.
    world().invoke(*this, std::move(fn), delay, std::max(period, 0.0));
}
void Behaviour::cancelInvoke() {
    world().cancelInvokes(*this);
}
bool Behaviour::isInvoking() const {
    return world().isInvoking(*this);
}

// ---------------------------------------------------------------------------
// GameObject

namespace detail {
// Equal texts give the same pointer, so interned names can be compared by address. Entries stay
// until the program ends.
const std::string* interned(std::string_view text) {
    // Tags and type names are few and set from any world's objects; a set's entries
    // never move.
    static std::mutex lock;
    // std::less<> lets find() take the string_view as it is; a std::string is built just for a new
    // text.
    static std::set<std::string, std::less<>> texts;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = texts.find(text);
    if (it == texts.end()) {
        it = texts.emplace(text).first;
    }
    return &*it;
}
} // namespace detail

namespace {
// Looked up once and kept, which spares each new object the lock and the search.
const std::string* untagged() {
    static const std::string* const name = detail::interned("Untagged");
    return name;
}
} // namespace

// Sets up the world, name and tag. The handle, parent and scene are filled in by
// createObjectForBuild(), so objects have to be made there.
GameObject::GameObject(World& world, std::string name)
    : world_(&world), name_(std::move(name)), tag_(untagged()) {}
GameObject::~GameObject() = default;

void GameObject::setTag(std::string_view tag) {
    tag_ = detail::interned(tag);
}

void GameObject::setLayer(int layer) {
    // A layer out of range is ignored and the old one stays.
    if (layer >= 0 && layer < layers::Count) {
        // Compared before layer_ is overwritten; setting the same layer again does not count as a
        // change for watchers.
        if (placementWatchers_ > 0 && layer != layer_) {
            ++watchedChanges_;
        }
        layer_ = layer;
    }
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    // A root counts as having an active parent. Under an inactive parent the flag is stored, but
    // activeInHierarchy_ stays false until the parent comes up.
    refreshHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// Recomputes activity for this object and everything below it. The new state is stored first, so
// call-backs already see it; then sequences stop, components refresh in list order, and children
// follow.
void GameObject::refreshHierarchy(bool parentActive) {
    const bool was = activeInHierarchy_;
    activeInHierarchy_ = parentActive && activeSelf_;
    // Just the step from active to inactive stops sequences. As the flag is already down, an
    // onDisable() that follows cannot start a new one.
    if (was && !activeInHierarchy_) {
        // Sequences end with their object's activity.
        for (auto& c : components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                world_->stopCoroutines(*b);
            }
        }
    }
    // Call-backs may add components (those refresh as they attach) or remove them
    // (a removal shifts the list): go through the ones there now, by handle.
    std::vector<Handle> present;
    present.reserve(components_.size());
    for (const auto& c : components_) {
        present.push_back(c->handle_);
    }
    for (const Handle& h : present) {
        // A component removed by an earlier call-back resolves to null and is passed over.
        if (Component* c = world_->resolveComponent(h); c && c->object_ == this) {
            c->refreshLive();
        }
    }
    // Children: by index, as call-backs may add some.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // activeInHierarchy_ is read again for each child: if a call-back switched this object off
        // meanwhile, the remaining children are told so.
        children_[i]->refreshHierarchy(activeInHierarchy_);
    }
}

// Linear search through the siblings.
std::size_t GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : world_->rootObjects_;
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<std::size_t>(it - list.begin());
}

// Moves the object to the end of the new parent's children, or of the roots for null. With
// keepWorld its world placement is held by recomputing the local one; otherwise the local values
// stay and the object moves along.
void GameObject::setParent(GameObject* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) {
        return;
    }
    // Walks up from the new parent. Meeting this object means the parent is one of its own
    // descendants, and linking them would cut the branch off in a loop.
    for (GameObject* p = parent; p; p = p->parent_) {
        if (p == this) {
            return; // would make a cycle
        }
    }
    // Taken before relinking; afterwards the same calls would answer for the new parent.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    auto& from = parent_ ? parent_->children_ : world_->rootObjects_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = parent;
    ++world_->structureVersion_;
    auto& to = parent_ ? parent_->children_ : world_->rootObjects_;
    to.push_back(this);
    // World values cached under the old parent are now stale, here and in the descendants.
    moved();
    if (parent_) {
        // An object that becomes a root keeps the scene id it had.
        scene_ = parent_->scene_;
    }
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        // lossyScale() multiplies axis by axis up the chain, so division undoes it: world 6 under
        // a parent of 2 gives local 3. An axis where the parent's scale is 0 cannot be undone and
        // takes the world value.
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
        moved();
    }
    // The new parent may differ in activity, so this can wake or stop the whole branch. It comes
    // last, when call-backs see the final placement.
    refreshHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// Follows child names separated by '/', starting below this object: "Panel/Label" looks for Panel
// among the children, then Label among Panel's. An empty path gives the object itself, and
// inactive objects are found too.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* c : at->children_) {
            // The first child of that name is taken, with no return to a second one if the rest of
            // the path fails below it.
            if (c->name_ == part) {
                next = c;
                break;
            }
        }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_) {
        o = o->parent_;
    }
    return *o;
}

glm::vec3 GameObject::localEulerAngles() const {
    return eulerFromQuat(localRotation_);
}
void GameObject::setLocalEulerAngles(const glm::vec3& d) {
    localRotation_ = quatFromEuler(d);
    moved();
}

// Marks the cached placement stale here and passes the word down, since each child's world values
// build on this object's. Nothing is recomputed until someone asks.
void GameObject::markMoved() {
    worldDirty_ = true;
    inverseDirty_ = true;
    if (placementWatchers_ > 0) {
        ++watchedChanges_;
    }
    for (GameObject* c : children_) {
        c->moved();
    }
}

void GameObject::refreshWorld() const {
    // The same products, in the same order, as working each value out up the chain
    // on every call: a cached value is bit for bit the value it stands for.
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) *
                        glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    // Storage for the cached placement is made on first use, so objects never asked for world
    // values go without it.
    if (!placed_) {
        placed_ = std::make_unique<Placement>();
    }
    Placement& placed = *placed_;
    if (parent_) {
        // This must come first: it brings the parent's placement up to date, and the next two
        // lines read that placement directly.
        placed.matrix = parent_->worldMatrix() * m;
        placed.rotation = parent_->placed_->rotation * localRotation_;
        // A plain product per axis. It ignores the skew that a rotated child under an uneven scale
        // gets in the matrix.
        placed.scale = parent_->placed_->scale * localScale_;
    } else {
        placed.matrix = m;
        placed.rotation = localRotation_;
        placed.scale = localScale_;
    }
    worldDirty_ = false;
    // The inverse belongs to the old matrix; worldToLocal() works it out again when needed.
    inverseDirty_ = true;
    // Rises with each recomputation, so a reader that remembers the number can tell whether the
    // placement was refreshed since.
    ++placed.version;
}

glm::mat4 GameObject::localToWorld() const {
    return worldMatrix();
}

glm::mat4 GameObject::worldToLocal() const {
    // Has to run before the flag is tested, because a refresh in here marks the inverse stale.
    const glm::mat4& m = worldMatrix();
    if (inverseDirty_) {
        // Few objects are asked for an inverse, so its matrix is allocated separately on first
        // request.
        std::unique_ptr<glm::mat4>& inverse = placed_->inverse;
        if (!inverse) {
            inverse = std::make_unique<glm::mat4>();
        }
        *inverse = glm::inverse(m);
        inverseDirty_ = false;
    }
    return *placed_->inverse;
}

glm::vec3 GameObject::position() const {
    // Needs just the parent's matrix, so reading a position does not force this object's own
    // placement to be rebuilt.
    return parent_ ? glm::vec3(parent_->worldMatrix() * glm::vec4(localPosition_, 1.0f))
                   : localPosition_;
}

void GameObject::setPosition(const glm::vec3& p) {
    // Turns the world point into the parent's space: under an unrotated, unscaled parent at (10,
    // 0, 0), the point (12, 0, 0) is stored as (2, 0, 0).
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p;
    moved();
}

glm::quat GameObject::rotation() const {
    if (!parent_) {
        return localRotation_;
    }
    if (worldDirty_) {
        refreshWorld();
    }
    return placed_->rotation;
}

void GameObject::setRotation(const glm::quat& q) {
    // World rotation is parent * local, so the local one is the parent's inverse times the wanted
    // rotation.
    localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * q : q;
    // Keeps rounding errors from building up in a rotation that is set again and again.
    localRotation_ = glm::normalize(localRotation_);
    moved();
}

glm::vec3 GameObject::eulerAngles() const {
    return eulerFromQuat(rotation());
}
void GameObject::setEulerAngles(const glm::vec3& d) {
    setRotation(quatFromEuler(d));
}
glm::vec3 GameObject::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 GameObject::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 GameObject::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

glm::vec3 GameObject::lossyScale() const {
    if (!parent_) {
        return localScale_;
    }
    if (worldDirty_) {
        refreshWorld();
    }
    return placed_->scale;
}

// Applies scale, rotation and translation, unlike transformDirection(), which turns the vector and
// keeps its length.
glm::vec3 GameObject::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 GameObject::transformDirection(const glm::vec3& local) const {
    return rotation() * local;
}

void GameObject::lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    const glm::vec3 dir = worldPoint - position();
    // A target within a millionth of a unit gives no usable direction, so the rotation stays as it
    // is.
    if (glm::dot(dir, dir) < 1e-12f) {
        return;
    }
    setRotation(lookRotation(dir, worldUp));
}

// Gives the rotation that takes +Z to the forward direction and keeps +Y as near to up as it can.
// A forward of almost no length gives the identity.
glm::quat lookRotation(const glm::vec3& forwardIn, const glm::vec3& upIn) {
    const float len = glm::length(forwardIn);
    if (len < 1e-9f) {
        return glm::quat(1, 0, 0, 0);
    }
    const glm::vec3 f = forwardIn / len;
    // Up cross forward gives right in this order: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). Swapping the
    // operands would mirror the basis.
    glm::vec3 r = glm::cross(upIn, f);
    if (glm::dot(r, r) < 1e-12f) {
        // Looking straight along up: pick any perpendicular right.
        r = glm::cross(glm::abs(f.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1), f);
    }
    r = glm::normalize(r);
    // f and r are perpendicular unit vectors, so u has unit length as well, and the matrix is the
    // pure rotation that quat_cast expects.
    const glm::vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r; // columns: right, up, forward
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

// Returns null for a name that is not registered. On a built, active object awake() and, if
// enabled, onEnable() have run by the time this returns.
Component* GameObject::addComponent(std::string_view typeName) {
    const TypeInfo* info = Registry::get().find(typeName);
    if (!info) {
        return nullptr;
    }
    std::unique_ptr<Component> c = info->create();
    Component* raw = c.get();
    attach(std::move(c), info->name, true);
    return raw;
}

// Takes ownership of the component and enters it everywhere before waking it, since call-backs may
// use its handle, its object or the world. With `wake` false it sleeps until a later refresh, such
// as the one in finishBuild().
void GameObject::attach(std::unique_ptr<Component> c, std::string_view name, bool wake) {
    Component* raw = c.get();
    raw->object_ = this;
    // Looks up the dynamic type, so the registered name wins over the one passed in.
    if (const TypeInfo* info = Registry::get().findByType(typeid(*raw))) {
        raw->typeName_ = &info->name; // the registry's records last as long as the program
    } else {
        raw->typeName_ = detail::interned(name);
    }
    components_.push_back(std::move(c));
    ++world_->structureVersion_;
    world_->registerComponent(*raw);
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        world_->registerBehaviour(*b);
    }
    if (wake) {
        raw->refreshLive();
    }
}

// ---------------------------------------------------------------------------
// World: timed sequences

struct World::Coroutine {
    // Owns the outermost coroutine frame. Dropping it destroys that frame with its locals,
    // including nested tasks held there.
    Task root;
    // The innermost suspended coroutine, where the next resume goes in; with nested tasks this is
    // not the root. Empty while the sequence runs.
    std::coroutine_handle<> leaf;
    Ref<Behaviour> owner;
    // Used for comparing addresses, so it still matches while the owner is being torn down.
    const Behaviour* ownerPtr = nullptr;
    WaitKind wait = WaitKind::None;
    // Due time on the game clock or the real clock, depending on the kind of wait.
    std::int64_t untilNs = 0;
    // Frame in which the wait began; runTimed() resumes it in a later one at the earliest.
    std::uint64_t frameStamp = 0;
    // Running number of the wait, by which runEndOfFrame() tells older waits from those made
    // during its own pass.
    std::uint64_t suspendSerial = 0;
    bool running = false;
    // Stop request for a sequence that is running right now and so cannot be destroyed yet.
    bool cancelled = false;
    bool finished = false;
};

struct World::Invocation {
    Ref<Behaviour> owner;
    const Behaviour* ownerPtr = nullptr;
    std::function<void()> fn;
    std::int64_t dueNs = 0;
    std::int64_t periodNs = -1; // < 0: once
    bool cancelled = false;
};

// A new world becomes the current one at once.
World::World() : serial_(nextWorldSerial++) {
    liveWorlds.push_back(this);
    currentWorld = this;
}

World::~World() {
    World* previous = currentWorld;
    currentWorld = this; // handles resolve here while tearing down
    // Services still listed now may already be gone (they are not owned here); the
    // teardown below tells them nothing.
    services_.clear();
    for (auto& co : coroutines_) {
        // Destroys the coroutine frames while the objects still exist, as destructors of their
        // locals may refer to them.
        co->root = Task();
    }
    coroutines_.clear();
    invocations_.clear();
    // Remove roots last to first, so children's call-backs still see their parents.
    while (!rootObjects_.empty()) {
        removeImmediately(*rootObjects_.back());
    }
    liveWorlds.erase(std::remove(liveWorlds.begin(), liveWorlds.end(), this), liveWorlds.end());
    // Gives the current place back to the world that had it. If that was this one, the newest
    // remaining world takes over, or none.
    currentWorld = previous == this ? (liveWorlds.empty() ? nullptr : liveWorlds.back()) : previous;
}

World* World::current() {
    return currentWorld;
}
void World::makeCurrent() {
    currentWorld = this;
}

// Returns false, and drops the task unrun, when it is empty or its owner is inactive or being
// destroyed. True means it was started; it may already have finished.
bool World::startCoroutine(Behaviour& owner, Task task) {
    if (!task.valid()) {
        return false;
    }
    if (!owner.gameObject().activeInHierarchy() || owner.destroyed_) {
        log::warning("timed sequence not started: object '" + owner.gameObject().name() +
                     "' is inactive");
        return false;
    }
    auto co = std::make_unique<Coroutine>();
    // Read before the move below, which leaves `task` empty.
    co->leaf = task.handle();
    co->root = std::move(task);
    co->owner = Ref<Behaviour>(&owner);
    co->ownerPtr = &owner;
    Coroutine& ref = *co;
    // Listed before the first resume, so that a stop request from inside the sequence finds it.
    // The reference holds even if the list grows, as entries are allocated one by one.
    coroutines_.push_back(std::move(co));
    resume(ref);
    return true;
}

// Runs a sequence up to its next wait or its end, then settles the outcome: finished, failed,
// cancelled or waiting again.
void World::resume(Coroutine& co) {
    // A sequence may start another one from within, so the outer one is put back afterwards.
    Coroutine* outer = running_;
    running_ = &co;
    co.running = true;
    std::coroutine_handle<> leaf = std::exchange(co.leaf, {});
    // suspendCurrent() overwrites this during the resume. If it is still None afterwards, the
    // sequence paused on something the world cannot wake.
    co.wait = WaitKind::None;
    leaf.resume();
    co.running = false;
    running_ = outer;
    if (co.root.done()) {
        co.finished = true;
        // An exception in a nested task is rethrown in the one awaiting it and, if uncaught, ends
        // up at the root. It is logged here and does not reach the frame loop.
        if (auto& err = co.root.handle().promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                log::warning(std::string("timed sequence failed: ") + e.what());
            } catch (...) {
                log::warning("timed sequence failed");
            }
        }
        // Comes after the error handling, because `err` refers into the frame this destroys.
        co.root = Task();
    } else if (co.cancelled || co.wait == WaitKind::None) {
        // The sequence is suspended by now, so its frame may be destroyed; doing that while it ran
        // would be undefined behaviour.
        if (!co.cancelled) {
            log::warning("timed sequence suspended on an unknown wait; stopped");
        }
        co.finished = true;
        co.root = Task();
    }
}

void World::suspendCurrent(WaitKind kind, double seconds, std::coroutine_handle<> leaf) {
    if (!running_) {
        log::warning("a wait was awaited outside a running timed sequence");
        std::abort();
    }
    running_->leaf = leaf;
    running_->wait = kind;
    running_->frameStamp = time_.frameCount;
    running_->suspendSerial = ++suspendSerial_;
    if (kind == WaitKind::GameSeconds) {
        // Counted from this frame's clock: seconds(0.5) awaited at game time 2.0 s is due at 2.5
        // s. Real waits use the other clock in the same way.
        running_->untilNs = time_.timeNs + toNs(seconds);
    } else if (kind == WaitKind::RealSeconds) {
        running_->untilNs = time_.realNs + toNs(seconds);
    }
}

// Stops the owner's sequences but leaves their entries in the list, so loops over it by index stay
// valid until reapCoroutines().
void World::stopCoroutines(const Behaviour& owner) {
    for (auto& co : coroutines_) {
        if (co->finished || co->ownerPtr != &owner) {
            continue;
        }
        if (co->running) {
            co->cancelled = true; // destroyed when it next suspends
        } else {
            // Marked before the frame goes, so a destructor in it that asks for another stop
            // passes this entry by.
            co->finished = true;
            co->root = Task();
        }
    }
}

std::size_t World::runningCoroutines() const {
    return static_cast<std::size_t>(std::count_if(coroutines_.begin(), coroutines_.end(),
                                                  [](const auto& c) { return !c->finished; }));
}

// Erases spent entries. It runs near the end of frame(), when no pass is walking these lists;
// erasing earlier would shift the indexes under runTimed().
void World::reapCoroutines() {
    std::erase_if(coroutines_, [](const auto& c) { return c->finished && !c->running; });
    std::erase_if(invocations_, [](const auto& i) { return i->cancelled; });
}

void World::invoke(Behaviour& owner, std::function<void()> fn, double delay, double period) {
    auto inv = std::make_unique<Invocation>();
    inv->owner = Ref<Behaviour>(&owner);
    inv->ownerPtr = &owner;
    inv->fn = std::move(fn);
    // Delays run on scaled game time. A negative delay counts as 0, which means the next timed
    // phase.
    inv->dueNs = time_.timeNs + toNs(std::max(delay, 0.0));
    inv->periodNs = period < 0 ? -1 : toNs(period);
    invocations_.push_back(std::move(inv));
}

void World::cancelInvokes(const Behaviour& owner) {
    for (auto& inv : invocations_) {
        if (inv->ownerPtr == &owner) {
            // Marks and does not erase, since the call being cancelled may be the one running now.
            inv->cancelled = true;
        }
    }
}

bool World::isInvoking(const Behaviour& owner) const {
    return std::any_of(invocations_.begin(), invocations_.end(),
                       [&](const auto& inv) { return !inv->cancelled && inv->ownerPtr == &owner; });
}

// Runs due scheduled calls and then due sequences. Both counts are taken before their loops, so
// entries added meanwhile are not visited in that loop.
void World::runTimed() {
    phase_ = "timed";
    // Scheduled calls first, in the order they were scheduled. Calls added while
    // this runs wait for the next frame.
    const std::int64_t now = time_.timeNs;
    const std::size_t nInv = invocations_.size();
    for (std::size_t i = 0; i < nInv; ++i) {
        // The pointer stays good when a call schedules more and the list grows, as the list holds
        // pointers to separate allocations.
        Invocation* inv = invocations_[i].get();
        if (inv->cancelled) {
            continue;
        }
        // The owner is gone, so the call, which may refer to it, is dropped.
        if (!inv->owner) {
            inv->cancelled = true;
            continue;
        }
        if (inv->dueNs > now) {
            continue;
        }
        if (inv->periodNs < 0) {
            // Marked before the call, so isInvoking() no longer counts it from inside and a throw
            // cannot make it run twice.
            inv->cancelled = true;
            inv->fn();
            continue;
        }
        // Copy: the call may cancel (and so release) its own invocation.
        std::function<void()> fn = inv->fn;
        // Keeps the rhythm but calls at most once per frame. With a period of 0.5 s and due at 1.0
        // s, a call at 1.02 s is next due at 1.5 s; after a jump to 3.0 s it is due 1 ns later,
        // and the missed repeats are skipped.
        inv->dueNs = std::max(inv->dueNs + inv->periodNs, now + 1);
        fn();
    }

    // Then sequences waiting for the next frame or for time.
    const std::size_t nCo = coroutines_.size();
    for (std::size_t i = 0; i < nCo; ++i) {
        Coroutine* co = coroutines_[i].get();
        // The stamp keeps a wait begun in this frame for a later one, so even seconds(0) lasts
        // until the next frame.
        if (co->finished || co->running || co->frameStamp >= time_.frameCount) {
            continue;
        }
        bool due = false;
        switch (co->wait) {
        case WaitKind::NextFrame:
            due = true;
            break;
        case WaitKind::GameSeconds:
            due = time_.timeNs >= co->untilNs;
            break;
        case WaitKind::RealSeconds:
            due = time_.realNs >= co->untilNs;
            break;
        // End-of-frame waits are left to runEndOfFrame().
        default:
            break;
        }
        if (due) {
            resume(*co);
        }
    }
}

void World::runEndOfFrame() {
    phase_ = "end of frame";
    // Waits made from here on get higher numbers. If the counter stands at 40, a sequence that
    // waits again during the pass gets 41 or more and is kept for the next frame.
    const std::uint64_t limit = suspendSerial_;
    const std::size_t n = coroutines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Coroutine* co = coroutines_[i].get();
        if (!co->finished && !co->running && co->wait == WaitKind::EndOfFrame &&
            co->suspendSerial <= limit) {
            resume(*co);
        }
    }
}

// ---------------------------------------------------------------------------
// World: objects

GameObject& World::createObject(std::string name, GameObject* parent) {
    GameObject& o = createObjectForBuild(std::move(name), parent);
    // There is nothing to hold back for an object made on its own, so components attached later
    // wake at once.
    o.built_ = true;
    o.refreshHierarchy(parent ? parent->activeInHierarchy_ : true);
    return o;
}

// Makes an object that is not marked as built, so its components stay asleep until finishBuild().
// Vacated slots are used again, last one first.
GameObject& World::createObjectForBuild(std::string name, GameObject* parent) {
    std::uint32_t index;
    if (!freeObjects_.empty()) {
        index = freeObjects_.back();
        freeObjects_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    ObjectSlot& slot = objects_[index];
    slot.object.reset(new GameObject(*this, std::move(name)));
    GameObject& o = *slot.object;
    // The generation sets this object apart from earlier ones in the same slot, whose handles
    // carry a lower number.
    o.handle_ = Handle{serial_, index, slot.generation};
    o.parent_ = parent;
    o.scene_ = parent ? parent->scene_ : activeScene_;
    (parent ? parent->children_ : rootObjects_).push_back(&o);
    ++liveObjects_;
    return o;
}

// Marks the whole branch as built before waking any of it. Call-backs can then reach objects
// further on and switch them or add components with normal effect.
void World::finishBuild(GameObject& root) {
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->built_ = true;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    root.refreshHierarchy(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

void World::registerComponent(Component& c) {
    std::uint32_t index;
    if (!freeComponents_.empty()) {
        index = freeComponents_.back();
        freeComponents_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(componentSlots_.size());
        componentSlots_.emplace_back();
    }
    ComponentSlot& slot = componentSlots_[index];
    // The slot just points at the component; its object owns it.
    slot.component = &c;
    c.handle_ = Handle{serial_, index, slot.generation};
}

void World::registerBehaviour(Behaviour& b) {
    // Lets destroyComponent() find the entry without a search. flushRemovals() rewrites it when it
    // closes the gaps.
    b.listIndex_ = behaviours_.size();
    behaviours_.push_back(&b);
    ++behavioursVersion_;
}

GameObject* World::resolveObject(const Handle& h) const {
    if (h.world != serial_ || h.index >= objects_.size()) {
        return nullptr;
    }
    const ObjectSlot& s = objects_[h.index];
    // Say a handle holds slot 7, generation 3: once that object is destroyed the slot stands at 4,
    // and the handle gives null even after a new object has moved in.
    return s.generation == h.generation ? s.object.get() : nullptr;
}

Component* World::resolveComponent(const Handle& h) const {
    if (h.world != serial_ || h.index >= componentSlots_.size()) {
        return nullptr;
    }
    const ComponentSlot& s = componentSlots_[h.index];
    return s.generation == h.generation ? s.component : nullptr;
}

// Works on the whole tree the object belongs to, from its root. Scene id 0 takes it out of reach
// of unloadScene() for other ids.
void World::keepAcrossLoads(GameObject& object) {
    GameObject& r = object.root();
    std::vector<GameObject*> stack{&r};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->scene_ = 0;
        stack.insert(stack.end(), o->children_.begin(), o->children_.end());
    }
}

// Flags the whole branch at once, so findObject() passes it by and a later remove() of anything in
// it does nothing.
void World::markRemoving(GameObject& o) {
    ++structureVersion_;
    o.removing_ = true;
    for (auto& c : o.components_) {
        c->removing_ = true;
    }
    for (GameObject* c : o.children_) {
        markRemoving(*c);
    }
}

// Queues the object; it stays usable until flushRemovals(). A handle is queued because
// removeImmediately() may get to the object first, and the entry then resolves to null.
void World::remove(GameObject& object) {
    if (object.removing_) {
        return;
    }
    markRemoving(object);
    pendingObjects_.push_back(object.handle_);
}

void World::remove(Component& component) {
    if (component.removing_) {
        return;
    }
    component.removing_ = true;
    ++structureVersion_;
    pendingComponents_.push_back(component.handle_);
}

void World::removeImmediately(GameObject& object) {
    if (resolveObject(object.handle_) != &object) {
        return;
    }
    markRemoving(object);
    destroyObject(object);
}

void World::removeImmediately(Component& component) {
    if (resolveComponent(component.handle_) != &component) {
        return;
    }
    destroyComponent(component);
}

// Order matters here: onDisable, then sequences and scheduled calls, then onDestroy, then the
// services, and last the handle and the memory. Call-backs and services can therefore still use
// the component and resolve its handle.
void World::destroyComponent(Component& c) {
    GameObject& o = *c.object_;
    c.removing_ = true;
    // Makes refreshLive() below see the component as not live, and makes startCoroutine() refuse
    // it as an owner.
    c.destroyed_ = true;
    ++structureVersion_;
    c.refreshLive(); // onDisable when it was live
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        stopCoroutines(*b);
        cancelInvokes(*b);
        if (b->listIndex_ < behaviours_.size() && behaviours_[b->listIndex_] == b) {
            // Set to null and not erased, as a pass may be walking this list by index.
            // flushRemovals() closes the gap.
            behaviours_[b->listIndex_] = nullptr;
            behavioursDirty_ = true;
        }
    }
    c.removed();
    for (Service* s : services_) {
        s->componentRemoved(c);
    }
    ComponentSlot& slot = componentSlots_[c.handle_.index];
    slot.component = nullptr;
    // From here on, existing handles to the component give null.
    ++slot.generation;
    freeComponents_.push_back(c.handle_.index);
    // Searched now because call-backs above may have changed the list.
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [&](const auto& p) { return p.get() == &c; });
    if (it != o.components_.end()) {
        // Moved out before erasing, so the component's destructor runs when the list is already in
        // order.
        std::unique_ptr<Component> owned = std::move(*it);
        o.components_.erase(it);
        // `owned` frees the component here.
    }
}

// Takes the object apart from the leaves up. Both loops read back() afresh each time, as
// call-backs may add or remove entries.
void World::destroyObject(GameObject& o) {
    // Children first (last to first), so a parent's removal call-backs run after its
    // children's.
    while (!o.children_.empty()) {
        destroyObject(*o.children_.back());
    }
    while (!o.components_.empty()) {
        destroyComponent(*o.components_.back());
    }
    auto& siblings = o.parent_ ? o.parent_->children_ : rootObjects_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &o), siblings.end());
    ++structureVersion_;
    const std::uint32_t index = o.handle_.index;
    ObjectSlot& slot = objects_[index];
    ++slot.generation;
    freeObjects_.push_back(index);
    --liveObjects_;
    // Empties the slot first; the object itself is freed when this goes out of scope.
    std::unique_ptr<GameObject> owned = std::move(slot.object);
}

void World::flushRemovals() {
    phase_ = "removals";
    // Removals may queue more removals (onDestroy); loop until none are left.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        // Works on a private copy, so removals queued by call-backs land in the emptied member and
        // are met in the next round.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (const Handle& h : comps) {
            // The component may have gone with its object already.
            if (Component* c = resolveComponent(h)) {
                destroyComponent(*c);
            }
        }
        auto objs = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (const Handle& h : objs) {
            if (GameObject* o = resolveObject(h)) {
                destroyObject(*o);
            }
        }
    }
    // Closes the gaps after all removals: [A, null, C] becomes [A, C] and C's index goes from 2 to
    // 1. The raised version makes the pass lists, which hold indexes, be rebuilt.
    if (behavioursDirty_) {
        std::erase(behaviours_, nullptr);
        for (std::size_t i = 0; i < behaviours_.size(); ++i) {
            behaviours_[i]->listIndex_ = i;
        }
        behavioursDirty_ = false;
        ++behavioursVersion_;
    }
}

std::vector<GameObject*> World::roots() const {
    return rootObjects_;
}

std::vector<GameObject*> World::roots(int scene) const {
    std::vector<GameObject*> out;
    for (GameObject* r : rootObjects_) {
        if (r->scene_ == scene) {
            out.push_back(r);
        }
    }
    return out;
}

GameObject* World::findObject(std::string_view name) const {
    // Pushing in reverse makes the search depth first in list order: for roots A (with child A1)
    // and B it visits A, A1, B. The first match wins, active or not.
    std::vector<GameObject*> stack(rootObjects_.rbegin(), rootObjects_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (o->name_ == name && !o->removing_) {
            return o;
        }
        stack.insert(stack.end(), o->children_.rbegin(), o->children_.rend());
    }
    return nullptr;
}

void World::unloadScene(int scene) {
    // roots() returns a separate list, so taking objects out of rootObjects_ does not disturb this
    // loop.
    for (GameObject* r : roots(scene)) {
        removeImmediately(*r);
    }
}

// Services are called in the order they were added, and adding one twice has no effect. The list
// does not own them, so a service has to be removed before it is freed while the world lives on.
void World::addService(Service* s) {
    if (std::find(services_.begin(), services_.end(), s) == services_.end()) {
        services_.push_back(s);
    }
}

void World::removeService(Service* s) {
    std::erase(services_, s);
}

// ---------------------------------------------------------------------------
// World: the frame

template <class Fn>
void World::forEachLiveBehaviour(std::size_t pass, std::uint8_t idleBit, Fn&& fn) {
    // Most behaviours are not live (the hidden levels'), or do nothing in a given
    // phase: the pass walks a list of the others, made before it. Entries stay put
    // until the compaction after removals, and a removed one reads as null.
    PassList& list = passLists_[pass];
    // The list is rebuilt when behaviours were added or compacted, when something went live or
    // stopped, or when an idle mark was noted. Otherwise last frame's list is used again.
    if (list.version != behavioursVersion_ || list.liveChanges != liveChanges_ ||
        list.idleNoted != Behaviour::idleNoted_) {
        list.at.clear();
        for (std::size_t i = 0; i < behaviours_.size(); ++i) {
            const Behaviour* b = behaviours_[i];
            // started_ is not tested here, since runStarts() sets it without raising these
            // counters; a list filtered by it could go stale. The walk below tests it.
            if (b && b->live_ && (b->idle_ & idleBit) == 0) {
                list.at.push_back(static_cast<std::uint32_t>(i));
            }
        }
        list.version = behavioursVersion_;
        list.liveChanges = liveChanges_;
        list.idleNoted = Behaviour::idleNoted_;
    }
    // Behaviours added during the pass wait for the next frame.
    const std::size_t n = behaviours_.size();
    const std::uint64_t live = liveChanges_;
    const std::size_t listed = list.at.size();
    for (std::size_t k = 0; k < listed; ++k) {
        // Positions ascend, so behaviours are called in the order they were registered.
        const std::size_t i = list.at[k];
        Behaviour* b = behaviours_[i];
        if (b && b->live_ && b->started_) {
            fn(*b);
            if (liveChanges_ != live) {
                // Something came live or went: the list may miss one further on, so
                // the rest of the pass walks them all.
                for (std::size_t j = i + 1; j < n; ++j) {
                    Behaviour* c = behaviours_[j];
                    if (c && c->live_ && c->started_) {
                        fn(*c);
                    }
                }
                return;
            }
        }
    }
}

void World::runStarts() {
    phase_ = "start";
    if (!startsPending_) {
        return;
    }
    // Lowered before the loop. If a start() brings another behaviour live, the flag goes up again
    // and the next frame catches those this loop has already passed.
    startsPending_ = false;
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->live_ && !b->started_) {
            // Set before the call, so start() runs once even if it switches its own behaviour off
            // and on.
            b->started_ = true;
            b->start();
        }
    }
}

void World::runFixedSteps() {
    phase_ = "physics";
    const std::int64_t step = time_.fixedStepNs();
    // A step of zero or less would never use up the accumulator, and the loop below would not end.
    if (step <= 0) {
        return;
    }
    const float frameDelta = time_.deltaTime;
    // With a step of 20 ms and 50 ms saved up, two steps run and 10 ms stay for the next frame.
    while (time_.fixedAccumulatorNs >= step) {
        time_.fixedAccumulatorNs -= step;
        time_.inFixedStep = true;
        // Code that reads deltaTime inside a step gets the step's length; the frame's own value is
        // put back after each step.
        time_.deltaTime = time_.fixedDeltaTime;
        forEachLiveBehaviour(2, Behaviour::IdleFixedUpdate, [](Behaviour& b) { b.fixedUpdate(); });
        for (std::size_t i = 0; i < services_.size(); ++i) {
            services_[i]->physicsStep(*this, time_.fixedDeltaTime);
        }
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }
}

// Advances the world by one frame. `realSeconds` is the time since the last one; a negative value
// counts as 0.
void World::frame(double realSeconds) {
    makeCurrent();
    Time& t = time_;
    ++t.frameCount;
    const std::int64_t realNs = std::max<std::int64_t>(0, toNs(realSeconds));
    t.realNs += realNs;
    t.realtimeSinceStartup = static_cast<double>(t.realNs) / 1e9;
    // Limits what a stall does to the game: after 2 s with a maximum of 0.1 s, game time and fixed
    // steps advance by 0.1 s at most at normal scale, while realNs above took the full 2 s.
    const std::int64_t clampedNs = std::min(realNs, toNs(t.maximumDeltaTime));
    t.unscaledDeltaTime = static_cast<float>(static_cast<double>(clampedNs) / 1e9);
    t.unscaledTime += static_cast<double>(clampedNs) / 1e9;
    // A negative time scale acts as 0, so game time does not run backwards.
    const double scale = std::max(0.0f, t.timeScale);
    const std::int64_t scaledNs = std::llround(static_cast<double>(clampedNs) * scale);
    t.timeNs += scaledNs;
    t.time = static_cast<double>(t.timeNs) / 1e9;
    t.deltaTime = static_cast<float>(static_cast<double>(scaledNs) / 1e9);
    // Moves a fifth of the way to the new value: from 0.016, a frame of 0.026 gives 0.018. The
    // first frame sets it directly, as there is nothing to blend with.
    t.smoothDeltaTime = t.frameCount == 1
                            ? t.deltaTime
                            : t.smoothDeltaTime + (t.deltaTime - t.smoothDeltaTime) * 0.2f;
    t.fixedAccumulatorNs += scaledNs;

    phase_ = "input";
    for (std::size_t i = 0; i < services_.size(); ++i) {
        services_[i]->beginFrame(*this);
    }
    // Comes before steps and updates, which skip behaviours that have not started. One that goes
    // live later in the frame gets its first update in the next.
    runStarts();
    runFixedSteps();
    phase_ = "update";
    forEachLiveBehaviour(0, Behaviour::IdleUpdate, [](Behaviour& b) { b.update(); });
    runTimed();
    phase_ = "late update";
    forEachLiveBehaviour(1, Behaviour::IdleLateUpdate, [](Behaviour& b) { b.lateUpdate(); });
    for (std::size_t i = 0; i < services_.size(); ++i) {
        services_[i]->afterLateUpdate(*this);
    }
    runEndOfFrame();
    // Objects removed during the frame stay usable up to here, through late updates and
    // end-of-frame waits.
    flushRemovals();
    // Follows the removals, which mark more sequences and calls as finished.
    reapCoroutines();
    phase_ = "end";
    for (std::size_t i = 0; i < services_.size(); ++i) {
        services_[i]->endFrame(*this);
    }
    phase_ = "idle";
}

namespace {

// Tells the active behaviours on one side's object about the contact. If that side's own component
// has gone, nobody is told.
void sendContact(ContactKind kind, const ContactSide& side) {
    Component* self = side.self.get();
    if (!self) {
        return;
    }
    // The list is taken first: a call-back may add or remove components.
    std::vector<Ref<Behaviour>> targets;
    for (const auto& c : self->gameObject().components()) {
        if (auto* beh = dynamic_cast<Behaviour*>(c.get()); beh && beh->isActiveAndEnabled()) {
            targets.emplace_back(beh);
        }
    }
    for (const Ref<Behaviour>& t : targets) {
        Behaviour* beh = t.get();
        // An earlier receiver may have removed this one or switched it off.
        if (!beh || !beh->isActiveAndEnabled()) {
            continue;
        }
        switch (kind) {
        case ContactKind::TriggerEnter:
            // The other side may have been removed by an earlier call-back; the check stands
            // before its collider is used.
            if (side.other) {
                beh->onTriggerEnter(*side.otherCollider);
            }
            break;
        case ContactKind::TriggerExit:
            if (side.other) {
                beh->onTriggerExit(*side.otherCollider);
            }
            break;
        case ContactKind::CollisionEnter:
            beh->onCollisionEnter(*side.collision);
            break;
        case ContactKind::CollisionExit:
            beh->onCollisionExit(*side.collision);
            break;
        }
    }
}

} // namespace

void World::deliverContact(const ContactDelivery& delivery,
                           const std::function<bool()>& stillValid) {
    for (const ContactSide& side : delivery.sides) {
        // Asked again before each side, because the first side's call-backs may have ended the
        // contact.
        if (!stillValid()) {
            return;
        }
        sendContact(delivery.kind, side);
    }
}

} // namespace engine
