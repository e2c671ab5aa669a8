#include "game/state/game_manager.hpp"

#include "engine/text.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<GameManager> GameManager::instance;

void GameManager::start() {
    if (!instance) {
        instance = this;
    }
    Levels_Off();
    if (auto* countdown = gameObject().getComponent<Timer>()) {
        countdown->_do = true;
    }
    if (Objects* hub = Objects::instance.get()) {
        hub->Reset_Level();
    }
}

void GameManager::Levels_Off() {
    current_Level = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
    for (engine::GameObject* child : gameObject().children()) {
        // Level objects are named with their level number; a name that is not a
        // number matches no level and stays hidden.
        const auto n = engine::parseInt32(child->name());
        child->setActive(n && *n == current_Level);
    }
    if (Objects* hub = Objects::instance.get()) {
        hub->SetObject();
    }
}

} // namespace game
