#include "engine/core/random.hpp"

#include <sstream>

#include <algorithm>
#include <chrono>
#include <limits>

namespace engine {

Random::Random(std::uint64_t seed) {
    this->seed(seed);
}

void Random::seed(std::uint64_t seed) {
    seed_ = seed;
    engine_.seed(seed);
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                          static_cast<std::int64_t>(minInclusive));
    // Reject the top partial copy of [0, span) so that every result is equally likely.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % span;
    std::uint64_t x = engine_();
    while (x >= limit) {
        x = engine_();
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) +
                            static_cast<std::int64_t>(x % span));
}

float Random::value() {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come out, and every
    // result is exact in a float.
    constexpr std::uint64_t steps = (std::uint64_t{1} << 24) - 1;
    return static_cast<float>(engine_() >> 40) / static_cast<float>(steps);
}

float Random::range(float min, float max) {
    const float t = value();
    const float v = min + (max - min) * t;
    // Rounding may step a hair past the far end; keep to the closed range.
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

glm::vec3 Random::insideUnitSphere() {
    for (;;) {
        const glm::vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) {
            return p;
        }
    }
}

Random& random() {
    static Random source(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return source;
}

} // namespace engine

namespace engine {

std::string Random::state() const {
    std::ostringstream out;
    out << seed_ << ' ' << engine_;
    return out.str();
}

bool Random::setState(const std::string& text) {
    std::istringstream in(text);
    std::uint64_t seed = 0;
    std::mt19937_64 engine;
    in >> seed >> engine;
    if (in.fail()) {
        return false;
    }
    seed_ = seed;
    engine_ = engine;
    return true;
}

} // namespace engine
