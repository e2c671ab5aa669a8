// The figures --frame-stats prints: which frames count, and the mean, median and
// nearest-rank 99th percentile of their wall times.

#include "engine/frame_stats.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>

namespace {

using engine::FrameStats;

// Durations go in as nanoseconds and come out of the summary as microseconds, so 300 * kUs reads
// back as 300.0.
constexpr std::int64_t kUs = 1000;

TEST(FrameStats, CountsOnlyPlayedFramesAfterTheFirstLoad) {
    FrameStats s;
    s.enable();
    s.addFrame(900 * kUs, false); // before any scene: the title's start, not play
    s.addLoad(5, 120'000 * kUs);
    s.addFrame(100 * kUs, false);
    s.addFrame(5'000 * kUs, true); // put a scene in place: a load, not a frame of play
    s.addFrame(300 * kUs, false);
    s.addFrame(200 * kUs, false);
    // What remains is 100, 300 and 200: the mean is 600 / 3 = 200, the middle value 200, and the
    // 99th percentile is rank ceil(2.97) = 3, the largest. Counting the 900 as well would raise
    // the mean to 375.
    const FrameStats::Summary f = s.frames();
    EXPECT_EQ(f.frames, 3u);
    EXPECT_DOUBLE_EQ(f.meanUs, 200.0);
    EXPECT_DOUBLE_EQ(f.medianUs, 200.0);
    EXPECT_DOUBLE_EQ(f.p99Us, 300.0);
}

TEST(FrameStats, MedianOfAnEvenCountAndNearestRankP99) {
    FrameStats s;
    s.enable();
    // Without a load first, none of the frames below would count.
    s.addLoad(3, 36 * 1000 * kUs);
    for (int i = 1; i <= 200; ++i) {
        s.addFrame(i * kUs, false); // 1 us ... 200 us
    }
    const FrameStats::Summary f = s.frames();
    EXPECT_EQ(f.frames, 200u);
    EXPECT_DOUBLE_EQ(f.meanUs, 100.5);
    // An even count averages the two middle values, 100 and 101. The percentile's rank is 0.99 *
    // 200 = 198, and the value at that rank is taken without interpolation.
    EXPECT_DOUBLE_EQ(f.medianUs, 100.5);
    EXPECT_DOUBLE_EQ(f.p99Us, 198.0); // the 198th of 200
}

TEST(FrameStats, WritesTheFrameLineThenOneLinePerLoad) {
    FrameStats s;
    s.enable();
    s.addLoad(5, 172'340 * kUs);
    // The mean is (95.25 + 88) / 2 = 91.625, printed as 91.6. 95.25 is exact in binary and lies
    // halfway, so it prints as 95.2, rounded to the even digit.
    s.addFrame(95'250, false);
    s.addLoad(4, 95'000 * kUs);
    s.addFrame(88'000, false);
    std::ostringstream out;
    s.write(out);
    EXPECT_EQ(out.str(), "frame: mean 91.6 us, median 91.6 us, p99 95.2 us over 2 frames\n"
                         "load: scene 5 in 172.3 ms\n"
                         "load: scene 4 in 95.0 ms\n");
}

TEST(FrameStats, StartIsTheFirstFrameShownAndMemoryThePeak) {
    FrameStats s;
    std::ostringstream before;
    // Before a frame has been shown, the start line is left out and the time reads as negative.
    // Neither this nor the first-frame time needs `enable`.
    s.writeStartAndMemory(before);
    EXPECT_TRUE(std::regex_match(before.str(), std::regex("memory: peak [1-9][0-9]* KiB\n")))
        << before.str();
    EXPECT_LT(s.firstFrameMs(), 0.0);

    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // The argument is an absolute steady-clock reading, not a duration; `firstFrameMs` gives it
    // relative to the start.
    s.addFirstFrameShown(now);
    const double first = s.firstFrameMs();
    EXPECT_GE(first, 0.0);
    // Five seconds later.
    s.addFirstFrameShown(now + 5'000 * kUs * 1000); // a later frame changes nothing
    EXPECT_EQ(s.firstFrameMs(), first);
    std::ostringstream after;
    s.writeStartAndMemory(after);
    EXPECT_TRUE(
        std::regex_match(after.str(), std::regex("start: first frame drawn in [0-9]+\\.[0-9] ms\n"
                                                 "memory: peak [1-9][0-9]* KiB\n")))
        << after.str();
}

TEST(FrameStats, KeepsNothingUntilEnabled) {
    FrameStats s;
    s.addLoad(1, 10 * kUs);
    s.addFrame(10 * kUs, false);
    std::ostringstream out;
    // With nothing recorded the frame line still appears, with zeros and not the result of a
    // division by zero, and the load made before enabling is not listed.
    s.write(out);
    EXPECT_EQ(out.str(), "frame: mean 0.0 us, median 0.0 us, p99 0.0 us over 0 frames\n");
}

} // namespace
