/*
 * Checks the engine's random generator: its raw 64-bit sequence, the mappings from it to integers
 * and floats, and the points it picks in a ball. Every test builds its own generators from fixed
 * seeds, so a run repeats exactly and no state passes between tests. The statistical bounds can
 * therefore start to fail only when a seed or a mapping changes.
 */
#include "engine/core/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Random, SameSeedGivesSameSequence) {
    engine::Random a(99);
    engine::Random b(99);
    for (int n = 0; n < 1000; ++n) {
        // Integer and float draws alternate, so the two generators must also stay in step through
        // a mix of calls.
        ASSERT_EQ(a.range(0, 1000), b.range(0, 1000));
        ASSERT_EQ(a.value(), b.value());
    }
    engine::Random c(100);
    int differences = 0;
    for (int n = 0; n < 100; ++n) {
        differences += a.range(0, 1000) != c.range(0, 1000);
    }
    // Two unrelated draws from 1000 values agree about once in 1000, so nearly all 100 pairs
    // should differ.
    EXPECT_GT(differences, 90);
}

TEST(Random, ReseedingRestartsTheSequence) {
    engine::Random r(7);
    std::vector<int> first;
    for (int n = 0; n < 50; ++n) {
        first.push_back(r.range(-50, 50));
    }
    r.seed(7);
    for (int n = 0; n < 50; ++n) {
        ASSERT_EQ(r.range(-50, 50), first[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(r.seedValue(), 7u);
}

// The generator's output is fixed by the C++ standard (the 10000th draw of the
// default-seeded 64-bit Mersenne Twister), and the mappings are ours: these values
// hold on every standard library.
TEST(Random, SequenceIsTheSameEverywhere) {
    engine::Random r(5489);
    for (int n = 0; n < 9999; ++n) {
        r.next();
    }
    EXPECT_EQ(r.next(), 9981545732273789042ULL);

    engine::Random m(2024);
    std::array<int, 8> ints{};
    for (int& v : ints) {
        v = m.range(0, 100);
    }
    EXPECT_EQ(ints, (std::array<int, 8>{74, 69, 81, 14, 12, 77, 16, 5}));
    // The hexadecimal literal gives the float exactly. The draw follows eight integer draws, so it
    // also depends on how much of the sequence those used.
    EXPECT_EQ(m.value(), 0x1.de2302p-3f);
}

TEST(Random, IntRangeStaysInBoundsAndReachesEveryValue) {
    engine::Random r(1);
    std::array<int, 7> seen{};
    for (int n = 0; n < 7000; ++n) {
        const int v = r.range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        // Shifts -3..3 to the indices 0..6; the asserts above end the test before a stray value
        // could index outside the array.
        ++seen[static_cast<std::size_t>(v + 3)];
    }
    // Each of the 7 values is expected 1000 times; a fair source stays well within this.
    for (int count : seen) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
}

TEST(Random, EmptyIntRangeGivesItsStart) {
    engine::Random r(1);
    EXPECT_EQ(r.range(5, 5), 5);
    // An end below the start counts as empty here, while the float form takes its ends in either
    // order.
    EXPECT_EQ(r.range(5, 2), 5);
}

TEST(Random, FullIntRangeDoesNotOverflow) {
    engine::Random r(3);
    bool negative = false;
    bool positive = false;
    for (int n = 0; n < 100; ++n) {
        // The width of this range is 4294967295, which an int cannot hold.
        const int v = r.range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        negative = negative || v < 0;
        positive = positive || v > 0;
        ASSERT_LT(v, std::numeric_limits<int>::max());
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(Random, ValueCoversTheClosedUnitInterval) {
    engine::Random r(11);
    double sum = 0.0;
    float low = 1.0f;
    float high = 0.0f;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    // Of 100000 even draws about 100 fall below 0.001, so missing both ends by chance is out of
    // the question.
    EXPECT_LT(low, 0.001f);
    EXPECT_GT(high, 0.999f);
}

TEST(Random, FloatRangeStaysBetweenItsEnds) {
    engine::Random r(12);
    for (int i = 0; i < 10000; ++i) {
        const float v = r.range(-2.5f, 7.25f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 7.25f);
        const float w = r.range(3.0f, 1.0f); // either order
        ASSERT_GE(w, 1.0f);
        ASSERT_LE(w, 3.0f);
    }
    EXPECT_EQ(r.range(4.0f, 4.0f), 4.0f);
}

TEST(Random, InsideUnitSphereFillsTheBall) {
    engine::Random r(13);
    glm::vec3 mean(0.0f);
    int outerShell = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 p = r.insideUnitSphere();
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        ASSERT_LE(length, 1.0f);
        mean += p;
        outerShell += length > 0.5f;
    }
    mean /= static_cast<float>(n);
    // Each coordinate spreads by about 0.45, so the mean of 20000 points strays by about 0.003;
    // 0.02 is over six times that.
    EXPECT_NEAR(mean.x, 0.0f, 0.02f);
    EXPECT_NEAR(mean.y, 0.0f, 0.02f);
    EXPECT_NEAR(mean.z, 0.0f, 0.02f);
    // Uniform in volume: 7/8 of the points lie beyond half the radius.
    EXPECT_NEAR(static_cast<double>(outerShell) / n, 0.875, 0.01);
}

} // namespace
