/*
 * Checks a moment held as UTC ticks against its signed 64-bit stored form, local wall-clock time,
 * elapsed seconds and the system clock. Tests whose result could depend on the time zone set one
 * through a scope object, which changes TZ for the whole process and puts it back on leaving. The
 * zones are spelled out as POSIX rules, so the expected offsets do not come from the machine's own
 * setting.
 */
#include "engine/core/datetime.hpp"
#include "engine/core/text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using engine::DateTime;

constexpr std::int64_t Hour = 3600 * DateTime::TicksPerSecond;

// Sets the process time zone for the scope of a test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The value is copied because the pointer from `getenv` may stop being valid once `setenv`
        // changes the variable.
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        // Unset and empty are kept apart, since the C library may read an empty TZ as a zone of
        // its own and not as the system default.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// 2023-07-01 12:00:00 UTC and 2023-01-15 12:00:00 UTC.
constexpr std::int64_t Summer = DateTime::UnixEpochTicks + 1688212800LL * DateTime::TicksPerSecond;
constexpr std::int64_t Winter = DateTime::UnixEpochTicks + 1673784000LL * DateTime::TicksPerSecond;

TEST(DateTime, BinaryIsUtcTicksWithTheLocalFlag) {
    // 1970-01-01 00:00 UTC: 621355968000000000 ticks, top bit set.
    EXPECT_EQ(DateTime{DateTime::UnixEpochTicks}.toBinary(), -8602016068854775808LL);
    // The top bit makes the signed value negative. The mask keeps the low 62 bits, where the ticks
    // must come through unchanged even at both ends of the range.
    for (std::int64_t ticks : {std::int64_t{0}, Summer, DateTime::MaxTicks}) {
        const std::int64_t binary = DateTime{ticks}.toBinary();
        EXPECT_LT(binary, 0);
        EXPECT_EQ(static_cast<std::uint64_t>(binary) & ((std::uint64_t{1} << 62) - 1),
                  static_cast<std::uint64_t>(ticks));
    }
}

TEST(DateTime, BinaryDoesNotDependOnTheZone) {
    std::int64_t inUtc = 0;
    {
        // The inner braces restore TZ before the second zone is set.
        ZoneScope zone("UTC0");
        inUtc = DateTime{Summer}.toBinary();
    }
    // POSIX offsets count westward, so -5 means five hours ahead of UTC.
    ZoneScope zone("<+05>-5");
    EXPECT_EQ(DateTime{Summer}.toBinary(), inUtc);
    EXPECT_EQ(DateTime::fromBinary(inUtc).ticks, Summer);
}

TEST(DateTime, StoredTextReadsBackAsTheSameMoment) {
    const DateTime now = DateTime::now();
    const std::string text = std::to_string(now.toBinary());
    ASSERT_EQ(text.front(), '-');
    const auto parsed = engine::parseInt64(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(DateTime::fromBinary(*parsed), now);
}

TEST(DateTime, ReadsUtcAndUnflaggedForms) {
    ZoneScope zone("<+03>-3");
    // Bit 62 alone marks UTC ticks, which the zone three hours ahead must not shift.
    const std::int64_t utcFlag = std::int64_t{1} << 62;
    EXPECT_EQ(DateTime::fromBinary(utcFlag | Summer).ticks, Summer);
    // Without a flag the ticks are a local wall-clock reading, 3 hours ahead of UTC.
    EXPECT_EQ(DateTime::fromBinary(Summer).ticks, Summer - 3 * Hour);
}

TEST(DateTime, OutOfRangeBinaryIsClamped) {
    // The low 62 bits hold the ticks modulo 2^62, so 2^62 - Hour stands for -Hour and is raised to
    // 0. An hour past the maximum is lowered to the maximum.
    const std::int64_t localFlag = static_cast<std::int64_t>(std::uint64_t{1} << 63);
    // An hour before year 1 in UTC wraps to the top of the tick range.
    const std::int64_t wrapped = localFlag | ((std::int64_t{1} << 62) - Hour);
    EXPECT_EQ(DateTime::fromBinary(wrapped).ticks, 0);
    EXPECT_EQ(DateTime::fromBinary(localFlag | (DateTime::MaxTicks + Hour)).ticks,
              DateTime::MaxTicks);
}

TEST(DateTime, LocalTicksFollowTheZoneAndItsSummerTime) {
    // One hour ahead, and two from the last Sunday of March to the last Sunday of October: noon
    // UTC reads 13:00 in January and 14:00 in July.
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTime{Winter}.localTicks(), Winter + 1 * Hour);
    EXPECT_EQ(DateTime{Summer}.localTicks(), Summer + 2 * Hour);
    for (std::int64_t ticks : {Winter, Summer}) {
        const DateTime moment{ticks};
        EXPECT_EQ(DateTime::fromLocalTicks(moment.localTicks()), moment);
    }
}

TEST(DateTime, WholeSecondsAreCutTowardZero) {
    const DateTime start{Summer};
    // One tick short of eleven seconds. Rounding down would turn the negative span into -11
    // instead of -10.
    const std::int64_t almostEleven = 10 * DateTime::TicksPerSecond + 9'999'999;
    EXPECT_EQ(DateTime{Summer + almostEleven}.wholeSecondsSince(start), 10);
    EXPECT_EQ(DateTime{Summer - almostEleven}.wholeSecondsSince(start), -10);
    // The result is the whole span, 86400 + 300 = 86700, not what is left after taking off the
    // day.
    const std::int64_t dayAndFiveMinutes = (86400 + 300) * DateTime::TicksPerSecond;
    EXPECT_EQ(DateTime{Summer + dayAndFiveMinutes}.wholeSecondsSince(start), 86700);
}

TEST(DateTime, NowIsTheSystemClock) {
    // The two clock readings bracket the call. Equality is allowed because all three usually fall
    // within the same second.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const DateTime now = DateTime::now();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t seconds = (now.ticks - DateTime::UnixEpochTicks) / DateTime::TicksPerSecond;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

} // namespace
