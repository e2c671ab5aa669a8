// The parallel job system.

#include "engine/core/jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs engine::parallelFor and TempIntArray through their contracts. The parameterised suite
// counts how often each index runs for several count and batch pairs, while the plain tests cover
// empty counts, thread sharing, exceptions and the array's lifetime. Jobs may run on several
// threads at once, so whatever they write is atomic or guarded by a mutex, and results are read
// after parallelFor returns.
struct ForCase {
    int count;
    int batch;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of ForCase;
// a failing case then prints readable text instead of raw bytes.
void PrintTo(const ForCase& c, std::ostream* os) {
    *os << c.count << " items in batches of " << c.batch;
}

class ParallelFor : public ::testing::TestWithParam<ForCase> {};

TEST_P(ParallelFor, RunsEveryIndexExactlyOnce) {
    const auto [count, batch] = GetParam();
    auto runs = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        runs[static_cast<std::size_t>(i)] = 0;
    }
    engine::parallelFor(count, batch, [&](int i) {
        // A failed ASSERT leaves just this lambda call, which is enough to keep a bad index from
        // writing outside the array.
        ASSERT_GE(i, 0);
        ASSERT_LT(i, count);
        runs[static_cast<std::size_t>(i)].fetch_add(1);
    });
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
    }
}

// The pairs cover a batch larger than the count, an exact fit, a remainder (1000 in sevens is 142
// batches plus 6 items), single-item batches and a batch of zero.
INSTANTIATE_TEST_SUITE_P(Jobs, ParallelFor,
                         ::testing::Values(ForCase{1, 10}, ForCase{10, 10}, ForCase{1000, 7},
                                           ForCase{4097, 1}, ForCase{300, 0}, ForCase{50, 1000}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Count" + std::to_string(c.count) + "_Batch" +
                                    std::to_string(c.batch);
                         });

TEST(Jobs, AnEmptyCountRunsNothing) {
    std::atomic<int> runs{0};
    engine::parallelFor(0, 10, [&](int) { ++runs; });
    engine::parallelFor(-5, 10, [&](int) { ++runs; });
    EXPECT_EQ(runs.load(), 0);
}

// The work is spread: with several workers, more than one thread takes part.
TEST(Jobs, WorkIsSharedBetweenThreads) {
    if (engine::jobWorkerCount() < 2) {
        GTEST_SKIP() << "one worker only";
    }
    std::mutex m;
    std::set<std::thread::id> threads;
    engine::parallelFor(2000, 10, [&](int) {
        // Each item spins for 100 microseconds, about 0.2 seconds over 2000 items, so the first
        // thread can't finish everything before another wakes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < until) {
        }
        std::lock_guard lock(m);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_GT(threads.size(), 1u);
}

TEST(Jobs, AnExceptionInAJobReachesTheCaller) {
    EXPECT_THROW(engine::parallelFor(100, 5,
                                     [](int i) {
                                         if (i == 42) {
                                             throw std::runtime_error("job 42");
                                         }
                                     }),
                 std::runtime_error);
}

TEST(Jobs, TempIntArrayStartsAtZeroAndIsReleased) {
    engine::TempIntArray a(5);
    EXPECT_TRUE(a.isCreated());
    ASSERT_EQ(a.length(), 5);
    for (int i = 0; i < a.length(); ++i) {
        EXPECT_EQ(a[i], 0);
        a[i] = i * i;
    }
    std::atomic<int> sum{0};
    // Batches of two over five items leave a last batch of one, and the sum misses its target if
    // that tail is dropped.
    engine::parallelFor(a.length(), 2, [&](int i) { sum += a[i]; });
    EXPECT_EQ(sum.load(), 0 + 1 + 4 + 9 + 16);
    a.dispose();
    EXPECT_FALSE(a.isCreated());
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(engine::TempIntArray(-3).length(), 0);
}

} // namespace
