#include "game/state/game_manager.hpp"

#include "engine/anim/animation.hpp"
#include "engine/core/text.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/skill_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<GameManager> GameManager::instance;

namespace {

// Shows the level object of `level` alone among the holder's children. Level objects
// are named with their level number; a name that is not a number matches no level
// and stays hidden.
void showOnly(engine::GameObject& holder, std::int32_t level) {
    for (engine::GameObject* child : holder.children()) {
        const auto n = engine::parseInt32(child->name());
        child->setActive(n && *n == level);
    }
}

} // namespace

void GameManager::awake() {
    // The holder's behaviours wake before its children: hidden now, the other levels'
    // colliders, drawings and behaviours are not made until a level is shown.
    showOnly(gameObject(), SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault));
}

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
    showOnly(gameObject(), current_Level);
    if (Objects* hub = Objects::instance.get()) {
        hub->SetObject();
    }
}

namespace {

// The continue's extra time, in seconds.
constexpr std::int32_t kContinueSeconds = 30;
// How long a new life passes through the walls.
constexpr double kRebornGraceSeconds = 1.5;

Timer* countdown() {
    if (Timer* t = Timer::instance.get()) {
        return t;
    }
    Objects* hub = Objects::instance.get();
    return hub ? hub->gameObject().getComponent<Timer>() : nullptr;
}

} // namespace

void GameManager::WatchedAds_Continue(std::string state) {
    Objects* hub = Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    if (state == "Time") {
        if (Timer* t = countdown()) {
            t->_Time = kContinueSeconds;
        }
    } else if (state == "Reborn") {
        CharHealth* health = CharHealth::instance.get();
        if (health) {
            health->Set_Health("TookHeal");
        }
        if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
            stick->TouchUp();
        }
        if (ResetAll* reset = ResetAll::instance.get()) {
            reset->Joystick_Reset(1);
        }
        if (health) {
            health->char_costumColorReset();
        }
        if (auto* ragdoll = character ? character->getComponent<CharRagdoll>() : nullptr) {
            ragdoll->RagdollDisabled();
        }
        setWallsPassable(true);
        setGhostLook(true);
        invoke([this] { GhostReset(); }, kRebornGraceSeconds);
    }
    if (character) {
        if (auto* animator = character->getComponent<engine::Animator>()) {
            animator->setEnabled(true);
        }
    }
    if (CameraController* follow = CameraController::instance.get()) {
        follow->setEnabled(true);
    }
    if (Timer* t = countdown()) {
        t->setEnabled(true);
    }
    if (character) {
        if (auto* controller = character->getComponent<CharController>()) {
            controller->setEnabled(true);
        }
    }
    if (hub) {
        if (engine::GameObject* lose = hub->LoseMenu.get()) {
            lose->setActive(false);
        }
        if (engine::GameObject* screen = hub->InGameCanvas.get()) {
            screen->setActive(true);
        }
    }
}

void GameManager::GhostReset() {
    setWallsPassable(false);
    setGhostLook(false);
}

} // namespace game
