/*
 * Turns the JSON text of an animation set into clips and an optional controller, and keeps the
 * results by name. A lookup goes through AnimationLibrary, which on first use reads the file and
 * hands its text to parseAnimationSet; that reads the clips first and then the controller, whose
 * states point at those clips. The parse helpers pass along a text saying where in the document
 * they are, and a bad value leaves them through jsonFail as a JsonFailure, caught in
 * parseAnimationSet and turned into an error message. Names of parameters and states become
 * indices here, so that a finished controller refers to them by number.
 */
#include "engine/anim/animation_data.hpp"

#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/scene/registry.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace engine {

using json = nlohmann::json;

// The 32-bit FNV-1a hash of the name's bytes, case-sensitive. The name "a" gives 0xE40C292C, which
// as an int is -468965076, so a negative identifier is quite normal.
int animationHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        // Through unsigned char, because a plain char may be signed: the byte 0xE9 would then
        // widen to 0xFFFFFFE9 and alter the upper bits too, giving other identifiers on other
        // platforms.
        h ^= static_cast<unsigned char>(c);
        // Unsigned arithmetic wraps modulo 2^32, which the hash counts on; in a signed int the
        // overflow would be undefined.
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

const char* paramTypeName(ParamType t) {
    switch (t) {
    case ParamType::Float:
        return "float";
    case ParamType::Int:
        return "int";
    case ParamType::Bool:
        return "bool";
    case ParamType::Trigger:
        return "trigger";
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new type is left out.
    return "?";
}

// Compares hashes alone, so it gives the right parameter only while no two in the controller share
// one; parseController refuses such a pair. Returns -1 when nothing matches.
int ControllerData::paramIndex(int hash) const {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].hash == hash) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Gives -1 for an unknown name. The index also selects the state's list in fromState, so the order
// of states must not change once transitions have been read.
int ControllerData::stateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer leads into this set's own map. Controller states keep such pointers, so they hold
// only as long as the set that owns the clips.
const AnimationClipData* AnimationSet::clip(std::string_view clipName) const {
    auto it = clips.find(clipName);
    return it == clips.end() ? nullptr : &it->second;
}

namespace {


// Hands back the same reference it was given, so a caller can check and bind in one step; the
// value must therefore outlive the call. Like the other readers here, it counts on jsonFail not
// returning.
const json& object(const json& j, const std::string& where) {
    if (!j.is_object()) {
        jsonFail(where, "expected an object, got " + jsonDescribe(j));
    }
    return j;
}

// Two separate refusals: a value that is no number, and a number a float cannot hold, such as
// 1e300. What comes back is finite, so later comparisons need not think of NaN.
float number(const json& j, const std::string& where) {
    if (!j.is_number()) {
        jsonFail(where, "expected a number, got " + jsonDescribe(j));
    }
    const auto v = jsonFloat(j);
    if (!v) {
        jsonFail(where, "expected a finite number within float range, got " + jsonDescribe(j));
    }
    return *v;
}

// A missing key gives nullopt and leaves the default to the caller. A key that is present must
// hold a number: null or a text is an error, not a missing value.
std::optional<float> optNumber(const json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        return std::nullopt;
    }
    return number(*it, where + "." + key);
}

// The fallback stands in for a missing key only; 0, 1 or "true" are refused rather than converted.
bool optBool(const json& obj, const char* key, const std::string& where, bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        jsonFail(where + "." + key, "expected true or false, got " + jsonDescribe(*it));
    }
    return it->get<bool>();
}

// An optional text that is missing comes back empty, so callers cannot tell it from one written as
// "". A required one must be present but may still be empty; a caller that minds has to check, as
// parseClip does for an event's function.
std::string text(const json& obj, const char* key, const std::string& where, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) {
            jsonFail(where, std::string("missing field '") + key + "'");
        }
        return {};
    }
    if (!it->is_string()) {
        jsonFail(where + "." + key, "expected a text, got " + jsonDescribe(*it));
    }
    return it->get<std::string>();
}

// Extends the place named in error messages: "clips.walk.curves" and 2 give
// "clips.walk.curves[2]". Counting starts at 0.
std::string index(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

// ---------------------------------------------------------------------------
// Clips

struct RawKey {
    float time;
    float value[4];
    std::optional<float> in, out; // scalar keys only
};

// Tangents for keys without their own: straight lines ("linear") or Catmull-Rom
// ("smooth", flat at the ends unless the clip loops with matching end values).
AnimationCurve makeCurve(const std::vector<RawKey>& raw, int axis, bool linear, bool loop,
                         float length) {
    // One axis of the raw keys becomes a curve of its own; times are repeated in each axis's
    // curve.
    std::vector<Keyframe> keys(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        keys[i].time = raw[i].time;
        keys[i].value = raw[i].value[axis];
    }
    const std::size_t n = keys.size();
    // Slope of the straight line from key a to key b, in value per second. readKeys makes times
    // rise strictly, and the test for 0 keeps a division by zero out even so.
    auto slope = [&](std::size_t a, std::size_t b) {
        const float dt = keys[b].time - keys[a].time;
        return dt != 0.0f ? (keys[b].value - keys[a].value) / dt : 0.0f;
    };
    // The comparisons are exact. The first key must sit at 0 and the last at the clip's length,
    // with equal values; a last key at 0.99 in a clip of length 1 leaves both ends flat. This is
    // why the final length must be known before curves are made.
    const bool wraps = loop && n >= 3 && keys.front().value == keys.back().value &&
                       keys.front().time == 0.0f && keys.back().time == length;
    for (std::size_t i = 0; i < n; ++i) {
        float in = 0.0f, out = 0.0f;
        // A single key has no neighbour to take a slope from, so its tangents stay 0 unless the
        // file gives them.
        if (n >= 2) {
            // Each side of a key follows its own segment, so a corner keeps two different
            // tangents. The outer sides of the first and last key have no segment and borrow the
            // nearest one. For keys (0, 0), (1, 2), (3, 2) the middle key gets 2 in and 0 out.
            if (linear) {
                in = i > 0 ? slope(i - 1, i) : slope(0, 1);
                out = i + 1 < n ? slope(i, i + 1) : slope(n - 2, n - 1);
            } else if (i > 0 && i + 1 < n) {
                // The slope between the two neighbours, not through the key itself. For keys (0,
                // 0), (1, 2), (3, 2) the middle one gets (2 - 0) / (3 - 0), about 0.67, on both
                // sides.
                const float dt = keys[i + 1].time - keys[i - 1].time;
                in = out = dt != 0.0f ? (keys[i + 1].value - keys[i - 1].value) / dt : 0.0f;
            } else if (wraps) {
                // Neighbours across the loop point: the key before the last and the
                // key after the first.
                const float dt =
                    (keys[1].time - keys[0].time) + (keys[n - 1].time - keys[n - 2].time);
                // With keys (0, 0), (0.25, 1), (0.75, -1), (1, 0) the time across the seam is 0.25
                // + 0.25 and the slope (1 - -1) / 0.5 = 4. First and last key both get it, so the
                // motion runs through the loop point without a kink.
                const float t = dt != 0.0f ? (keys[1].value - keys[n - 2].value) / dt : 0.0f;
                in = out = t;
            }
        }
        // Tangents written in the file win over the computed ones, whatever the interpolation
        // mode. They come from keys of four entries, which set both sides.
        if (raw[i].in) {
            in = *raw[i].in;
        }
        if (raw[i].out) {
            out = *raw[i].out;
        }
        // The two sides are stored apart, since linear keys and hand-written tangents can differ
        // before and after the key.
        keys[i].inTangent = in;
        keys[i].outTangent = out;
    }
    return AnimationCurve(std::move(keys));
}

// A curve waiting for the clip's length. That may depend on keys and events read later, and
// makeCurve needs it, so the raw keys are held here until parseClip has seen everything.
struct PendingCurve {
    std::vector<RawKey> keys;
    ClipCurve curve;
    bool linear = false;
};

// Keys of `size` values each: [t, v] (or [t, v, in, out]) for one, [t, [a, b, ...]]
// for more; `color` also takes "#RRGGBB" text.
std::vector<RawKey> readKeys(const json& j, const std::string& where, int size, bool color,
                             std::optional<float> declaredLength, float& lastTime) {
    // An empty list is refused as well, so each curve has at least one key and makeCurve can look
    // at its front and back.
    auto kj = j.find("keys");
    if (kj == j.end() || !kj->is_array() || kj->empty()) {
        jsonFail(where + ".keys", "expected a list of keys");
    }
    std::vector<RawKey> keys;
    for (std::size_t i = 0; i < kj->size(); ++i) {
        const json& k = (*kj)[i];
        const std::string kw = index(where + ".keys", i);
        RawKey key{};
        // The text form is tried first. A colour given as a list of numbers, or a malformed key,
        // falls through to the next branch, whose message names both forms.
        if (color && k.is_array() && k.size() == 2 && k[1].is_string()) {
            const auto c = parseHtmlColor(k[1].get<std::string>());
            if (!c) {
                jsonFail(kw, "'" + k[1].get<std::string>() + "' is not a colour");
            }
            // The colour's four parts fill the value slots in the order r, g, b, a, the same order
            // as the list form.
            key.time = number(k[0], kw);
            key.value[0] = c->r;
            key.value[1] = c->g;
            key.value[2] = c->b;
            key.value[3] = c->a;
        } else if (size > 1) {
            if (!k.is_array() || k.size() != 2 || !k[1].is_array() ||
                k[1].size() != static_cast<std::size_t>(size)) {
                // Indexed by size, which is 2 to 4 in this branch; the two empty entries merely
                // fill places 0 and 1.
                static const char* shapes[] = {"", "", "[time, [x, y]]", "[time, [x, y, z]]",
                                               "[time, [x, y, z, w]]"};
                jsonFail(kw,
                     std::string("expected ") +
                         (color ? "[time, [r, g, b, a]] or [time, \"#RRGGBB\"]" : shapes[size]) +
                         ", got " + jsonDescribe(k));
            }
            key.time = number(k[0], kw);
            for (int a = 0; a < size; ++a) {
                key.value[a] = number(k[1][static_cast<std::size_t>(a)], kw);
            }
        } else {
            if (!k.is_array() || (k.size() != 2 && k.size() != 4)) {
                jsonFail(kw, "expected [time, value] or [time, value, in tangent, out tangent], got " +
                             jsonDescribe(k));
            }
            key.time = number(k[0], kw);
            // The one number goes into all four slots because makeCurve picks its slot by axis: a
            // "rotation.y" curve has axis 1 and reads value[1], although its keys hold a single
            // number.
            key.value[0] = key.value[1] = key.value[2] = key.value[3] = number(k[1], kw);
            if (k.size() == 4) {
                key.in = number(k[2], kw);
                key.out = number(k[3], kw);
            }
        }
        if (key.time < 0.0f) {
            jsonFail(kw, "a key's time cannot be negative");
        }
        // The small margin lets through a time that differs from the length by rounding. Without a
        // declared length there is no upper limit, and the key may lengthen the clip instead.
        if (declaredLength && key.time > *declaredLength + 1e-6f) {
            jsonFail(kw, "the key's time is past the clip's length");
        }
        // Equal times are refused too, so no segment has zero duration. Keys are not sorted here:
        // they must stand in order in the file.
        if (!keys.empty() && key.time <= keys.back().time) {
            jsonFail(kw, "key times must rise");
        }
        // Shared by all curves and events of the clip, so it ends as the latest time among them.
        lastTime = std::max(lastTime, key.time);
        keys.push_back(key);
    }
    return keys;
}

// Smooth is the default, for a missing mode as for an empty one. A misspelt mode is an error
// instead of quietly meaning smooth.
bool linearMode(const json& j, const std::string& where) {
    const std::string mode = text(j, "interpolation", where, false);
    if (!mode.empty() && mode != "smooth" && mode != "linear") {
        jsonFail(where + ".interpolation", "expected smooth or linear, got '" + mode + "'");
    }
    return mode == "linear";
}

// The counterpart of PendingCurve for component fields. It stays one entry however many values a
// key has; parseClip splits it into one curve per value.
struct PendingField {
    std::vector<RawKey> keys;
    FieldCurve curve;
    bool linear = false;
};

// A curve on a component's registered field: {"component": "Image", "field": "color"}.
void parseFieldCurve(const json& j, const std::string& where, std::optional<float> declaredLength,
                     float& lastTime, std::vector<PendingField>& pending) {
    jsonOnlyKeys(j, where, {"path", "component", "field", "keys", "interpolation"});
    PendingField f;
    f.curve.path = text(j, "path", where, false);
    f.curve.component = text(j, "component", where, true);
    // The component type has to be registered before the set is parsed. Otherwise parsing fails
    // here, and the library remembers that failure until clear() or addFromText() replaces it.
    const TypeInfo* type = Registry::get().find(f.curve.component);
    if (!type) {
        jsonFail(where + ".component", "no component type '" + f.curve.component + "'");
    }
    const std::string field = text(j, "field", where, true);
    f.curve.field = type->field(field);
    if (!f.curve.field) {
        jsonFail(where + ".field", f.curve.component + " has no field '" + field + "'");
    }
    // The size chosen here is used twice: as the number of values readKeys expects in a key, and
    // as the number of axis curves parseClip builds.
    switch (f.curve.field->type.kind) {
    case FieldKind::Float:
        f.curve.size = 1;
        break;
    case FieldKind::Vec2:
        f.curve.size = 2;
        break;
    case FieldKind::Vec3:
        f.curve.size = 3;
        break;
    case FieldKind::Vec4:
        f.curve.size = 4;
        break;
    case FieldKind::Color:
        f.curve.size = 4;
        // Lets readKeys accept text such as "#FF8000" beside a list of four numbers.
        f.curve.color = true;
        break;
    // Other kinds, such as flags or texts, have no values in between to interpolate, so a curve on
    // them is refused.
    default:
        jsonFail(where + ".field", f.curve.component + "." + field + " holds " +
                                   fieldKindName(f.curve.field->type.kind) +
                                   "; only numbers, vectors and colours animate");
    }
    f.linear = linearMode(j, where);
    f.keys = readKeys(j, where, f.curve.size, f.curve.color, declaredLength, lastTime);
    pending.push_back(std::move(f));
}

void parseCurve(const json& j, const std::string& where, std::optional<float> declaredLength,
                float& lastTime, std::vector<PendingCurve>& pending,
                std::vector<PendingField>& fields) {
    object(j, where);
    // The presence of "component" decides the form. The two forms allow different keys, so
    // "property" or "relative" beside "component" is an error.
    if (j.contains("component")) {
        parseFieldCurve(j, where, declaredLength, lastTime, fields);
        return;
    }
    jsonOnlyKeys(j, where, {"path", "property", "keys", "interpolation", "relative"});
    const std::string path = text(j, "path", where, false);
    const std::string prop = text(j, "property", where, true);
    // Splits at the first dot. Without one, dot is npos and substr(0, npos) yields the whole text:
    // "position" has base "position" and no axis, while "position.x" has axis 0. "position." and
    // "position.x.y" fail at the axis check.
    const auto dot = prop.find('.');
    const std::string base = prop.substr(0, dot);
    AnimProperty property;
    if (base == "position") {
        property = AnimProperty::Position;
    } else if (base == "rotation") {
        property = AnimProperty::Rotation;
    } else if (base == "scale") {
        property = AnimProperty::Scale;
    } else {
        jsonFail(where + ".property", "expected position, rotation or scale (optionally with .x, .y "
                                  "or .z), got '" +
                                      prop + "'");
    }
    int axis = -1; // -1: all three
    if (dot != std::string::npos) {
        const std::string a = prop.substr(dot + 1);
        if (a == "x") {
            axis = 0;
        } else if (a == "y") {
            axis = 1;
        } else if (a == "z") {
            axis = 2;
        } else {
            jsonFail(where + ".property",
                 "expected an axis x, y or z after '" + base + ".', got '" + a + "'");
        }
    }
    const bool linear = linearMode(j, where);
    const bool relative = optBool(j, "relative", where, false);
    // Without an axis a key carries three numbers, [t, [x, y, z]]; with one it carries a single
    // number.
    const std::vector<RawKey> keys =
        readKeys(j, where, axis < 0 ? 3 : 1, false, declaredLength, lastTime);
    // A property without an axis turns into three pending curves, one per axis, so "scale" gives
    // the same kind of data as separate "scale.x", "scale.y" and "scale.z" curves. With an axis,
    // one pass of the loop does the work.
    for (int a = 0; a < 3; ++a) {
        if (axis >= 0 && a != axis) {
            continue;
        }
        ClipCurve c;
        c.path = path;
        c.property = property;
        c.axis = a;
        c.relative = relative;
        // The keys are copied, not moved, since up to three curves need them; makeCurve later
        // takes each curve's own axis out of its copy.
        pending.push_back(PendingCurve{keys, std::move(c), linear});
    }
}

// The order matters: the declared length comes first, as keys and events are checked against it;
// curves and events then raise lastTime; with the final length settled, the tangents can be
// computed. On failure the clip may be left half filled, and parseAnimationSet drops the whole
// set.
void parseClip(AnimationClipData& clip, const json& j, const std::string& where) {
    object(j, where);
    jsonOnlyKeys(j, where, {"length", "loop", "curves", "events"});
    const std::optional<float> length = optNumber(j, "length", where);
    if (length && *length < 0.0f) {
        jsonFail(where + ".length", "cannot be negative");
    }
    clip.loop = optBool(j, "loop", where, false);
    float lastTime = 0.0f;
    std::vector<PendingCurve> pending;
    std::vector<PendingField> fields;
    if (auto cj = j.find("curves"); cj != j.end()) {
        if (!cj->is_array()) {
            jsonFail(where + ".curves", "expected a list of curves");
        }
        for (std::size_t i = 0; i < cj->size(); ++i) {
            parseCurve((*cj)[i], index(where + ".curves", i), length, lastTime, pending, fields);
        }
    }
    if (auto ej = j.find("events"); ej != j.end()) {
        if (!ej->is_array()) {
            jsonFail(where + ".events", "expected a list of events");
        }
        for (std::size_t i = 0; i < ej->size(); ++i) {
            const std::string ew = index(where + ".events", i);
            const json& e = object((*ej)[i], ew);
            jsonOnlyKeys(e, ew, {"time", "function", "text", "int", "float"});
            ClipEvent ev;
            const auto t = optNumber(e, "time", ew);
            if (!t) {
                jsonFail(ew, "missing field 'time'");
            }
            ev.time = *t;
            // The same margin as for keys. If no length is declared, a late event is allowed and
            // makes the clip longer.
            if (ev.time < 0.0f || (length && ev.time > *length + 1e-6f)) {
                jsonFail(ew + ".time", "must be within the clip (0 to its length)");
            }
            ev.function = text(e, "function", ew, true);
            if (ev.function.empty()) {
                jsonFail(ew + ".function", "names no operation");
            }
            ev.text = text(e, "text", ew, false);
            if (auto it = e.find("int"); it != e.end()) {
                const auto n = jsonInt(*it);
                // Both tests are needed: the first refuses 2.0, which the JSON library holds as a
                // floating-point number, and the second refuses whole numbers outside 32 bits.
                if (!it->is_number_integer() || !n) {
                    jsonFail(ew + ".int", "expected a 32-bit whole number, got " + jsonDescribe(*it));
                }
                ev.integer = *n;
            }
            ev.number = optNumber(e, "float", ew).value_or(0.0f);
            // Events count towards the length as well, so an undeclared length reaches far enough
            // to include the last of them.
            lastTime = std::max(lastTime, ev.time);
            clip.events.push_back(std::move(ev));
        }
    }
    // Events may stand in any order in the file, but playback fires them in time order. The sort
    // is stable, so events at the same time keep the order in which they were written.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    // A declared length wins, even if the last key comes earlier. Otherwise the latest key or
    // event sets it: last key at 0.8 and an event at 1.0 give a length of 1.0.
    clip.length = length.value_or(lastTime);
    // A loop of zero length would have no time to wrap around in. A clip that does not loop may
    // have length 0, for instance a pose with one key at time 0.
    if (clip.loop && clip.length <= 0.0f) {
        jsonFail(where + ".length", "a looping clip needs a length above 0");
    }
    // Only now are loop flag and length final, so this is the earliest point at which the tangents
    // across the loop point can be worked out.
    for (PendingCurve& p : pending) {
        p.curve.curve = makeCurve(p.keys, p.curve.axis, p.linear, clip.loop, clip.length);
        clip.curves.push_back(std::move(p.curve));
    }
    for (PendingField& f : fields) {
        // Curves are added in value order, so axes[0] is x or red, and the count equals the
        // field's size.
        for (int a = 0; a < f.curve.size; ++a) {
            f.curve.axes.push_back(makeCurve(f.keys, a, f.linear, clip.loop, clip.length));
        }
        clip.fields.push_back(std::move(f.curve));
    }
}

// ---------------------------------------------------------------------------
// Controller

int paramOf(const ControllerData& c, const std::string& name, const std::string& where) {
    const int i = c.paramIndex(animationHash(name));
    if (i < 0 || c.params[static_cast<std::size_t>(i)].name != name) {
        jsonFail(where, "no parameter named '" + name + "'");
    }
    return i;
}

// The index must come from a successful paramOf, as it is used without a check. The message reads
// like "'speed' is a float, not an int".
void expectType(const ControllerData& c, int param, ParamType want, const std::string& where) {
    const ControllerParam& p = c.params[static_cast<std::size_t>(param)];
    if (p.type != want) {
        jsonFail(where, "'" + p.name + "' is " + (p.type == ParamType::Int ? "an " : "a ") +
                        paramTypeName(p.type) + ", not " + (want == ParamType::Int ? "an " : "a ") +
                        paramTypeName(want));
    }
}

// The first of "trigger", "bool", "float" and "int" that is present picks the form, and that
// form's list of allowed keys then refuses a second one. Parameters must have been read before,
// since names are looked up in c.
Condition parseCondition(const ControllerData& c, const json& j, const std::string& where) {
    object(j, where);
    Condition cond;
    if (j.contains("trigger")) {
        jsonOnlyKeys(j, where, {"trigger"});
        cond.param = paramOf(c, text(j, "trigger", where, true), where + ".trigger");
        expectType(c, cond.param, ParamType::Trigger, where);
        // A trigger uses the same kind as a bool that must be true; which of the two it is can be
        // seen from the parameter's type.
        cond.kind = Condition::Kind::If;
    } else if (j.contains("bool")) {
        jsonOnlyKeys(j, where, {"bool", "is"});
        cond.param = paramOf(c, text(j, "bool", where, true), where + ".bool");
        expectType(c, cond.param, ParamType::Bool, where);
        // Unlike most options, "is" has no default: a bool condition has to say which value it
        // waits for.
        auto it = j.find("is");
        if (it == j.end() || !it->is_boolean()) {
            jsonFail(where + ".is", "expected true or false");
        }
        cond.kind = it->get<bool>() ? Condition::Kind::If : Condition::Kind::IfNot;
    } else if (j.contains("float")) {
        jsonOnlyKeys(j, where, {"float", "greater", "less"});
        cond.param = paramOf(c, text(j, "float", where, true), where + ".float");
        expectType(c, cond.param, ParamType::Float, where);
        const auto g = optNumber(j, "greater", where);
        const auto l = optNumber(j, "less", where);
        // Equal means both or neither were given, and each case is an error. A range needs two
        // conditions, one with "greater" and one with "less".
        if (g.has_value() == l.has_value()) {
            jsonFail(where, "expected one of 'greater' or 'less'");
        }
        cond.kind = g ? Condition::Kind::Greater : Condition::Kind::Less;
        cond.threshold = g ? *g : *l;
    } else if (j.contains("int")) {
        jsonOnlyKeys(j, where, {"int", "equals", "notEquals", "greater", "less"});
        cond.param = paramOf(c, text(j, "int", where, true), where + ".int");
        expectType(c, cond.param, ParamType::Int, where);
        // Counts the comparisons found, so that none at all and two at once are both refused after
        // the loop.
        int found = 0;
        static const std::pair<const char*, Condition::Kind> kinds[] = {
            {"equals", Condition::Kind::Equals},
            {"notEquals", Condition::Kind::NotEquals},
            {"greater", Condition::Kind::Greater},
            {"less", Condition::Kind::Less}};
        for (const auto& [key, kind] : kinds) {
            if (auto it = j.find(key); it != j.end()) {
                const auto n = jsonInt(*it);
                if (!it->is_number_integer() || !n) {
                    jsonFail(where + "." + key, "expected a 32-bit whole number, got " + jsonDescribe(*it));
                }
                cond.kind = kind;
                cond.threshold = static_cast<float>(*n);
                ++found;
            }
        }
        if (found != 1) {
            jsonFail(where, "expected one of 'equals', 'notEquals', 'greater' or 'less'");
        }
    } else {
        jsonFail(where, "expected a condition on a \"trigger\", \"bool\", \"float\" or \"int\"");
    }
    return cond;
}

// Reads parameters, then states, then transitions, because each part refers by name to the ones
// before it. The set's clips must already be complete, as states look them up.
void parseController(AnimationSet& set, const json& j, const std::string& where) {
    object(j, where);
    jsonOnlyKeys(j, where, {"parameters", "default", "states", "transitions"});
    // Built apart from the set and moved in at the end, so the set never holds a partly read
    // controller.
    ControllerData c;
    if (auto pj = j.find("parameters"); pj != j.end()) {
        object(*pj, where + ".parameters");
        // nlohmann::json keeps object keys sorted by name, so parameter indices follow that order
        // and not the file's. The same holds for the states below.
        for (auto it = pj->begin(); it != pj->end(); ++it) {
            const std::string pw = where + ".parameters." + it.key();
            ControllerParam p;
            p.name = it.key();
            p.hash = animationHash(p.name);
            std::string type;
            const json* def = nullptr;
            // Two spellings are accepted: "speed": "float", or an object with "type" and, if
            // wanted, "default". The short one leaves def null, and the parameter keeps its
            // built-in default.
            if (it->is_string()) {
                type = it->get<std::string>();
            } else if (it->is_object()) {
                jsonOnlyKeys(*it, pw, {"type", "default"});
                type = text(*it, "type", pw, true);
                if (auto d = it->find("default"); d != it->end()) {
                    def = &*d;
                }
            } else {
                jsonFail(pw, "expected a type (\"bool\", \"float\", \"int\", \"trigger\") or "
                         "{\"type\": ..., \"default\": ...}");
            }
            if (type == "float") {
                p.type = ParamType::Float;
                if (def) {
                    p.defaultFloat = number(*def, pw + ".default");
                }
            } else if (type == "int") {
                p.type = ParamType::Int;
                if (def) {
                    const auto n = jsonInt(*def);
                    if (!def->is_number_integer() || !n) {
                        jsonFail(pw + ".default", "expected a 32-bit whole number");
                    }
                    p.defaultInt = *n;
                }
            } else if (type == "bool") {
                p.type = ParamType::Bool;
                if (def) {
                    if (!def->is_boolean()) {
                        jsonFail(pw + ".default", "expected true or false");
                    }
                    p.defaultBool = def->get<bool>();
                }
            } else if (type == "trigger") {
                p.type = ParamType::Trigger;
                // A trigger is an event waiting to be used, not a lasting value, so even
                // "default": false is refused.
                if (def) {
                    jsonFail(pw + ".default", "a trigger has no default");
                }
            } else {
                jsonFail(pw, "unknown parameter type '" + type +
                             "' (expected bool, float, int or trigger)");
            }
            // Callers may set parameters by hash alone, so two names with the same hash could not
            // be told apart. Such a set fails to load, and the cure is to rename one of them.
            for (const ControllerParam& other : c.params) {
                if (other.hash == p.hash) {
                    jsonFail(pw, "its identifier collides with parameter '" + other.name + "'");
                }
            }
            c.params.push_back(std::move(p));
        }
    }

    auto sj = j.find("states");
    if (sj == j.end() || !sj->is_object() || sj->empty()) {
        jsonFail(where + ".states", "expected an object of named states");
    }
    for (auto it = sj->begin(); it != sj->end(); ++it) {
        const std::string sw = where + ".states." + it.key();
        // The "from" of a transition uses "any" as a keyword, so a state of that name could never
        // be named there as a source.
        if (it.key() == "any") {
            jsonFail(sw, "'any' is reserved for transitions from any state");
        }
        object(*it, sw);
        jsonOnlyKeys(*it, sw, {"clip", "blend", "motions", "speed", "speedParameter"});
        ControllerState s;
        s.name = it.key();
        const std::string clipName = text(*it, "clip", sw, false);
        const bool blended = it->contains("blend");
        // True when both are given or neither is, so exactly one has to be present. An empty
        // "clip" counts as not given.
        if (blended == !clipName.empty()) {
            jsonFail(sw, "expected either a \"clip\" or a \"blend\" with \"motions\"");
        }
        if (!clipName.empty()) {
            s.clip = set.clip(clipName);
            if (!s.clip) {
                jsonFail(sw + ".clip", "no clip named '" + clipName + "'");
            }
        } else {
            s.blendParam = paramOf(c, text(*it, "blend", sw, true), sw + ".blend");
            // The blend parameter is compared with thresholds that are floats, so an int parameter
            // is refused here instead of being converted.
            expectType(c, s.blendParam, ParamType::Float, sw + ".blend");
            auto mj = it->find("motions");
            if (mj == it->end() || !mj->is_array() || mj->empty()) {
                jsonFail(sw + ".motions", "expected a list of [threshold, clip]");
            }
            for (std::size_t i = 0; i < mj->size(); ++i) {
                const std::string mw = index(sw + ".motions", i);
                const json& m = (*mj)[i];
                if (!m.is_array() || m.size() != 2 || !m[1].is_string()) {
                    jsonFail(mw, "expected [threshold, clip name], got " + jsonDescribe(m));
                }
                BlendMotion bm;
                bm.threshold = number(m[0], mw);
                bm.clip = set.clip(m[1].get<std::string>());
                if (!bm.clip) {
                    jsonFail(mw, "no clip named '" + m[1].get<std::string>() + "'");
                }
                // Thresholds must rise strictly, as key times do: [0, idle], [2, walk], [5, run]
                // is accepted, a second motion at 2 is not. Neighbouring motions therefore always
                // have a gap between them.
                if (!s.motions.empty() && bm.threshold <= s.motions.back().threshold) {
                    jsonFail(mw, "thresholds must rise");
                }
                s.motions.push_back(bm);
            }
        }
        s.speed = optNumber(*it, "speed", sw).value_or(1.0f);
        // An empty name means no speed parameter, and speedParam keeps its initial value.
        if (const std::string sp = text(*it, "speedParameter", sw, false); !sp.empty()) {
            s.speedParam = paramOf(c, sp, sw + ".speedParameter");
            expectType(c, s.speedParam, ParamType::Float, sw + ".speedParameter");
        }
        c.states.push_back(std::move(s));
    }
    // One list of outgoing transitions per state, under the same index as the state. It must be
    // sized before the transitions are read, as they are added by index.
    c.fromState.resize(c.states.size());

    // Required, because the states are in name order and the first one would be an arbitrary place
    // to start.
    const std::string def = text(j, "default", where, true);
    c.defaultState = c.stateIndex(def);
    if (c.defaultState < 0) {
        jsonFail(where + ".default", "no state named '" + def + "'");
    }

    if (auto tj = j.find("transitions"); tj != j.end()) {
        if (!tj->is_array()) {
            jsonFail(where + ".transitions", "expected a list of transitions");
        }
        for (std::size_t i = 0; i < tj->size(); ++i) {
            const std::string tw = index(where + ".transitions", i);
            const json& t = object((*tj)[i], tw);
            jsonOnlyKeys(
                t, tw,
                {"from", "to", "when", "exitTime", "duration", "offset", "canTransitionToSelf"});
            Transition tr;
            const std::string to = text(t, "to", tw, true);
            // The target is resolved to an index, which is possible because the states have all
            // been read. "any" is no state, so it fails as a target.
            tr.to = c.stateIndex(to);
            if (tr.to < 0) {
                jsonFail(tw + ".to", "no state named '" + to + "'");
            }
            if (auto w = t.find("when"); w != t.end()) {
                if (!w->is_array()) {
                    jsonFail(tw + ".when", "expected a list of conditions");
                }
                for (std::size_t k = 0; k < w->size(); ++k) {
                    tr.conditions.push_back(parseCondition(c, (*w)[k], index(tw + ".when", k)));
                }
            }
            tr.exitTime = optNumber(t, "exitTime", tw);
            if (tr.exitTime && *tr.exitTime < 0.0f) {
                jsonFail(tw + ".exitTime", "cannot be negative");
            }
            // With neither, nothing would say when the transition is due. An empty "when" list
            // counts as having no conditions, so it is accepted only beside an "exitTime".
            if (tr.conditions.empty() && !tr.exitTime) {
                jsonFail(tw, "a transition needs conditions (\"when\") or an \"exitTime\"");
            }
            tr.duration = optNumber(t, "duration", tw).value_or(0.1f);
            if (tr.duration < 0.0f) {
                jsonFail(tw + ".duration", "cannot be negative");
            }
            tr.offset = optNumber(t, "offset", tw).value_or(0.0f);
            if (tr.offset < 0.0f || tr.offset > 1.0f) {
                jsonFail(tw + ".offset", "expected a normalised time from 0 to 1");
            }
            tr.canTransitionToSelf = optBool(t, "canTransitionToSelf", tw, false);

            auto fj = t.find("from");
            if (fj == t.end()) {
                jsonFail(tw, "missing field 'from'");
            }
            // Both spellings of "from" end up in one list, so a single name and a list are handled
            // alike below. An empty list is refused.
            std::vector<std::string> froms;
            if (fj->is_string()) {
                froms.push_back(fj->get<std::string>());
            } else if (fj->is_array() && !fj->empty()) {
                for (const json& f : *fj) {
                    if (!f.is_string()) {
                        jsonFail(tw + ".from", "expected state names");
                    }
                    froms.push_back(f.get<std::string>());
                }
            } else {
                jsonFail(tw + ".from", "expected a state name, a list of them, or \"any\"");
            }
            // The transition read so far serves as a pattern and is copied for each source.
            // "from": ["idle", "walk"] puts one copy into each of the two states' lists, and a
            // list may hold "any" beside names. Within a list the copies keep the file's order.
            for (const std::string& f : froms) {
                if (f == "any") {
                    Transition a = tr;
                    // No state has the index -1, so it marks a transition that is not tied to one
                    // source.
                    a.from = -1;
                    c.anyState.push_back(std::move(a));
                    continue;
                }
                const int from = c.stateIndex(f);
                if (from < 0) {
                    jsonFail(tw + ".from", "no state named '" + f + "'");
                }
                Transition s = tr;
                s.from = from;
                c.fromState[static_cast<std::size_t>(from)].push_back(std::move(s));
            }
        }
    }
    set.controller = std::move(c);
}

} // namespace

// The result holds either a set or an error text: the set is handed over only after everything has
// been read. It does not touch the library, so it needs no lock.
AnimationSetResult parseAnimationSet(const std::string& textIn, const std::string& name,
                                     const std::string& fileName) {
    AnimationSetResult r;
    auto set = std::make_shared<AnimationSet>();
    set->name = name;
    set->file = fileName;
    std::string parseError;
    const auto parsed = parseJsonText(textIn, fileName, parseError);
    if (!parsed) {
        r.error = parseError;
        return r;
    }
    const json& doc = *parsed;
    std::string libraryError;
    // The JsonFailure is caught inside the callback, so readJsonChecked sees a normal return; this
    // flag carries the failure out past it.
    bool failed = false;
    const bool read = readJsonChecked(fileName, libraryError, [&] {
        try {
            // Checked before anything else, so that a file of another format or version is
            // reported as such and not by its first unknown key.
            if (auto problem = checkJsonHeader(doc, "mazewing-animation", 1); !problem.empty()) {
                throw JsonFailure{problem};
            }
            jsonOnlyKeys(doc, "(top)", {"format", "version", "comment", "clips", "controller"});
            if (auto cj = doc.find("clips"); cj != doc.end()) {
                object(*cj, "clips");
                for (auto it = cj->begin(); it != cj->end(); ++it) {
                    if (it.key().empty()) {
                        throw JsonFailure{"clips: a clip needs a name"};
                    }
                    // The entry is created first and filled in place, which spares a copy. A clip
                    // that fails leaves a partial entry, but the whole set is then discarded.
                    AnimationClipData& clip = set->clips[it.key()];
                    clip.name = it.key();
                    parseClip(clip, *it, "clips." + it.key());
                }
            }
            // Must follow the clips, since the states take pointers to them. A set without a
            // controller is valid and simply provides clips.
            if (auto cj = doc.find("controller"); cj != doc.end()) {
                parseController(*set, *cj, "controller");
            }
        } catch (const JsonFailure& f) {
            r.error = fileName + ": " + f.message;
            failed = true;
        }
    });
    // A problem reported by readJsonChecked itself, as opposed to a JsonFailure, whose message is
    // already in r.error.
    if (!read) {
        r.error = libraryError;
    }
    if (!read || failed) {
        return r;
    }
    r.set = std::move(set);
    return r;
}

// Created on the first call and shared by the whole program; the language makes that first
// creation happen once, even with several threads calling.
AnimationLibrary& AnimationLibrary::get() {
    static AnimationLibrary lib;
    return lib;
}

// Takes no lock itself: callers hold mutex_ and copy what they need out of the returned reference
// before letting go. Failures are stored like successes, so a broken or missing file is read and
// warned about once, and a corrected file is noticed only after clear().
AnimationSetResult& AnimationLibrary::load(const std::string& name) {
    auto it = sets_.find(name);
    if (it != sets_.end()) {
        return it->second;
    }
    AnimationSetResult r;
    // The name becomes part of a path, so a slash or a dot is refused, which keeps "../other" from
    // leading out of the folder. The cast is needed because isalnum is undefined for negative char
    // values.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    const auto file = paths::assets() / "animations" / (name + ".json");
    if (!plain) {
        r.error = "animation set '" + name +
                  "': a set is named by its file in assets/animations (letters, digits, _ and -)";
    } else if (std::error_code ec; !std::filesystem::exists(file, ec)) {
        // The check for existence uses an error code, so a failed query ends up here as well
        // instead of throwing.
        r.error = file.string() + ": no such animation file";
    } else if (auto text = readTextFile(file, r.error)) {
        // Replaces the whole result, error included. If reading the text failed, this is skipped
        // and r.error holds what readTextFile put there.
        r = parseAnimationSet(*text, name, file.string());
    }
    if (!r.error.empty()) {
        log::warning(r.error);
    }
    return sets_.emplace(name, std::move(r)).first->second;
}

// Null when the set could not be loaded; error() tells why. The caller shares ownership, so its
// set stays alive after clear() or a replacement.
std::shared_ptr<const AnimationSet> AnimationLibrary::find(const std::string& name) {
    std::lock_guard lock(mutex_);
    return load(name).set;
}

// Loads the set if it was not asked for before, so this can read a file and log a warning. The
// text is empty if the set loaded.
std::string AnimationLibrary::error(const std::string& name) {
    std::lock_guard lock(mutex_);
    return load(name).error;
}

std::string AnimationLibrary::addFromText(const std::string& name, const std::string& textIn) {
    AnimationSetResult r = parseAnimationSet(textIn, name, name + ".json");
    // Copied before r is moved into the map, as the move would take the text along.
    std::string error = r.error;
    // Locked only after parsing, so lookups from other threads do not wait for it.
    std::lock_guard lock(mutex_);
    // Replaces whatever was stored under the name, even a good set by a failed one, after which
    // find() gives null. Holders of the earlier set keep it.
    sets_[name] = std::move(r);
    return error;
}

// The next lookup reads the files again. Sets added from text are forgotten too, and their names
// are then looked for among the files.
void AnimationLibrary::clear() {
    std::lock_guard lock(mutex_);
    sets_.clear();
}

} // namespace engine
