#include "game/register.hpp"

#include "engine/engine_types.hpp"
#include "engine/registry.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/hint_numbers.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/level_time.hpp"

namespace game {

namespace {

void registerState(engine::Registry& r) {
    r.add<GameManager>("GameManager")
        .field("currentCoin", &GameManager::currentCoin)
        .field("currentHintPower", &GameManager::currentHintPower)
        .field("currentTimePower", &GameManager::currentTimePower);
    r.add<LevelTime>("LevelTime").field("_time", &LevelTime::_time);
}

void registerLevel(engine::Registry& r) {
    r.add<Objects>("Objects")
        .field("distanceFromRefPos", &Objects::distanceFromRefPos)
        .field("_animCurve", &Objects::_animCurve)
        .field("char_Cam", &Objects::char_Cam)
        .field("bird_Cam", &Objects::bird_Cam)
        .field("YOUWINMenu", &Objects::YOUWINMenu)
        .field("InGameCanvas", &Objects::InGameCanvas)
        .field("LoadingScreen", &Objects::LoadingScreen)
        .field("LoseMenu", &Objects::LoseMenu)
        .field("AreUSureMenu", &Objects::AreUSureMenu)
        .field("Joystick", &Objects::Joystick)
        .field("birdController", &Objects::birdController)
        .field("_character", &Objects::_character)
        .field("_bird", &Objects::_bird)
        .field("coinSoundsParent", &Objects::coinSoundsParent)
        .field("InGameSkillMenu", &Objects::InGameSkillMenu)
        .field("bigHealthBar", &Objects::bigHealthBar)
        .field("smallHealthBar", &Objects::smallHealthBar);
}

void registerPowerups(engine::Registry& r) {
    r.add<HintNumbers>("HintNumbers").field("hint_Numbers", &HintNumbers::hint_Numbers);
}

} // namespace

void registerTypes() {
    engine::registerEngineTypes();
    engine::Registry& r = engine::Registry::get();
    registerState(r);
    registerLevel(r);
    registerPowerups(r);
}

} // namespace game
