#include "game/register.hpp"

#include "engine/engine_types.hpp"
#include "engine/registry.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/character/fixed_touch_field.hpp"
#include "game/character/joystick.hpp"
#include "game/character/press_button_ui.hpp"
#include "game/economy/market_camera.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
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

// The stick's scene fields, on the base and on its floating variant.
template <class T> void stickFields(engine::Registry::Builder<T>& b) {
    b.field("handleRange", static_cast<float T::*>(&Joystick::handleRange))
        .field("deadZone", static_cast<float T::*>(&Joystick::deadZone))
        .enumField("axisOptions", static_cast<AxisOptions T::*>(&Joystick::axisOptions),
                   {"Both", "Horizontal", "Vertical"})
        .field("snapX", static_cast<bool T::*>(&Joystick::snapX))
        .field("snapY", static_cast<bool T::*>(&Joystick::snapY))
        .field("background",
               static_cast<engine::Ref<engine::RectTransform> T::*>(&Joystick::background))
        .field("handle", static_cast<engine::Ref<engine::RectTransform> T::*>(&Joystick::handle));
}

void registerCharacter(engine::Registry& r) {
    r.add<CharState>("CharState")
        .field("Idle", &CharState::Idle)
        .field("Moving", &CharState::Moving)
        .field("MovementSpeed", &CharState::MovementSpeed)
        .field("ReceivingAnUpperCut", &CharState::ReceivingAnUpperCut);
    r.add<CharController>("CharController")
        .field("fastRunSpeed", &CharController::fastRunSpeed)
        .field("slowRunSpeed", &CharController::slowRunSpeed)
        .field("_mainCamera", &CharController::_mainCamera);
    auto stick = r.add<Joystick>("Joystick");
    stickFields(stick);
    auto floating = r.add<FloatingJoystick>("FloatingJoystick");
    stickFields(floating);
    floating.method("TouchUp", &FloatingJoystick::TouchUp);
    r.add<FixedTouchField>("FixedTouchField");
    r.add<CharAnimation>("CharAnimation")
        .method("SetTrigger", &CharAnimation::SetTrigger)
        .method("ResetTrigger", &CharAnimation::ResetTrigger)
        .method("SetAnim", &CharAnimation::SetAnim);
    r.add<PressButtonUI>("PressButtonUI")
        .field("Pressed_Obj", &PressButtonUI::Pressed_Obj)
        .field("Not_Pressed_Obj", &PressButtonUI::Not_Pressed_Obj);
}

void registerLevelReset(engine::Registry& r) {
    r.add<ResetAll>("ResetAll")
        .method("ResetLevel", &ResetAll::ResetLevel)
        .method("Joystick_Reset", &ResetAll::Joystick_Reset);
}

void registerSpawning(engine::Registry& r) {
    r.add<SpawnManager>("SpawnManager")
        .field("char_Meshes", &SpawnManager::char_Meshes)
        .field("char_Prefabs", &SpawnManager::char_Prefabs)
        .field("bird_Meshes", &SpawnManager::bird_Meshes)
        .field("bird_Prefabs", &SpawnManager::bird_Prefabs)
        .field("storeItem", &SpawnManager::storeItem)
        .field("storeCharacterSpawnPos", &SpawnManager::storeCharacterSpawnPos)
        .field("storeBirdSpawnPos", &SpawnManager::storeBirdSpawnPos)
        .field("skillImagesParent", &SpawnManager::skillImagesParent)
        .field("amount", &SpawnManager::amount)
        .field("SkillAmountText", &SpawnManager::SkillAmountText)
        .method("SkillActiveImage", &SpawnManager::SkillActiveImage);
    r.add<MarketCamera>("MarketCamera").field("_Target", &MarketCamera::_Target);
}

void registerAudio(engine::Registry& r) {
    r.add<Sound>("Sound")
        .field("name", &Sound::name)
        .field("clip", &Sound::clip)
        .field("volume", &Sound::volume)
        .field("pitch", &Sound::pitch)
        .field("loop", &Sound::loop)
        .field("playOnAwake", &Sound::playOnAwake);
    r.add<SoundManager>("SoundManager")
        .field("sounds", &SoundManager::sounds)
        .method("Play", &SoundManager::Play)
        .method("Stop", &SoundManager::Stop)
        .method("JustMute", &SoundManager::JustMute)
        .method("Unmute", &SoundManager::Unmute)
        .method("ToggleMute", &SoundManager::ToggleMute)
        .method("CheckSoundMute", &SoundManager::CheckSoundMute);
}

} // namespace

void registerTypes() {
    engine::registerEngineTypes();
    engine::Registry& r = engine::Registry::get();
    registerState(r);
    registerLevel(r);
    registerPowerups(r);
    registerCharacter(r);
    registerLevelReset(r);
    registerSpawning(r);
    registerAudio(r);
}

} // namespace game
