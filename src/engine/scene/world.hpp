#pragma once
// The scene graph and the frame loop.
//
// A World holds every live scene object and component. Objects are owned by the
// world and addressed by handles (Ref<T>), which go gone when the object is removed.
// Only one world is current at a time; handles resolve against it.
//
// One frame, in order (World::frame):
//   1. time advances (scaled game time, real time);
//   2. input (services' beginFrame: touches, pointer events to the interface);
//   3. first-frame calls (start) of every live behaviour that has not had one;
//   4. physics steps at the fixed step, as many as the accumulated scaled time asks:
//      fixedUpdate of every behaviour, then each service's physicsStep (which
//      delivers trigger and contact call-backs after the step);
//   5. every-frame calls (update);
//   6. timed sequences and scheduled calls (nextFrame / seconds / realSeconds waits,
//      invoke and invokeRepeating);
//   7. after-frame calls (lateUpdate), then services' afterLateUpdate (drawing);
//   8. end-of-frame waits;
//   9. deferred removals, then services' endFrame (stored prefs commit).

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;
class Behaviour;
struct BuildAccess;
class Collider;
struct Collision;
struct PointerEvent;

// ---------------------------------------------------------------------------
// Time
struct Time {
    float deltaTime = 0.0f;         // scaled duration of this frame (fixed step inside physics)
    float unscaledDeltaTime = 0.0f; // real duration of this frame
    float smoothDeltaTime = 0.0f;   // smoothed scaled frame duration
    float fixedDeltaTime = 0.02f;   // physics step length
    float timeScale = 1.0f;         // 0 stops game time and physics
    float maximumDeltaTime = 1.0f / 3.0f;
    double time = 0.0;                 // scaled game time since start
    double unscaledTime = 0.0;         // real time since start (clamped frames)
    double realtimeSinceStartup = 0.0; // real time since start
    std::uint64_t frameCount = 0;
    bool inFixedStep = false;

    // Exact clocks in nanoseconds, so waits land on whole frames without drift.
    std::int64_t timeNs = 0;
    std::int64_t realNs = 0;
    std::int64_t fixedAccumulatorNs = 0;
    std::int64_t fixedStepNs() const;
};

// ---------------------------------------------------------------------------
// Layers: 32 named physics and drawing layers.
namespace layers {
constexpr int Count = 32;
const std::string& name(int layer);
// -1 when no layer has that name.
int fromName(std::string_view name);
void setNames(const std::vector<std::string>& names); // from assets/layers.json
} // namespace layers

namespace detail {
// One lasting copy of each distinct text, for the many objects that hold one of a few
// (type names, tags). The address stays valid for the whole program.
const std::string* interned(std::string_view text);
} // namespace detail

// ---------------------------------------------------------------------------
class Component {
public:
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    World& world() const;
    // The registered type name ("CharController"), or the C++ name when unregistered.
    const std::string& typeName() const { return *typeName_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy, and not removed.
    bool isActiveAndEnabled() const { return live_; }

    bool pendingRemoval() const { return removing_; }

protected:
    Component() = default;
    // Engine hooks: the object is built and active in the hierarchy (called on every
    // refresh while it is); the component became live (active and enabled) or stopped.
    virtual void objectActive() {}
    virtual void becameLive() {}
    virtual void stoppedLive() {}
    // Called once when the component is removed, after stoppedLive.
    virtual void removed() {}

private:
    friend class World;
    friend class GameObject;
    friend struct BuildAccess;
    friend Handle detail::handleOf(const Component*);
    void refreshLive();

    GameObject* object_ = nullptr;
    // Kept once per name for the whole program (a scene holds thousands of components
    // of a few dozen types).
    const std::string* typeName_ = &noTypeName_;
    static inline const std::string noTypeName_{};
    Handle handle_;
    bool enabled_ = true;
    bool live_ = false;
    bool removing_ = false;
    bool destroyed_ = false;
};

// ---------------------------------------------------------------------------
// The base of every game behaviour. The engine calls the virtuals below; a
// switched-off behaviour (enabled false) or one on an inactive object gets no frame,
// physics, contact or touch calls.
class Behaviour : public Component {
public:
    // creation: once, when the object is first active (right after the scene or
    // template is built, or at the object's first activation).
    virtual void awake() {}
    // first frame: once, before the first update/fixedUpdate/lateUpdate.
    virtual void start() {}
    // A class that leaves one of these three to the base has nothing to do in that
    // phase: the base notes it, and the frame stops calling it there. An override
    // must not call the base's.
    virtual void update() { noteIdle(IdleUpdate); }
    virtual void lateUpdate() { noteIdle(IdleLateUpdate); }
    virtual void fixedUpdate() { noteIdle(IdleFixedUpdate); }
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*contact*/) {}
    virtual void onCollisionExit(const Collision& /*contact*/) {}
    virtual void onTriggerEnter2D(Component& /*other*/) {}
    virtual void onPointerDown(const PointerEvent& /*e*/) {}
    virtual void onPointerUp(const PointerEvent& /*e*/) {}
    virtual void onDrag(const PointerEvent& /*e*/) {}

    bool started() const { return started_; }
    bool awoken() const { return awoken_; }

    // Timed sequences (see task.hpp). Returns false, with a warning, when the
    // object is inactive (nothing is started then).
    bool startCoroutine(Task task);
    void stopAllCoroutines();

    // Scheduled calls in game time. A period below one frame runs once per frame.
    // A delay of 0 runs the first call in this frame's timed phase.
    void invoke(std::function<void()> fn, double delay);
    void invokeRepeating(std::function<void()> fn, double delay, double period);
    // Cancels every scheduled call of this behaviour.
    void cancelInvoke();
    bool isInvoking() const;

protected:
    void objectActive() override;
    void becameLive() override;
    void stoppedLive() override;
    void removed() override;

private:
    friend class World;
    enum : std::uint8_t { IdleUpdate = 1, IdleLateUpdate = 2, IdleFixedUpdate = 4 };
    void noteIdle(std::uint8_t phase) {
        if ((idle_ & phase) == 0) {
            idle_ = static_cast<std::uint8_t>(idle_ | phase);
            ++idleNoted_;
        }
    }
    bool awoken_ = false;
    bool started_ = false;
    std::uint8_t idle_ = 0; // the phases this behaviour's class leaves to the base
    static inline std::uint64_t idleNoted_ = 0; // main thread only, like the frame
    std::size_t listIndex_ = 0;
};

// ---------------------------------------------------------------------------
class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    World& world() const { return *world_; }
    Ref<GameObject> ref() { return Ref<GameObject>(this); }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return *tag_; }
    void setTag(std::string_view tag);
    bool compareTag(std::string_view tag) const { return *tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);
    // Watched objects count every change of their world placement or layer in one
    // process-wide counter, so a consumer that keeps copies of many objects that
    // hardly ever move (standing colliders) learns that none moved without asking
    // each. Every watch is ended by its own unwatch.
    void watchPlacement() { ++placementWatchers_; }
    void unwatchPlacement() { --placementWatchers_; }
    static std::uint64_t watchedChanges() { return watchedChanges_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool pendingRemoval() const { return removing_; }

    // Hierarchy
    GameObject* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    // nullptr when out of range.
    GameObject* child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    const std::vector<GameObject*>& children() const { return children_; }
    std::size_t siblingIndex() const;
    // Re-parent; keepWorld keeps the world placement (the local one changes).
    void setParent(GameObject* parent, bool keepWorld = true);
    // Direct child by exact name, or a '/'-separated path of names.
    GameObject* find(std::string_view path) const;
    // Root of this object's hierarchy.
    GameObject& root();
    // Which scene the object belongs to (0 = kept across scene loads).
    int scene() const { return scene_; }

    // Transform. Rotations follow the usual game-engine convention: +Z forward,
    // +Y up, +X right; Euler angles are (pitch about X, yaw about Y, roll about Z)
    // in degrees, applied roll, then pitch, then yaw.
    const glm::vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const glm::vec3& p) {
        localPosition_ = p;
        moved();
    }
    const glm::quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const glm::quat& q) {
        localRotation_ = q;
        moved();
    }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalScale(const glm::vec3& s) {
        localScale_ = s;
        moved();
    }
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    void setPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& degrees);
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 lossyScale() const;
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 transformDirection(const glm::vec3& local) const;
    // Changes whenever the world placement may have changed: this object or an
    // ancestor was moved, turned, scaled or re-parented. Equal values mean the object
    // stands as it did, so a consumer (physics) need look no further up the tree.
    std::uint64_t transformVersion() const {
        if (worldDirty_) {
            refreshWorld();
        }
        return placed_->version;
    }
    void lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});

    // Components
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T> T* getComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removing_) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removing_) {
                out.push_back(t);
            }
        }
        return out;
    }
    // This object first, then its ancestors.
    template <class T> T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_) {
            if (T* t = o->getComponent<T>()) {
                return t;
            }
        }
        return nullptr;
    }
    // This object first, then its descendants depth-first in child order.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) {
            return nullptr;
        }
        if (T* t = getComponent<T>()) {
            return t;
        }
        for (GameObject* c : children_) {
            if (T* t = c->getComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) {
            return;
        }
        for (T* t : getComponents<T>()) {
            out.push_back(t);
        }
        for (GameObject* c : children_) {
            c->getComponentsInChildren<T>(out, includeInactive);
        }
    }

    // Adds a component. Its awake/onEnable run at once when the object is active
    // (as for objects built from a template), or at its first activation.
    template <class T, class... Args> T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned), typeid(T).name(), true);
        return ref;
    }
    // Adds a registered component by type name; nullptr when the name is unknown.
    Component* addComponent(std::string_view typeName);

private:
    friend class World;
    friend class Component;
    friend struct BuildAccess;
    friend Handle detail::handleOf(const GameObject*);
    GameObject(World& world, std::string name);
    void attach(std::unique_ptr<Component> c, std::string_view fallbackName, bool wake);
    void refreshHierarchy(bool parentActive);
    // This object's world placement and its descendants' must be worked out anew.
    void moved() {
        if (!worldDirty_) {
            markMoved();
        }
    }
    void markMoved();
    void refreshWorld() const;
    const glm::mat4& worldMatrix() const {
        if (worldDirty_) {
            refreshWorld();
        }
        return placed_->matrix;
    }

    // The world placement, worked out from the local values up the parent chain when
    // first asked for after a change. Dirty implies every descendant is dirty too, so
    // marking stops at an object already marked. A read may fill it in: transforms are
    // for the main thread only. It has room of its own, made at the first asking: most
    // of a level scene's objects (the levels not shown) are never asked where they are.
    struct Placement {
        glm::mat4 matrix{1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        std::uint64_t version = 0;
        std::unique_ptr<glm::mat4> inverse; // made at the first worldToLocal
    };

    World* world_;
    std::string name_;
    const std::string* tag_; // kept once per tag for the whole program
    Handle handle_;
    int layer_ = 0; // here and below in an order that leaves no gaps
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    int placementWatchers_ = 0;
    int scene_ = 0;
    static inline std::uint64_t watchedChanges_ = 0; // main thread only, like transforms
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool removing_ = false;
    bool built_ = false; // becomes true once the object's scene or template is built
    mutable bool worldDirty_ = true;
    mutable bool inverseDirty_ = true;
    mutable std::unique_ptr<Placement> placed_;
};

// Euler helpers in the convention above.
glm::quat quatFromEuler(const glm::vec3& degrees);
// The rotation that looks along `forward` with `up` as near to up as possible.
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
// Angles each in [0, 360).
glm::vec3 eulerFromQuat(const glm::quat& q);

// ---------------------------------------------------------------------------
// A contact fact from a physics module, told to the behaviours of both sides.
enum class ContactKind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

// One side of a contact: the receiving collider and the other one. The raw
// pointers are only followed while the handles still resolve.
struct ContactSide {
    Ref<Component> self, other;
    Collider* selfCollider = nullptr;
    Collider* otherCollider = nullptr;
    const Collision* collision = nullptr; // seen from self; solid contacts only
};

struct ContactDelivery {
    ContactKind kind = ContactKind::TriggerEnter;
    ContactSide sides[2];
};

// ---------------------------------------------------------------------------
// A platform service that takes part in the frame (input, physics, drawing,
// audio, stored prefs). All hooks default to nothing.
class Service {
public:
    virtual ~Service() = default;
    virtual void beginFrame(World&) {}
    virtual void physicsStep(World&, float /*step*/) {}
    virtual void afterLateUpdate(World&) {}
    virtual void endFrame(World&) {}
    // An object or component is about to be removed for good.
    virtual void componentRemoved(Component&) {}
};

// ---------------------------------------------------------------------------
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world handles resolve against; the most recently constructed live world
    // unless set.
    static World* current();

    // Tells the live behaviours on each side of a contact, first side first.
    // stillValid is asked before each side: a call-back may end the contact.
    void deliverContact(const ContactDelivery& delivery, const std::function<bool()>& stillValid);
    void makeCurrent();
    std::uint32_t serial() const { return serial_; }
    // Changes whenever an object is re-parented or removed, or a component is
    // attached or marked for removal: what is found walking up from an object
    // (parents, and which components they have) stands as before while it holds.
    std::uint64_t structureVersion() const { return structureVersion_; }

    Time& time() { return time_; }
    const Time& time() const { return time_; }

    // Objects. A new object belongs to the active scene (or to its parent's scene).
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // For loaders: the object's behaviours wake only when finishBuild() runs on its
    // root, after every field is set.
    GameObject& createObjectForBuild(std::string name, GameObject* parent = nullptr);
    // Removal is deferred to the end of the frame; the object and its children are
    // deactivated and removed then. removeImmediately() does it at once.
    void remove(GameObject& object);
    void remove(Component& component);
    void removeImmediately(GameObject& object);
    void removeImmediately(Component& component);
    // Keeps a root object (and its children) across scene loads.
    void keepAcrossLoads(GameObject& object);

    // Marks a freshly built tree as complete: runs awake/onEnable of its behaviours
    // (in tree order) where active.
    void finishBuild(GameObject& root);

    // Roots of every scene, in creation order.
    std::vector<GameObject*> roots() const;
    std::vector<GameObject*> roots(int scene) const;
    // First object with this exact name, depth-first over roots (active or not).
    GameObject* findObject(std::string_view name) const;
    // First component of type T in the world (objects active in the hierarchy only
    // unless includeInactive).
    template <class T> T* findComponent(bool includeInactive = false) const {
        for (GameObject* r : roots()) {
            if (T* t = r->getComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    std::size_t objectCount() const { return liveObjects_; }

    // Scenes: objects created while a scene is being built belong to it.
    int activeScene() const { return activeScene_; }
    void setActiveScene(int scene) { activeScene_ = scene; }
    // Removes every object of the scene at once (kept objects stay).
    void unloadScene(int scene);

    // Services take part in every frame, in the order added. Not owned.
    void addService(Service* s);
    void removeService(Service* s);

    // Runs one frame of `realSeconds` real time.
    void frame(double realSeconds);
    // The current phase's name, for diagnostics.
    const char* phase() const { return phase_; }

    // Timed sequences and scheduled calls (Behaviour forwards here).
    bool startCoroutine(Behaviour& owner, Task task);
    void stopCoroutines(const Behaviour& owner);
    std::size_t runningCoroutines() const;
    void invoke(Behaviour& owner, std::function<void()> fn, double delay, double period);
    void cancelInvokes(const Behaviour& owner);
    bool isInvoking(const Behaviour& owner) const;

    // Internal (ref.hpp, task.hpp).
    GameObject* resolveObject(const Handle& h) const;
    Component* resolveComponent(const Handle& h) const;
    void suspendCurrent(WaitKind kind, double seconds, std::coroutine_handle<> leaf);

private:
    friend class GameObject;
    friend class Component;
    friend class Behaviour;

    struct ObjectSlot {
        std::unique_ptr<GameObject> object;
        std::uint32_t generation = 1;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        std::uint32_t generation = 1;
    };
    struct Coroutine;
    struct Invocation;

    void registerComponent(Component& c);
    void registerBehaviour(Behaviour& b);
    void destroyObject(GameObject& o);
    void destroyComponent(Component& c);
    void markRemoving(GameObject& o);
    void flushRemovals();
    void runStarts();
    void runFixedSteps();
    void runTimed();
    void runEndOfFrame();
    void resume(Coroutine& co);
    void reapCoroutines();
    // Calls fn for each live, started behaviour, in creation order, leaving out the
    // ones whose class does nothing in the phase (`idleBit` noted).
    template <class Fn> void forEachLiveBehaviour(std::size_t pass, std::uint8_t idleBit, Fn&& fn);

    std::uint32_t serial_;
    std::uint64_t structureVersion_ = 0;
    Time time_;
    const char* phase_ = "idle";
    int activeScene_ = 1;

    std::vector<ObjectSlot> objects_;
    std::vector<std::uint32_t> freeObjects_;
    std::vector<ComponentSlot> componentSlots_;
    std::vector<std::uint32_t> freeComponents_;
    std::vector<GameObject*> rootObjects_;
    std::size_t liveObjects_ = 0;

    std::vector<Behaviour*> behaviours_; // creation order; nulls compacted after removals
    bool behavioursDirty_ = false;
    std::uint64_t behavioursVersion_ = 0; // moves when an entry is added or the list compacted
    std::uint64_t liveChanges_ = 0;       // moves when any component comes live or goes
    // For update, late update and the physics step: where in behaviours_ the live
    // ones not noted idle in that phase stand, as of the counts when it was made.
    struct PassList {
        std::vector<std::uint32_t> at;
        std::uint64_t version = ~std::uint64_t{0};
        std::uint64_t liveChanges = ~std::uint64_t{0};
        std::uint64_t idleNoted = ~std::uint64_t{0};
    };
    PassList passLists_[3];
    // Something became live since the start pass last began: only then can a
    // behaviour be waiting for its start.
    bool startsPending_ = true;
    std::vector<Handle> pendingObjects_;
    std::vector<Handle> pendingComponents_;

    std::vector<std::unique_ptr<Coroutine>> coroutines_;
    Coroutine* running_ = nullptr;
    std::vector<std::unique_ptr<Invocation>> invocations_;
    std::uint64_t suspendSerial_ = 0;

    std::vector<Service*> services_;
};

// The current world's clock.
Time& time();

} // namespace engine
