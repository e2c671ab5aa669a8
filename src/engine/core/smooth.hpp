#pragma once
// Critically damped smoothing towards a moving target, as game cameras use it.

#include <glm/vec3.hpp>

namespace engine {

// Moves `current` towards `target`, reaching it in about `smoothTime` seconds
// without overshooting; `velocity` carries the motion from one call to the next.
glm::vec3 smoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime);

} // namespace engine
