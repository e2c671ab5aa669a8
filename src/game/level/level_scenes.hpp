#pragma once
// Which level scene holds a level.

#include <cstdint>
#include <optional>

namespace game {

// The build index of the level scene of `level`: 3 for levels 1-9, 4 for 10-18, 5
// for 19-27; nothing for any other number.
inline std::optional<int> levelSceneOf(std::int32_t level) {
    if (level < 1 || level > 27) {
        return std::nullopt;
    }
    return 3 + (level - 1) / 9;
}

} // namespace game
