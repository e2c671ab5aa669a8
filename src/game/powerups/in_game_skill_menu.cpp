/*
 * Runs the skill shop: shows the stored coins, sells one skill charge per press and hands over to
 * the level on closing. The coin count lives in SecurePrefs, and UpdateCoin copies it to the label
 * on each activation and after a purchase attempt. Buy finds the skill by the name of the selected
 * button and takes the price from that skill's label. It then lets canBuy check and store the new
 * balance before it adds the charge.
 */
#include "game/powerups/in_game_skill_menu.hpp"

#include "engine/core/log.hpp"
#include "engine/core/text.hpp"
#include "engine/input/event_system.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/level_time.hpp"
#include "game/state/secure_prefs.hpp"

#include <string>

namespace game {

void InGameSkillMenu::onEnable() {
    UpdateCoin();
}

void InGameSkillMenu::UpdateCoin() {
    if (engine::Text* label = coinText.get()) {
        label->text = std::to_string(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault));
    }
}

// Takes the balance left after the purchase, not the price, and stores it on success, so a call is
// never a mere query. With 100 coins and a price of 30 it gets 70, stores it and returns true;
// with 20 coins it gets -10 and stores nothing. Exactly 0 is accepted.
bool InGameSkillMenu::canBuy(std::int32_t newCoin) {
    if (newCoin < 0) {
        return false;
    }
    SecurePrefs::SetInt(keys::Coin, newCoin);
    return true;
}

void InGameSkillMenu::Buy() {
    const std::int32_t coins = SecurePrefs::GetInt(keys::Coin, keys::CoinDefault);
    engine::GameObject* pressed = engine::ui::currentSelectedGameObject();
    const std::string name = pressed ? pressed->name() : std::string();

    // Stays null when no button is selected or its name is none of the three; then nothing is sold
    // and only the label is refreshed.
    const char* chargeKey = nullptr;
    std::int32_t chargeDefault = 0;
    engine::Text* priceLabel = nullptr;
    if (name == "Ghost") {
        chargeKey = keys::GhostPower;
        chargeDefault = keys::GhostPowerDefault;
        priceLabel = ghostPriceText.get();
    } else if (name == "DoubleDash") {
        chargeKey = keys::DoubleDashPower;
        chargeDefault = keys::DoubleDashPowerDefault;
        priceLabel = doubleDashPriceText.get();
    } else if (name == "Health") {
        chargeKey = keys::HealthDouble;
        chargeDefault = keys::HealthDoubleDefault;
        priceLabel = healthPriceText.get();
    }

    if (chargeKey) {
        const auto price = priceLabel ? engine::parseInt32(priceLabel->text) : std::nullopt;
        if (!price) {
            engine::log::info("skill shop: the price label of '" + name +
                              (priceLabel ? "' reads '" + priceLabel->text + "', not a whole number"
                                          : "' is not set"));
            return;
        }
        // The charge is added only once the coins are stored, so a refused purchase leaves both
        // values as they were.
        if (canBuy(coins - *price)) {
            SecurePrefs::SetInt(chargeKey, SecurePrefs::GetInt(chargeKey, chargeDefault) + 1);
        }
    }
    UpdateCoin();
}

void InGameSkillMenu::Pressed_GetCoin() {
    // Watched to the end: 10 stored coins and UpdateCoin on this shop.
    AdsManager::askRewarded("Coin +10", &gameObject());
}

void InGameSkillMenu::Close() {
    Objects* hub = Objects::instance.get();
    if (!hub) {
        return;
    }
    if (engine::GameObject* screen = hub->InGameCanvas.get()) {
        screen->setActive(true);
    }
    // The parent is switched off because this behaviour sits on a child of the shop's root.
    if (engine::GameObject* shop = gameObject().parent()) {
        shop->setActive(false);
    }
    // The countdown is looked up on the object that carries Objects. Its time is written after it
    // is enabled, and without a LevelTime it keeps the _Time it had.
    if (auto* countdown = hub->gameObject().getComponent<Timer>()) {
        countdown->setEnabled(true);
        engine::GameObject* level = hub->currentLevel.get();
        if (auto* length = level ? level->getComponent<LevelTime>() : nullptr) {
            countdown->_Time = length->_time;
        }
    }
}

} // namespace game
