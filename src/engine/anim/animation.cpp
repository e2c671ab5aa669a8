/*
 * Plays animation clips on a GameObject and its children: Animator runs a state machine with
 * cross-fades, ClipPlayer plays one named clip at a time. Both put themselves on a shared live
 * list, and AnimationSystem advances those of its world after the late update. A Binder in each
 * player resolves curve paths to objects and records their rest pose, and curve values are turned
 * into offsets from that pose so that they can be weighted and summed. A step writes the pose and
 * fields first and fires clip events last, because an event's operation may change the scene or
 * the player itself.
 */
#include "engine/anim/animation.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

namespace engine {

namespace {

// Live animators and clip players, in the order they became live.
std::vector<Component*>& liveList() {
    // Shared by all worlds, hence the filter in afterLateUpdate. The pointers are raw and own
    // nothing, so a component must take itself off before it dies.
    static std::vector<Component*> list;
    return list;
}

// A second add is ignored; a component listed twice would be advanced twice in one frame.
void addLive(Component* c) {
    auto& l = liveList();
    if (std::find(l.begin(), l.end(), c) == l.end()) {
        l.push_back(c);
    }
}

// Does nothing for a component that is not listed, so it can be called from both stoppedLive and
// the destructor.
void removeLive(Component* c) {
    auto& l = liveList();
    l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

// Brings an angle into [-180, 180). 350 becomes fmod(530, 360) = 170, then -10; 180 itself becomes
// -180.
float wrap180(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    // std::fmod keeps the sign of its first argument, so negative input needs lifting: -190 gives
    // -10, then 350, and ends as 170.
    if (d < 0.0f) {
        d += 360.0f;
    }
    return d - 180.0f;
}

// ---------------------------------------------------------------------------
// Binding clips to the animated object's children

struct Binding {
    // An object's pose at the moment it was bound, the base for the offsets. The handle gives null
    // once the object is gone, which the users of a binding check for.
    Ref<GameObject> target;
    glm::vec3 restPos{0.0f};
    glm::vec3 restEuler{0.0f};
    glm::vec3 restScale{1.0f};
    glm::quat restRot{1.0f, 0.0f, 0.0f, 0.0f};
    // Set once a bound clip has a rotation curve for this object. Without one, writePose puts
    // restRot back as it was instead of rebuilding it from Euler angles.
    bool rotates = false;

    float rest(AnimProperty p, int axis) const {
        switch (p) {
        case AnimProperty::Position:
            return restPos[axis];
        case AnimProperty::Rotation:
            return restEuler[axis];
        case AnimProperty::Scale:
            return restScale[axis];
        }
        return 0.0f;
    }
};

// Per binding: offsets from the rest pose of position, Euler angles and scale.
struct Pose {
    // The inner index is the numeric value of AnimProperty: sampleClip writes by it, and writePose
    // reads 0 as position, 1 as rotation and 2 as scale, so the order of the enum matters.
    std::vector<std::array<glm::vec3, 3>> delta;
    void reset(std::size_t n) {
        delta.assign(n, {glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f)});
    }
    // Stops at the shorter of the two poses, so an empty one, such as `last` before the first
    // step, adds nothing.
    void addScaled(const Pose& other, float w) {
        for (std::size_t i = 0; i < delta.size() && i < other.delta.size(); ++i) {
            for (int p = 0; p < 3; ++p) {
                delta[i][static_cast<std::size_t>(p)] +=
                    w * other.delta[i][static_cast<std::size_t>(p)];
            }
        }
    }
};

// Caches what clips animate, as indices into `bindings` and `fieldTargets`. Both vectors only grow
// until clear(), so the indices stay good. Clips that name the same path share one binding and so
// one rest pose. Entries are keyed by clip address, so the animation set must live as long as they
// do.
class Binder {
public:
    // `warned` is kept, so binding again does not repeat a message already logged for the same
    // path or field.
    void clear() {
        bindings.clear();
        byPath.clear();
        clips.clear();
        fieldTargets.clear();
        fieldByKey.clear();
        clipFields.clear();
    }

    // Binding index of each of the clip's curves (-1 where the child is missing).
    const std::vector<int>& bind(GameObject& root, const AnimationClipData& clip,
                                 const std::string& owner) {
        auto it = clips.find(&clip);
        if (it != clips.end()) {
            return it->second;
        }
        std::vector<int> out;
        out.reserve(clip.curves.size());
        for (const ClipCurve& c : clip.curves) {
            int index = -1;
            auto p = byPath.find(c.path);
            if (p != byPath.end()) {
                index = p->second;
            } else {
                GameObject* o = c.path.empty() ? &root : root.find(c.path);
                if (o) {
                    // The object's present pose becomes the rest pose. Binding after a clip has
                    // moved the object would make the moved pose the base for relative curves.
                    Binding b;
                    b.target = Ref<GameObject>(o);
                    b.restPos = o->localPosition();
                    b.restRot = o->localRotation();
                    b.restEuler = o->localEulerAngles();
                    b.restScale = o->localScale();
                    index = static_cast<int>(bindings.size());
                    bindings.push_back(b);
                } else if (warned.insert(c.path).second) {
                    log::warning(owner + ": clip '" + clip.name + "' animates '" + c.path +
                                 "', which is not there");
                }
                // A miss is remembered as -1 too, so a child added later under this path is not
                // picked up before clear().
                byPath.emplace(c.path, index);
            }
            if (index >= 0 && c.property == AnimProperty::Rotation) {
                bindings[static_cast<std::size_t>(index)].rotates = true;
            }
            // One entry per curve, misses included, so that out[i] belongs to clip.curves[i].
            out.push_back(index);
        }
        // The reference handed out survives later binds: unordered_map does not move its elements
        // when it grows.
        return clips.emplace(&clip, std::move(out)).first->second;
    }

    // Field-curve target of each of the clip's field curves (-1 where missing).
    const std::vector<int>& bindFields(GameObject& root, const AnimationClipData& clip,
                                       const std::string& owner) {
        auto it = clipFields.find(&clip);
        if (it != clipFields.end()) {
            return it->second;
        }
        std::vector<int> out;
        for (const FieldCurve& f : clip.fields) {
            // The separators keep different triples apart: path "a" with component "bc" must not
            // share a key with "ab" and "c".
            const std::string key = f.path + '\n' + f.component + '\n' + f.field->name;
            auto k = fieldByKey.find(key);
            int index = -1;
            if (k != fieldByKey.end()) {
                index = k->second;
            } else {
                GameObject* o = f.path.empty() ? &root : root.find(f.path);
                Component* target = nullptr;
                if (o) {
                    for (const auto& c : o->components()) {
                        // The first component of that type wins, and one already marked for
                        // removal is passed over.
                        if (c->typeName() == f.component && !c->pendingRemoval()) {
                            target = c.get();
                            break;
                        }
                    }
                }
                if (target) {
                    index = static_cast<int>(fieldTargets.size());
                    fieldTargets.push_back(FieldTarget{Ref<Component>(target), &f});
                } else if (warned.insert(key).second) {
                    log::warning(owner + ": clip '" + clip.name + "' animates " + f.component +
                                 "." + f.field->name + " on '" + f.path + "', which is not there");
                }
                fieldByKey.emplace(key, index);
            }
            out.push_back(index);
        }
        return clipFields.emplace(&clip, std::move(out)).first->second;
    }

    struct FieldTarget {
        Ref<Component> target;
        // Points into a clip's data. Blended values are written by this curve's size and kind,
        // even when another clip's curve for the same field contributed.
        const FieldCurve* curve; // the first curve bound to it (size and kind)
    };

    std::vector<Binding> bindings;
    std::unordered_map<std::string, int> byPath;
    std::unordered_map<const AnimationClipData*, std::vector<int>> clips;
    std::vector<FieldTarget> fieldTargets;
    std::unordered_map<std::string, int> fieldByKey;
    std::unordered_map<const AnimationClipData*, std::vector<int>> clipFields;
    std::set<std::string> warned;
};

// Components without a curve stay 0, and a size larger than the number of curves is cut to the
// curves there are.
glm::vec4 sampleField(const FieldCurve& f, float t) {
    glm::vec4 v(0.0f);
    for (int a = 0; a < f.size && a < static_cast<int>(f.axes.size()); ++a) {
        v[a] = f.axes[static_cast<std::size_t>(a)].evaluate(t);
    }
    return v;
}

// Picks the form in which the field receives its value: a colour from x, y, z, w, a single number
// as double, and other sizes as the whole vec4.
void writeField(Component& c, const FieldCurve& f, const glm::vec4& v) {
    FieldValue value;
    if (f.color) {
        value.value = Color{v.x, v.y, v.z, v.w};
    } else if (f.size == 1) {
        value.value = static_cast<double>(v.x);
    } else {
        value.value = v;
    }
    f.field->set(c, value);
}

// Weighted field values of the clips playing this frame.
struct FieldMix {
    std::vector<glm::vec4> sum;
    std::vector<float> weight;
    void reset(std::size_t n) {
        sum.assign(n, glm::vec4(0.0f));
        weight.assign(n, 0.0f);
    }
};

// Turns a curve value into an offset from the rest pose. An absolute rotation takes the short way
// round: rest 350 and value 10 give -340, wrapped to 20. A relative scale is a factor: rest 2 and
// value 1.5 give 2 * 1.5 - 2 = 1.
float valueDelta(const ClipCurve& c, const Binding& b, float v) {
    const float rest = b.rest(c.property, c.axis);
    switch (c.property) {
    case AnimProperty::Position:
        return c.relative ? v : v - rest;
    case AnimProperty::Rotation:
        return c.relative ? v : wrap180(v - rest);
    case AnimProperty::Scale:
        return c.relative ? rest * v - rest : v - rest;
    }
    return 0.0f;
}

// Adds the clip's offsets, times w, to what `pose` already holds, so several clips can be summed.
// The pose must first be reset to the number of bindings, since the indices in `binds` go straight
// into it.
void sampleClip(const AnimationClipData& clip, const std::vector<int>& binds,
                const std::vector<Binding>& bindings, float t, float w, Pose& pose) {
    for (std::size_t i = 0; i < clip.curves.size() && i < binds.size(); ++i) {
        const int bi = binds[i];
        if (bi < 0) {
            continue;
        }
        const ClipCurve& c = clip.curves[i];
        const float d = valueDelta(c, bindings[static_cast<std::size_t>(bi)], c.curve.evaluate(t));
        pose.delta[static_cast<std::size_t>(bi)][static_cast<std::size_t>(c.property)][c.axis] +=
            w * d;
    }
}

// Writes each bound object that still exists, including those no clip touched in this step: their
// offset is zero, so they return to rest. Changes made elsewhere to a bound object's local
// transform are therefore overwritten.
void writePose(const std::vector<Binding>& bindings, const Pose& pose) {
    for (std::size_t i = 0; i < bindings.size() && i < pose.delta.size(); ++i) {
        const Binding& b = bindings[i];
        GameObject* o = b.target.get();
        if (!o) {
            continue;
        }
        const auto& d = pose.delta[i];
        o->setLocalPosition(b.restPos + d[0]);
        o->setLocalRotation(b.rotates ? quatFromEuler(b.restEuler + d[1]) : b.restRot);
        o->setLocalScale(b.restScale + d[2]);
    }
}

// Clip time at a normalised time of its state.
float clipTime(const AnimationClipData& c, double norm) {
    if (c.length <= 0.0f) {
        return 0.0f;
    }
    // A loop keeps the fraction: 2.25 in a 4 s clip is 1 s, and floor also brings -0.25 to 0.75,
    // or 3 s. Without looping, 2.25 is held at the end, 4 s.
    if (c.loop) {
        return static_cast<float>((norm - std::floor(norm)) * c.length);
    }
    return static_cast<float>(std::clamp(norm, 0.0, 1.0) * c.length);
}

// Events of `c` passed when its normalised time went from n0 to n1: each once per
// pass, in order.
void collectEvents(const AnimationClipData& c, double n0, double n1,
                   std::vector<const ClipEvent*>& out) {
    // Time that stands still or runs backwards fires nothing.
    if (c.events.empty() || !(n1 > n0)) {
        return;
    }
    auto norm = [&](const ClipEvent& e) {
        // In a clip without length, events count as lying at its very end.
        return c.length > 0.0f ? static_cast<double>(e.time) / c.length : 1.0;
    };
    if (!c.loop) {
        for (const ClipEvent& e : c.events) {
            const double x = std::min(norm(e), 1.0);
            // The interval includes n0 but not n1, so an event on the border of two steps fires
            // once: at 0.5 it is skipped by 0.4 to 0.5 and fired by 0.5 to 0.6. Events at the end
            // fire in the step that reaches 1.
            if (x < 1.0 ? (x >= n0 && x < n1) : (n0 < 1.0 && n1 >= 1.0)) {
                out.push_back(&e);
            }
        }
        return;
    }
    // k numbers the passes touched, and a to b is the part of pass k that was covered. From 0.8 to
    // 2.3 these are 0.8 to 1, 0 to 1 and 0 to 0.3, so an event at 0.1 fires twice. The cap of 1000
    // passes bounds the work of a huge step.
    const double first = std::floor(n0);
    const double last = std::floor(n1);
    int passes = 0;
    for (double k = first; k <= last && passes < 1000; k += 1.0, ++passes) {
        const double a = std::max(n0 - k, 0.0);
        const double b = std::min(n1 - k, 1.0);
        for (const ClipEvent& e : c.events) {
            const double x = norm(e);
            // An event at the very end fires as the pass completes.
            if (x >= 1.0 ? (a < 1.0 && n1 - k >= 1.0) : (x >= a && x < b)) {
                out.push_back(&e);
            }
        }
    }
}

// `self` (the player firing them) does not receive its own clip's events.
void fireEvents(const Component& self, const std::vector<const ClipEvent*>& events,
                std::set<std::string>& warned) {
    if (events.empty()) {
        return;
    }
    // A handle, because an event's operation may destroy the object; the events still waiting are
    // then dropped.
    Ref<GameObject> ref(&self.gameObject());
    std::vector<Ref<Component>> components;
    for (const ClipEvent* e : events) {
        GameObject* o = ref.get();
        if (!o || o->pendingRemoval()) {
            return;
        }
        // The operation may add or remove components: walk handles.
        components.clear();
        for (const auto& c : o->components()) {
            components.emplace_back(c.get());
        }
        bool taken = false;
        for (const auto& r : components) {
            Component* c = r.get();
            if (!c || c == &self || !c->isActiveAndEnabled()) {
                continue;
            }
            // The call stands left of || so that it runs for each live component, even after
            // another has taken the event.
            taken = invokeMethod(*c, e->function, e->text, e->integer, e->number) || taken;
        }
        if (!taken && warned.insert(e->function).second) {
            log::warning("animation event '" + e->function + "' on '" + o->name() +
                         "': no live component there has that operation");
        }
    }
}

std::string ownerName(const Component& c, const char* kind) {
    return std::string(kind) + " on '" + c.gameObject().name() + "'";
}

} // namespace

// ---------------------------------------------------------------------------
// Animator

struct StatePlay {
    // `norm` counts state lengths and keeps growing over loops: 2.25 is a quarter into the third
    // pass. `prevNorm` is its value before the last step, which lets exit times and events see
    // what was passed.
    int state = -1;
    double norm = 0.0;
    double prevNorm = 0.0;
};

namespace {
// Holds a parameter at the same index as in ControllerData::params. Its type says which member
// counts; triggers use `b`, like bools.
struct ParamValue {
    float f = 0.0f;
    std::int32_t i = 0;
    bool b = false;
};
using Values = std::vector<ParamValue>;
} // namespace

// `set` shares ownership of the data that `ctrl`, the binder and the collected events point into.
// A null `ctrl` means that there is nothing to play.
struct Animator::Runtime {
    bool loaded = false;
    std::string loadedName;
    std::shared_ptr<const AnimationSet> set;
    const ControllerData* ctrl = nullptr;
    Values values;

    StatePlay cur, next;
    bool fading = false;
    // The fade starts from the frozen `snapshot` instead of from `cur`.
    bool fromSnapshot = false;
    float fadeTime = 0.0f;
    float fadeDuration = 0.0f;

    Binder binder;
    bool bound = false;
    // `last` is the pose written by the latest step; it becomes `snapshot` when a fade is
    // interrupted.
    Pose pose, snapshot, last;
    FieldMix fields;
    std::vector<float> weights;
    std::vector<const ClipEvent*> events;
    std::set<int> warnedParams;
    std::set<std::string> warnedEvents;
};

Animator::Animator() : rt_(std::make_unique<Runtime>()) {}

// The live list holds a raw pointer to this object, so it has to go here.
Animator::~Animator() {
    removeLive(this);
}

void Animator::becameLive() {
    addLive(this);
}
void Animator::stoppedLive() {
    removeLive(this);
}

// Loads the controller on first use and again when its name has changed. The whole Runtime is
// replaced then, so parameters, state and bindings start afresh. Setters and getters call it
// first, so parameters can be set before the first step. A failed load also counts as loaded, so
// the lookup is not repeated each frame.
bool Animator::ready() const {
    Runtime& rt = *rt_;
    if (!rt.loaded || rt.loadedName != controller) {
        rt = Runtime();
        rt.loaded = true;
        rt.loadedName = controller;
        if (!controller.empty()) {
            rt.set = AnimationLibrary::get().find(controller);
            if (rt.set && !rt.set->controller) {
                log::warning(ownerName(*this, "Animator") + ": animation set '" + controller +
                             "' has no controller");
            }
        }
        if (rt.set && rt.set->controller) {
            rt.ctrl = &*rt.set->controller;
            // Pushed in the order of the params, since values are found by the same index.
            for (const ControllerParam& p : rt.ctrl->params) {
                ParamValue v;
                v.f = p.defaultFloat;
                v.i = p.defaultInt;
                v.b = p.defaultBool;
                rt.values.push_back(v);
            }
            rt.cur = StatePlay{rt.ctrl->defaultState, 0.0, 0.0};
        }
    }
    return rt.ctrl != nullptr;
}

namespace {
// Finds the value to write, or returns null when the identifier is unknown or names a parameter of
// another type; the setters then change nothing. Each identifier is reported once, so a setter
// called every frame does not flood the log.
template <class Rt> ParamValue* findParam(const Component& owner, Rt& rt, int id, ParamType want) {
    const int i = rt.ctrl->paramIndex(id);
    if (i >= 0 && rt.ctrl->params[static_cast<std::size_t>(i)].type == want) {
        return &rt.values[static_cast<std::size_t>(i)];
    }
    if (rt.warnedParams.insert(id).second) {
        std::string what =
            i >= 0 ? "'" + rt.ctrl->params[static_cast<std::size_t>(i)].name + "' is a " +
                         paramTypeName(rt.ctrl->params[static_cast<std::size_t>(i)].type) +
                         " parameter, not a " + paramTypeName(want)
                   : std::string("no ") + paramTypeName(want) + " parameter with identifier " +
                         std::to_string(id);
        log::warning(ownerName(owner, "Animator") + " (controller '" + rt.loadedName +
                     "'): " + what);
    }
    return nullptr;
}
} // namespace

void Animator::setBool(int id, bool value) {
    if (ready()) {
        if (auto* v = findParam(*this, *rt_, id, ParamType::Bool)) {
            v->b = value;
        }
    }
}

void Animator::setFloat(int id, float value) {
    if (ready()) {
        if (auto* v = findParam(*this, *rt_, id, ParamType::Float)) {
            v->f = value;
        }
    }
}

void Animator::setInteger(int id, std::int32_t value) {
    if (ready()) {
        if (auto* v = findParam(*this, *rt_, id, ParamType::Int)) {
            v->i = value;
        }
    }
}

void Animator::setTrigger(int id) {
    if (ready()) {
        if (auto* v = findParam(*this, *rt_, id, ParamType::Trigger)) {
            // Stays set until a transition that tests it is taken or resetTrigger is called.
            v->b = true;
        }
    }
}

void Animator::resetTrigger(int id) {
    if (ready()) {
        if (auto* v = findParam(*this, *rt_, id, ParamType::Trigger)) {
            v->b = false;
        }
    }
}

bool Animator::getBool(int id) const {
    if (!ready()) {
        return false;
    }
    // Unlike the setters, the getters neither check the type nor log: an unknown identifier
    // quietly reads as false or 0.
    const int i = rt_->ctrl->paramIndex(id);
    return i >= 0 && rt_->values[static_cast<std::size_t>(i)].b;
}

float Animator::getFloat(int id) const {
    if (!ready()) {
        return 0.0f;
    }
    const int i = rt_->ctrl->paramIndex(id);
    return i >= 0 ? rt_->values[static_cast<std::size_t>(i)].f : 0.0f;
}

std::int32_t Animator::getInteger(int id) const {
    if (!ready()) {
        return 0;
    }
    const int i = rt_->ctrl->paramIndex(id);
    return i >= 0 ? rt_->values[static_cast<std::size_t>(i)].i : 0;
}

bool Animator::hasParameter(std::string_view name) const {
    if (!ready()) {
        return false;
    }
    // The name is compared as well, so another name with the same hash is not taken for a match.
    const int i = rt_->ctrl->paramIndex(stringToHash(name));
    return i >= 0 && rt_->ctrl->params[static_cast<std::size_t>(i)].name == name;
}

std::string Animator::currentState() const {
    if (!ready()) {
        return {};
    }
    // During a fade the destination counts as the current state; normalizedTime and the transition
    // step choose the same way.
    const StatePlay& p = rt_->fading ? rt_->next : rt_->cur;
    return rt_->ctrl->states[static_cast<std::size_t>(p.state)].name;
}

float Animator::normalizedTime() const {
    if (!ready()) {
        return 0.0f;
    }
    return static_cast<float>((rt_->fading ? rt_->next : rt_->cur).norm);
}

bool Animator::inTransition() const {
    return ready() && rt_->fading;
}

void Animator::play(std::string_view state, float normalizedTime) {
    if (!ready()) {
        return;
    }
    const int s = rt_->ctrl->stateIndex(state);
    if (s < 0) {
        log::warning(ownerName(*this, "Animator") + ": controller '" + controller +
                     "' has no state '" + std::string(state) + "'");
        return;
    }
    // Switches at once and drops a running fade. Both times get the same value, so the jump itself
    // does not look like time passed and fires no events.
    rt_->cur = StatePlay{s, normalizedTime, normalizedTime};
    rt_->fading = false;
    rt_->fromSnapshot = false;
}

// The next advance looks the objects up again and takes their pose at that moment as the new rest
// pose. State and parameters stay.
void Animator::rebind() {
    rt_->binder.clear();
    rt_->bound = false;
}

namespace {

// A blend state goes by the clip of its first motion; a state with neither clip nor motions does
// not loop.
bool stateLoops(const ControllerState& s) {
    return s.clip ? s.clip->loop : (!s.motions.empty() && s.motions.front().clip->loop);
}

// Shares a total weight of 1 between the two motions around v, which needs thresholds in ascending
// order. With thresholds 0, 2, 6 and v = 3, f is (3 - 2) / (6 - 2) = 0.25 and the weights are 0,
// 0.75, 0.25. Outside the range the nearest end gets everything.
void blendWeights(const ControllerState& s, float v, std::vector<float>& w) {
    const std::size_t n = s.motions.size();
    w.assign(n, 0.0f);
    if (n == 0) {
        return;
    }
    // The negated test also sends NaN to the first motion, so the weights never stay all zero.
    if (!(v > s.motions.front().threshold)) {
        w.front() = 1.0f;
        return;
    }
    if (v >= s.motions.back().threshold) {
        w.back() = 1.0f;
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const float a = s.motions[i].threshold;
        const float b = s.motions[i + 1].threshold;
        // Since a <= v < b, the divisor is above zero; a pair with equal thresholds is skipped.
        if (v >= a && v < b) {
            const float f = (v - a) / (b - a);
            w[i] = 1.0f - f;
            w[i + 1] = f;
            return;
        }
    }
}

// The conditions must all hold, and the exit time too if there is one. A transition with neither
// holds at once.
bool conditionsHold(const ControllerData& c, const Values& values, const Transition& t,
                    const StatePlay& from) {
    for (const Condition& k : t.conditions) {
        const auto& v = values[static_cast<std::size_t>(k.param)];
        const bool isInt = c.params[static_cast<std::size_t>(k.param)].type == ParamType::Int;
        const float x = isInt ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (k.kind) {
        case Condition::Kind::If:
            ok = v.b;
            break;
        case Condition::Kind::IfNot:
            ok = !v.b;
            break;
        case Condition::Kind::Greater:
            ok = x > k.threshold;
            break;
        case Condition::Kind::Less:
            ok = x < k.threshold;
            break;
        case Condition::Kind::Equals:
            // Equality is tested on integers, with the fraction of the threshold cut off; Greater
            // and Less compare as float.
            ok = v.i == static_cast<std::int32_t>(k.threshold);
            break;
        case Condition::Kind::NotEquals:
            ok = v.i != static_cast<std::int32_t>(k.threshold);
            break;
        }
        if (!ok) {
            return false;
        }
    }
    if (t.exitTime) {
        const double e = *t.exitTime;
        const ControllerState& s = c.states[static_cast<std::size_t>(from.state)];
        // In a state that does not loop, or from 1 upwards, the exit time is a point that stays
        // passed once reached.
        if (!stateLoops(s) || e >= 1.0) {
            return from.norm >= e;
        }
        // In a loop an exit time below 1 holds only in the step that crosses it, once per pass.
        // With e = 0.75, going from 1.7 to 1.8 takes the floor from 0 to 1 and holds; 1.8 to 1.9
        // stays at 1 and does not. If the other conditions fail then, the transition waits for the
        // next pass.
        return std::floor(from.prevNorm - e) < std::floor(from.norm - e);
    }
    return true;
}

} // namespace

// Makes one step in a fixed order: transitions, time, pose, events. Transitions come first and so
// judge exit times by the times the previous step left.
void Animator::advance(float seconds) {
    if (!ready()) {
        return;
    }
    Runtime& rt = *rt_;
    const std::shared_ptr<const AnimationSet> keep = rt.set; // events may change `controller`
    const ControllerData& c = *rt.ctrl;
    const float dt = seconds * speed;

    // Clips of all states are bound before the first pose is written, so that rest poses come from
    // objects this animator has not moved yet.
    if (!rt.bound) {
        const std::string owner = ownerName(*this, "Animator");
        for (const ControllerState& s : c.states) {
            if (s.clip) {
                rt.binder.bind(gameObject(), *s.clip, owner);
                rt.binder.bindFields(gameObject(), *s.clip, owner);
            }
            for (const BlendMotion& m : s.motions) {
                rt.binder.bind(gameObject(), *m.clip, owner);
                rt.binder.bindFields(gameObject(), *m.clip, owner);
            }
        }
        rt.bound = true;
    }
    const std::size_t nb = rt.binder.bindings.size();

    // 1. Transitions, on the parameters as the frame left them.
    const Transition* taken = nullptr;
    {
        const StatePlay& now = rt.fading ? rt.next : rt.cur;
        for (const Transition& t : c.anyState) {
            // Without this, an any-state transition whose conditions keep holding would restart
            // its own destination in each step.
            if (t.to == now.state && !t.canTransitionToSelf) {
                continue;
            }
            if (conditionsHold(c, rt.values, t, now)) {
                taken = &t;
                break;
            }
        }
        // During a fade only any-state transitions can interrupt; the state's own wait until the
        // fade is over.
        if (!taken && !rt.fading) {
            for (const Transition& t : c.fromState[static_cast<std::size_t>(now.state)]) {
                if (conditionsHold(c, rt.values, t, now)) {
                    taken = &t;
                    break;
                }
            }
        }
    }
    if (taken) {
        // Uses up the triggers this transition tested. Other triggers stay set and can still start
        // a later one.
        for (const Condition& k : taken->conditions) {
            if (c.params[static_cast<std::size_t>(k.param)].type == ParamType::Trigger) {
                rt.values[static_cast<std::size_t>(k.param)].b = false;
            }
        }
        const StatePlay dest{taken->to, taken->offset, taken->offset};
        // No fade for a zero duration, which also keeps fadeDuration above zero for the division
        // that gives w.
        if (taken->duration <= 0.0f) {
            rt.cur = dest;
            rt.fading = false;
            rt.fromSnapshot = false;
        } else {
            if (rt.fading) {
                // Interrupted: fade from the pose as it stands.
                rt.snapshot = rt.last;
                rt.fromSnapshot = true;
            } else {
                rt.fromSnapshot = false;
            }
            rt.next = dest;
            rt.fading = true;
            rt.fadeTime = 0.0f;
            rt.fadeDuration = taken->duration;
        }
    }

    // 2. Time, and the events passed.
    rt.events.clear();
    // Moves one state's normalised time and collects the events it passed. A blend state uses the
    // weighted mean of its clip lengths, so its clips stay in step: weights 0.75 and 0.25 with
    // lengths 1 s and 2 s make 1.25 s, and a step of 0.125 s adds 0.1.
    auto advancePlay = [&](StatePlay& p) {
        const ControllerState& s = c.states[static_cast<std::size_t>(p.state)];
        float spd = s.speed;
        if (s.speedParam >= 0) {
            spd *= rt.values[static_cast<std::size_t>(s.speedParam)].f;
        }
        const AnimationClipData* eventsOf = s.clip;
        double length = 0.0;
        if (s.clip) {
            length = s.clip->length;
        } else {
            blendWeights(s, rt.values[static_cast<std::size_t>(s.blendParam)].f, rt.weights);
            float heaviest = -1.0f;
            for (std::size_t i = 0; i < s.motions.size(); ++i) {
                length += rt.weights[i] * s.motions[i].clip->length;
                // Events come from the heaviest motion alone, so a blend of similar clips does not
                // fire them twice. On a tie the earlier motion keeps them.
                if (rt.weights[i] > heaviest) {
                    heaviest = rt.weights[i];
                    eventsOf = s.motions[i].clip;
                }
            }
        }
        p.prevNorm = p.norm;
        const double step = static_cast<double>(dt) * spd;
        if (length > 1e-6) {
            p.norm += step / length;
        } else if (step > 0.0) {
            p.norm = std::max(p.norm, 0.0) + 1.0; // a pose without duration is over at once
        }
        if (eventsOf) {
            collectEvents(*eventsOf, p.prevNorm, p.norm, rt.events);
        }
    };
    // A fade from a snapshot has a frozen source, so `cur` no longer moves and fires no events.
    if (!(rt.fading && rt.fromSnapshot)) {
        advancePlay(rt.cur);
    }
    if (rt.fading) {
        advancePlay(rt.next);
        rt.fadeTime += dt;
    }
    const float w = rt.fading ? std::clamp(rt.fadeTime / rt.fadeDuration, 0.0f, 1.0f) : 1.0f;

    // 3. The pose.
    auto samplePlay = [&](const StatePlay& p, float weight) {
        if (weight <= 0.0f) {
            return;
        }
        const ControllerState& s = c.states[static_cast<std::size_t>(p.state)];
        auto sampleFields = [&](const AnimationClipData& clip, float t, float clipWeight) {
            const std::vector<int>& targets = rt.binder.clipFields[&clip];
            for (std::size_t i = 0; i < clip.fields.size() && i < targets.size(); ++i) {
                if (targets[i] >= 0) {
                    const auto k = static_cast<std::size_t>(targets[i]);
                    rt.fields.sum[k] += clipWeight * sampleField(clip.fields[i], t);
                    rt.fields.weight[k] += clipWeight;
                }
            }
        };
        if (s.clip) {
            const float t = clipTime(*s.clip, p.norm);
            sampleClip(*s.clip, rt.binder.clips[s.clip], rt.binder.bindings, t, weight, rt.pose);
            sampleFields(*s.clip, t, weight);
            return;
        }
        blendWeights(s, rt.values[static_cast<std::size_t>(s.blendParam)].f, rt.weights);
        for (std::size_t i = 0; i < s.motions.size(); ++i) {
            if (rt.weights[i] > 0.0f) {
                const AnimationClipData& clip = *s.motions[i].clip;
                const float t = clipTime(clip, p.norm);
                sampleClip(clip, rt.binder.clips[&clip], rt.binder.bindings, t,
                           weight * rt.weights[i], rt.pose);
                sampleFields(clip, t, weight * rt.weights[i]);
            }
        }
    };
    rt.pose.reset(nb);
    rt.fields.reset(rt.binder.fieldTargets.size());
    if (!rt.fading) {
        samplePlay(rt.cur, 1.0f);
    } else {
        if (rt.fromSnapshot) {
            // The weights add up to 1: at 0.125 s of a 0.5 s fade, w is 0.25 and the source counts
            // 0.75. The snapshot holds transforms only, so during such a fade the fields come from
            // `next` alone.
            rt.pose.addScaled(rt.snapshot, 1.0f - w);
        } else {
            samplePlay(rt.cur, 1.0f - w);
        }
        samplePlay(rt.next, w);
        // Ends the fade after sampling: w is already 1 here, so this step shows the destination in
        // full and the next one starts from it as `cur`.
        if (rt.fadeTime >= rt.fadeDuration) {
            rt.cur = rt.next;
            rt.fading = false;
            rt.fromSnapshot = false;
        }
    }
    writePose(rt.binder.bindings, rt.pose);
    rt.last = rt.pose;
    for (std::size_t i = 0; i < rt.binder.fieldTargets.size(); ++i) {
        const auto& f = rt.binder.fieldTargets[i];
        Component* target = f.target.get();
        // Divides by the weight collected, so a field animated by one side of a fade gets its full
        // value: 8 at weight 0.25 sums to 2, and 2 / 0.25 is 8 again. Fields without weight in
        // this step are left alone, unlike transforms, which return to rest.
        if (target && rt.fields.weight[i] > 1e-6f) {
            writeField(*target, *f.curve, rt.fields.sum[i] / rt.fields.weight[i]);
        }
    }

    // 4. Events, last: they may change anything, this animator included.
    const std::vector<const ClipEvent*> events = std::move(rt.events);
    rt.events.clear();
    fireEvents(*this, events, rt.warnedEvents);
}

// ---------------------------------------------------------------------------
// ClipPlayer

struct ClipPlayer::Runtime {
    bool loaded = false;
    std::string loadedName;
    std::shared_ptr<const AnimationSet> set;
    const AnimationClipData* clip = nullptr;
    std::string clipName;
    // In seconds, unlike StatePlay::norm. It is not wrapped for loops and keeps growing.
    double time = 0.0;
    bool playing = false;
    Binder binder;
    std::set<std::string> warnedEvents;
};

ClipPlayer::ClipPlayer() : rt_(std::make_unique<Runtime>()) {}

ClipPlayer::~ClipPlayer() {
    removeLive(this);
}

void ClipPlayer::becameLive() {
    addLive(this);
    // Starts from the beginning each time the component becomes live. With playAutomatically off,
    // a clip that was playing goes on from where it stood, since stoppedLive leaves `playing` set.
    if (playAutomatically && !clip.empty()) {
        play(clip);
    }
}

void ClipPlayer::stoppedLive() {
    removeLive(this);
}

void ClipPlayer::play(const std::string& name) {
    Runtime& rt = *rt_;
    if (!rt.loaded || rt.loadedName != animations) {
        // The binder goes first, as its entries are keyed by clips of the set about to be
        // released.
        rt.binder.clear();
        rt.clip = nullptr;
        rt.playing = false;
        rt.loaded = true;
        rt.loadedName = animations;
        rt.set = animations.empty() ? nullptr : AnimationLibrary::get().find(animations);
    }
    const AnimationClipData* c = rt.set ? rt.set->clip(name) : nullptr;
    // An unknown name leaves a clip that is already playing from the same set untouched.
    if (!c) {
        log::warning(ownerName(*this, "ClipPlayer") + ": " +
                     (rt.set ? "animation set '" + animations + "' has no clip '" + name + "'"
                             : "no animation set to play '" + name + "' from"));
        return;
    }
    rt.clip = c;
    rt.clipName = name;
    // Playing the current clip again restarts it.
    rt.time = 0.0;
    rt.playing = true;
}

void ClipPlayer::stop() {
    // Time and pose stay where they are; nothing returns to rest.
    rt_->playing = false;
}

bool ClipPlayer::isPlaying() const {
    return rt_->playing;
}

bool ClipPlayer::isPlaying(std::string_view name) const {
    return rt_->playing && rt_->clipName == name;
}

const std::string& ClipPlayer::currentClip() const {
    return rt_->clipName;
}

float ClipPlayer::time() const {
    return static_cast<float>(rt_->time);
}

void ClipPlayer::advance(float seconds) {
    Runtime& rt = *rt_;
    if (!rt.playing || !rt.clip) {
        return;
    }
    // An event's operation may call play() and swap the set, while `c` and the collected events
    // still point into this one.
    const std::shared_ptr<const AnimationSet> keep = rt.set;
    const AnimationClipData& c = *rt.clip;
    const std::vector<int>& binds = rt.binder.bind(gameObject(), c, ownerName(*this, "ClipPlayer"));

    const double t0 = rt.time;
    rt.time += static_cast<double>(seconds) * speed;
    std::vector<const ClipEvent*> events;
    if (c.length > 0.0f) {
        collectEvents(c, t0 / c.length, rt.time / c.length, events);
    } else if (rt.time > t0) {
        // A clip without length is passed in a single step, so its events fire together.
        collectEvents(c, 0.0, 1.0, events);
    }
    double t = rt.time;
    // Holds the time at the end so that the last pose is written exactly. `playing` is cleared
    // before the events fire, so an operation that calls play() keeps its new clip running.
    if (!c.loop && (c.length <= 0.0f || t >= c.length)) {
        t = c.length;
        rt.playing = false;
    }
    const float ct = c.loop ? clipTime(c, t / c.length) : static_cast<float>(t);

    // Only what the clip animates is written; the rest of the pose stays.
    struct Target {
        glm::vec3 pos, euler, scale;
        bool rotates = false;
    };
    std::unordered_map<int, Target> targets;
    for (std::size_t i = 0; i < c.curves.size() && i < binds.size(); ++i) {
        const int bi = binds[i];
        if (bi < 0) {
            continue;
        }
        const Binding& b = rt.binder.bindings[static_cast<std::size_t>(bi)];
        GameObject* o = b.target.get();
        if (!o) {
            continue;
        }
        auto [it, fresh] = targets.try_emplace(bi);
        if (fresh) {
            // Position and scale start from the present values, so axes without a curve stay as
            // they are. Angles start from the rest pose, so once one axis is animated the others
            // go back to rest.
            it->second = Target{o->localPosition(), b.restEuler, o->localScale()};
        }
        const ClipCurve& cc = c.curves[i];
        // Rest plus offset gives the value to write: an absolute position curve comes out as its
        // own value, a relative one at 0.5 over a rest of 3 as 3.5.
        const float v = b.rest(cc.property, cc.axis) + valueDelta(cc, b, cc.curve.evaluate(ct));
        switch (cc.property) {
        case AnimProperty::Position:
            it->second.pos[cc.axis] = v;
            break;
        case AnimProperty::Rotation:
            it->second.euler[cc.axis] = v;
            it->second.rotates = true;
            break;
        case AnimProperty::Scale:
            it->second.scale[cc.axis] = v;
            break;
        }
    }
    for (const auto& [bi, tg] : targets) {
        GameObject* o = rt.binder.bindings[static_cast<std::size_t>(bi)].target.get();
        o->setLocalPosition(tg.pos);
        if (tg.rotates) {
            o->setLocalRotation(quatFromEuler(tg.euler));
        }
        o->setLocalScale(tg.scale);
    }
    const std::vector<int>& fieldTargets =
        rt.binder.bindFields(gameObject(), c, ownerName(*this, "ClipPlayer"));
    for (std::size_t i = 0; i < c.fields.size() && i < fieldTargets.size(); ++i) {
        if (fieldTargets[i] < 0) {
            continue;
        }
        if (Component* target =
                rt.binder.fieldTargets[static_cast<std::size_t>(fieldTargets[i])].target.get()) {
            // With a single clip there is nothing to mix, so each field is written straight from
            // its own curve.
            writeField(*target, c.fields[i], sampleField(c.fields[i], ct));
        }
    }
    fireEvents(*this, events, rt.warnedEvents);
}

// ---------------------------------------------------------------------------
// System

void AnimationSystem::afterLateUpdate(World& world) {
    // Handles are copied before the first step, because events may add or remove live components.
    // One that becomes live during this pass waits for the next.
    std::vector<Ref<Component>> list;
    list.reserve(liveList().size());
    for (Component* c : liveList()) {
        if (&c->world() == &world) {
            list.emplace_back(c);
        }
    }
    const Time& t = world.time();
    for (const auto& r : list) {
        Component* c = r.get();
        // Tested just before its turn, as an earlier component's events may have destroyed or
        // disabled this one.
        if (!c || !c->isActiveAndEnabled()) {
            continue;
        }
        if (auto* a = dynamic_cast<Animator*>(c)) {
            a->advance(a->unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
        } else if (auto* p = dynamic_cast<ClipPlayer*>(c)) {
            p->advance(p->unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
        }
    }
}

void registerAnimationTypes() {
    Registry& r = Registry::get();
    r.add<Animator>("Animator")
        .field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("unscaledTime", &Animator::unscaledTime);
    r.add<ClipPlayer>("ClipPlayer")
        .field("animations", &ClipPlayer::animations)
        .field("clip", &ClipPlayer::clip)
        .field("playAutomatically", &ClipPlayer::playAutomatically)
        .field("unscaledTime", &ClipPlayer::unscaledTime)
        .field("speed", &ClipPlayer::speed)
        .method("Play", &ClipPlayer::Play)
        .method("Stop", &ClipPlayer::Stop);
}

} // namespace engine
