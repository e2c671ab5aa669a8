/*
 * Advances a sine phase held in timer and sets the object's local height from it, on frames where
 * doBob is set.
 */
#include "game/bird/bobbing.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr float kForward = 2.29f;
}

void Bobbing::update() {
    if (doBob) {
        IdleMoving(midPoint);
    }
}

void Bobbing::IdleMoving(float mid) {
    const float w = std::sin(timer);
    timer += booblingSpeed;
    // Takes off one full turn: 6.2 + 0.2 = 6.4 becomes about 0.117, the same point on the wave.
    if (timer > glm::two_pi<float>()) {
        timer -= glm::two_pi<float>();
    }
    engine::GameObject& o = gameObject();
    if (w == 0.0f) {
        o.setLocalPosition({o.localPosition().x, mid, 0.0f});
        return;
    }
    totalAxes = std::clamp(totalAxes, 0.0f, 1.0f);
    const float change = w * booblingAmount * totalAxes;
    o.setLocalPosition({0.0f, change + mid, kForward});
}

} // namespace game
