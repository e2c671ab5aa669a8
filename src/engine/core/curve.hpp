#pragma once
// Animation curves: key frames with in and out tangents, evaluated as cubic Hermite
// segments; outside the first and last key the curve holds its end values.

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Ease in and out from (t0, v0) to (t1, v1) with flat tangents.
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve linear(float t0, float v0, float t1, float v1);

    float evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }

private:
    std::vector<Keyframe> keys_; // sorted by time
};

} // namespace engine
