#pragma once
// The small shop that follows every level fly-over: charges of the three skills for
// stored coins, or ten coins for a rewarded advert. Closing it starts the level.
//
// It sits on a child of the shop's root. The prices exist only as the texts of the
// three price labels; the buy buttons are named after the skill they sell
// ("Ghost", "DoubleDash", "Health").

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace engine {
class Text;
}

namespace game {

class InGameSkillMenu : public engine::Behaviour {
public:
    engine::Ref<engine::Text> ghostPriceText;
    engine::Ref<engine::Text> healthPriceText;
    engine::Ref<engine::Text> doubleDashPriceText;
    // The player's stored coins.
    engine::Ref<engine::Text> coinText;

    void onEnable() override;

    // The coin label from stored "Coin".
    void UpdateCoin();
    // Buys one charge of the pressed button's skill.
    void Buy();
    // Accepts the purchase and stores the new coin count, or refuses it (below 0).
    bool canBuy(std::int32_t newCoin);
    // Ten coins for a rewarded advert.
    void Pressed_GetCoin();
    // Leaves the shop and starts the countdown from the level's own length.
    void Close();
};

} // namespace game
