#pragma once
// Shows the current level of a level scene and holds the attempt's counters.

#include "engine/ref.hpp"
#include "engine/world.hpp"

#include <cstdint>

namespace game {

class GameManager : public engine::Behaviour {
public:
    static engine::Ref<GameManager> instance;

    std::int32_t current_Level = 0;
    // Taken in this attempt; set back to 0 at the end of every level fly-over.
    std::int32_t currentCoin = 0;
    std::int32_t currentHintPower = 0;
    std::int32_t currentTimePower = 0;

    void start() override;

    // Shows the level object of the stored "CurrentLevel", hides the other ones,
    // then selects it in the level registry.
    void Levels_Off();
};

} // namespace game
