#pragma once
// Dates and times as the game stores them: a moment counted in 100-nanosecond
// ticks from 0001-01-01 00:00 UTC, shown in and serialized as local time.

#include <compare>
#include <cstdint>

namespace engine {

struct DateTime {
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
    // 1970-01-01 00:00 UTC.
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;
    // 9999-12-31 23:59:59.9999999, the last representable moment.
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;

    // The moment, in ticks since 0001-01-01 00:00 UTC.
    std::int64_t ticks = 0;

    static DateTime now();

    // The 64-bit serialized form: the UTC ticks with the top bit set, which marks a
    // local time, so the number is always negative.
    std::int64_t toBinary() const;
    // Reads the serialized form back. Values flagged as local or UTC carry UTC ticks;
    // unflagged values are taken as local wall-clock ticks. Results outside
    // 0..MaxTicks are clamped into it.
    static DateTime fromBinary(std::int64_t binary);

    // The wall-clock ticks of this moment in the device's time zone.
    std::int64_t localTicks() const;
    // The moment whose local wall-clock reading is the given ticks.
    static DateTime fromLocalTicks(std::int64_t localTicks);

    // Whole seconds from earlier to this moment, cut toward zero (negative when
    // earlier is later).
    std::int64_t wholeSecondsSince(const DateTime& earlier) const;

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

} // namespace engine
