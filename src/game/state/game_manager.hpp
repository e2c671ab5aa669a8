#pragma once
// Shows the current level of a level scene and holds the attempt's counters.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>

namespace game {

class GameManager : public engine::Behaviour {
public:
    static engine::Ref<GameManager> instance;

    std::int32_t current_Level = 0;
    // Taken in this attempt; set back to 0 at the end of every level fly-over.
    std::int32_t currentCoin = 0;
    std::int32_t currentHintPower = 0;
    std::int32_t currentTimePower = 0;

    // At creation the level objects other than the stored "CurrentLevel" are hidden
    // before they wake, so a level scene builds only the shown level's bodies and
    // drawings; the others wake when first shown.
    void awake() override;
    void start() override;

    // Shows the level object of the stored "CurrentLevel", hides the other ones,
    // then selects it in the level registry.
    void Levels_Off();

    // The continue bought by a rewarded advert after a loss: "Time" gives the
    // countdown 30 seconds; "Reborn" gives a new life (full health, the stick
    // released, the body back from the ragdoll, 1.5 s of passing through the walls).
    // Either way, and for any other text, play resumes: controls, camera follow and
    // countdown on, the lose menu hidden, the in-game screen shown.
    void WatchedAds_Continue(std::string state);
    // Ends the pass-through grace of a new life: walls solid, body look solid.
    void GhostReset();
};

} // namespace game
