#pragma once
// A seedable uniform random source. Sequences depend only on the seed: the
// generator is the standard 64-bit Mersenne Twister and the mapping to ranges is
// our own, so every standard library and platform draws the same numbers.

#include <glm/vec3.hpp>

#include <cstdint>
#include <random>
#include <string>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed);

    // Restarts the sequence.
    void seed(std::uint64_t seed);
    // The seed the current sequence started from (worth logging to replay a run).
    std::uint64_t seedValue() const { return seed_; }

    // A whole number in [minInclusive, maxExclusive); minInclusive when the range
    // is empty.
    int range(int minInclusive, int maxExclusive);
    // A number in [0, 1], both ends included.
    float value();
    // A number between min and max, both ends included (either order).
    float range(float min, float max);
    // A point drawn uniformly from the solid ball of radius 1.
    glm::vec3 insideUnitSphere();

    // The generator's whole state as text, and back (recordings restart a run where
    // it was). setState is false, changing nothing, on text that is not a state.
    std::string state() const;
    bool setState(const std::string& text);

    // The raw 64-bit output.
    std::uint64_t next() { return engine_(); }

private:
    std::mt19937_64 engine_;
    std::uint64_t seed_ = 0;
};

// The process-wide source. Seeded from the clock at first use unless
// random().seed(n) is called (the --seed option does).
Random& random();

} // namespace engine
