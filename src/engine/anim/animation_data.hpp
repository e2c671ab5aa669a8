#pragma once
// Animation data: clips and controllers, read from assets/animations/<set>.json.
//
// A file is one animation set: named clips and, optionally, the controller (state
// machine) of an Animator that plays them. An Animator names its set in its
// `controller` field; a ClipPlayer names the set its clips come from.
//
//   {
//     "format": "mazewing-animation", "version": 1,
//     "comment": "free text: what the rig must look like",
//     "clips": {
//       "Run": { "length": 0.6, "loop": true,
//                "curves": [
//                  { "path": "Body/LegL", "property": "rotation.x",
//                    "keys": [[0, 30], [0.3, -30], [0.6, 30]] },
//                  { "path": "Body", "property": "position", "relative": true,
//                    "interpolation": "linear",
//                    "keys": [[0, [0, 0, 0]], [0.15, [0, 0.05, 0]], [0.3, [0, 0, 0]]] } ],
//                "events": [ { "time": 0.3, "function": "Step", "text": "left" } ] }
//     },
//     "controller": {
//       "parameters": { "Moving": "bool", "Speed": {"type": "float", "default": 1},
//                       "Dash": "trigger" },
//       "default": "Idle",
//       "states": { "Idle": { "clip": "Idle" },
//                   "Run":  { "blend": "Speed", "motions": [[0, "Walk"], [1, "Run"]],
//                             "speed": 1, "speedParameter": "Speed" } },
//       "transitions": [
//         { "from": "Idle", "to": "Run", "when": [{"bool": "Moving", "is": true}],
//           "duration": 0.15 },
//         { "from": "any", "to": "Dash", "when": [{"trigger": "Dash"}], "duration": 0.05 },
//         { "from": "Dash", "to": "Idle", "exitTime": 1, "duration": 0.1 } ]
//     }
//   }
//
// Clips. `length` in seconds (default: the last key or event time); `loop`. Curves
// animate a child's local "position", "rotation" (Euler degrees: pitch, yaw, roll)
// or "scale", whole ([t, [x, y, z]] keys) or one axis ("rotation.x", [t, v] keys;
// [t, v, in, out] gives tangents). `path` is a '/'-separated child path below the
// animated object ("" = the object itself). Interpolation "smooth" (default; a
// looping clip whose first and last keys agree joins smoothly) or "linear".
// "relative": the values are offsets from the pose the object had when the
// animation first touched it (scale multiplies it); otherwise they are the local
// values themselves. Events call an operation by name on the behaviours of the
// animated object (every live component there that has it), with an optional
// "text", "int" or "float" argument.
// A curve may instead animate a registered number, vector or colour field of a
// component on the target: {"path": "Strip", "component": "RectTransform",
// "field": "anchoredPosition", "keys": [[0, [0, -200]], [0.3, [0, 0]]]} (colours
// also as "#RRGGBB"); the component type must be registered before the file is
// read. Such a field is written only while a playing clip animates it.
//
// Controllers. Parameters are "bool", "float", "int" or "trigger". A state plays a
// clip, or blends clips by a float parameter ("blend" + "motions" of [threshold,
// clip]; the clips share one normalised time). `speed` scales a state's playback,
// times the float `speedParameter` when given. Transitions are tried each frame:
// those "from": "any" first, then the current state's, each list in file order;
// the first whose conditions all hold is taken. Conditions: {"bool": p, "is": b},
// {"float": p, "greater": x} / {"float": p, "less": x}, {"int": p, "equals" |
// "notEquals" | "greater" | "less": n}, {"trigger": p} (taking the transition
// consumes the trigger). "exitTime" (normalised; 1 = the end of the clip) adds the
// condition that the state has played that far (for a looping state: passed that
// point of a loop in the last frame); a transition with only an exit time leaves
// by itself. "duration" is the cross-fade in seconds (default 0.1); "offset" the
// normalised start time in the new state. A transition from "any" does not lead to
// the state it starts in unless "canTransitionToSelf" is true. Transitions from the
// current state wait while a cross-fade runs; those from "any" can interrupt it.
//
// Files are checked completely when first used; errors name the file and the place
// ("character.json: controller.transitions[2].when[0]: 'Dash' is a trigger, not a
// bool").

#include "engine/core/curve.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimProperty : std::uint8_t { Position, Rotation, Scale };

struct ClipCurve {
    std::string path;
    AnimProperty property = AnimProperty::Position;
    int axis = 0; // 0..2
    bool relative = false;
    AnimationCurve curve;
};

struct FieldInfo;

// A curve on a registered field of a component on the target (an interface
// rectangle's "anchoredPosition", an Image's "color" or "fillAmount").
struct FieldCurve {
    std::string path;
    std::string component;            // registered type name
    const FieldInfo* field = nullptr; // from the type registry
    int size = 1;                     // values: 1 (a number) to 4 (a vector or colour)
    bool color = false;
    std::vector<AnimationCurve> axes; // one per value
};

struct ClipEvent {
    float time = 0.0f;
    std::string function;
    std::string text;
    std::int32_t integer = 0;
    float number = 0.0f;
};

struct AnimationClipData {
    std::string name;
    float length = 0.0f;
    bool loop = false;
    std::vector<ClipCurve> curves;
    std::vector<FieldCurve> fields;
    std::vector<ClipEvent> events; // by time
};

enum class ParamType : std::uint8_t { Float, Int, Bool, Trigger };
const char* paramTypeName(ParamType t);

struct ControllerParam {
    std::string name;
    int hash = 0;
    ParamType type = ParamType::Float;
    float defaultFloat = 0.0f;
    std::int32_t defaultInt = 0;
    bool defaultBool = false;
};

struct Condition {
    enum class Kind : std::uint8_t { If, IfNot, Greater, Less, Equals, NotEquals };
    Kind kind = Kind::If;
    int param = 0; // index into the controller's parameters
    float threshold = 0.0f;
};

struct BlendMotion {
    float threshold = 0.0f;
    const AnimationClipData* clip = nullptr;
};

struct ControllerState {
    std::string name;
    const AnimationClipData* clip = nullptr; // a plain state
    int blendParam = -1;                     // a blended state: its float parameter
    std::vector<BlendMotion> motions;        // by threshold
    float speed = 1.0f;
    int speedParam = -1;
};

struct Transition {
    int from = -1; // -1: from any state
    int to = 0;
    std::vector<Condition> conditions;
    std::optional<float> exitTime;
    float duration = 0.1f;
    float offset = 0.0f;
    bool canTransitionToSelf = false;
};

struct ControllerData {
    std::vector<ControllerParam> params;
    std::vector<ControllerState> states;
    std::vector<Transition> anyState;
    std::vector<std::vector<Transition>> fromState; // by state index
    int defaultState = 0;

    int paramIndex(int hash) const;
    int stateIndex(std::string_view name) const;
};

// One file's clips and controller. Immutable once built; clip pointers inside the
// controller point into `clips`.
struct AnimationSet {
    AnimationSet() = default;
    AnimationSet(const AnimationSet&) = delete;
    AnimationSet& operator=(const AnimationSet&) = delete;

    std::string name;
    std::string file;
    std::map<std::string, AnimationClipData, std::less<>> clips;
    std::optional<ControllerData> controller;

    const AnimationClipData* clip(std::string_view clipName) const;
};

struct AnimationSetResult {
    std::shared_ptr<const AnimationSet> set;
    std::string error; // empty on success
};

// Parses and checks one animation file's text.
AnimationSetResult parseAnimationSet(const std::string& text, const std::string& name,
                                     const std::string& fileName);

// The animation sets, loaded from assets/animations/ on first use and kept.
class AnimationLibrary {
public:
    static AnimationLibrary& get();

    // The set, or nullptr when its file is missing or broken (the error is logged
    // the first time and kept in error()).
    std::shared_ptr<const AnimationSet> find(const std::string& name);
    std::string error(const std::string& name);
    // Adds (or replaces) a set from text, as if it were a file; the error or empty.
    std::string addFromText(const std::string& name, const std::string& text);
    // Forgets everything loaded (tests).
    void clear();

private:
    AnimationSetResult& load(const std::string& name);
    std::mutex mutex_;
    std::map<std::string, AnimationSetResult, std::less<>> sets_;
};

// The identifier of a parameter or state name (32-bit FNV-1a).
int animationHash(std::string_view name);

} // namespace engine
