#include "engine/core/datetime.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace engine {
namespace {

constexpr std::uint64_t LocalFlag = std::uint64_t{1} << 63;
constexpr std::uint64_t UtcFlag = std::uint64_t{1} << 62;
constexpr std::uint64_t TicksMask = UtcFlag - 1;
// Serialized local times keep UTC ticks; a moment just after year 1 began locally but
// before it began in UTC wraps to the top of the tick range.
constexpr std::int64_t TicksCeiling = std::int64_t{1} << 62;

// Floor division for the negative side of the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// The zone's offset from UTC, in seconds, at the given UTC moment.
std::int64_t utcOffsetSecondsAt(std::int64_t utcTicks) {
    const std::time_t t = static_cast<std::time_t>(
        floorDiv(utcTicks - DateTime::UnixEpochTicks, DateTime::TicksPerSecond));
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

std::int64_t clampTicks(std::int64_t ticks) {
    return std::clamp<std::int64_t>(ticks, 0, DateTime::MaxTicks);
}

} // namespace

DateTime DateTime::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto hundredNs =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            sinceEpoch);
    return DateTime{UnixEpochTicks + hundredNs.count()};
}

std::int64_t DateTime::toBinary() const {
    std::int64_t stored = ticks;
    if (stored < 0) {
        stored += TicksCeiling;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(stored) & TicksMask) | LocalFlag);
}

DateTime DateTime::fromBinary(std::int64_t binary) {
    const auto bits = static_cast<std::uint64_t>(binary);
    auto stored = static_cast<std::int64_t>(bits & TicksMask);
    if ((bits & LocalFlag) != 0) {
        if (stored > TicksCeiling - TicksPerDay) {
            stored -= TicksCeiling;
        }
        return DateTime{clampTicks(stored)};
    }
    if ((bits & UtcFlag) != 0) {
        return DateTime{clampTicks(stored)};
    }
    return fromLocalTicks(clampTicks(stored));
}

std::int64_t DateTime::localTicks() const {
    return ticks + utcOffsetSecondsAt(ticks) * TicksPerSecond;
}

DateTime DateTime::fromLocalTicks(std::int64_t localTicks) {
    // The offset depends on the moment we are looking for; the offset at the wall
    // clock read as UTC is the right one except within a day of a change, where a
    // second look settles it.
    const std::int64_t first = localTicks - utcOffsetSecondsAt(localTicks) * TicksPerSecond;
    const std::int64_t second = localTicks - utcOffsetSecondsAt(first) * TicksPerSecond;
    return DateTime{clampTicks(second)};
}

std::int64_t DateTime::wholeSecondsSince(const DateTime& earlier) const {
    return (ticks - earlier.ticks) / TicksPerSecond;
}

} // namespace engine
