/*
 * Moves a point one time step along a critically damped spring, returning the new position and
 * leaving the new speed in velocity for the next call.
 */
#include "engine/core/smooth.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace engine {

glm::vec3 smoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    if (deltaTime <= 0.0f) {
        return current;
    }
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates exp(-x): x = 1 gives 1 / 2.715, about 0.368.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const glm::vec3 change = current - target;
    const glm::vec3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    glm::vec3 out = target + (change + temp) * decay;
    // Never pass the target.
    if (glm::dot(target - current, out - target) > 0.0f) {
        out = target;
        // out equals target here, so this stops the motion.
        velocity = (out - target) / deltaTime;
    }
    return out;
}

} // namespace engine
