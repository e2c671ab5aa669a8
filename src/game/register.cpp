/*
 * Fills the engine's type registry with the game's types: each add names a type, and the chained
 * field and method calls tie strings to member pointers. registerTypes is the way in; it registers
 * the engine's types, fetches the registry and passes that same reference to one function per
 * group. The groups defined here sit in an unnamed namespace, while the last calls lead to groups
 * defined elsewhere. GameManager and CanvasController are each added in two groups, so their
 * members have to be looked up in both. No scene object is created here.
 */
#include "game/register.hpp"

#include "engine/engine_types.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/registry.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/bird/register_bird.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_animation.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_dash.hpp"
#include "game/character/char_health.hpp"
#include "game/character/char_state.hpp"
#include "game/character/fixed_touch_field.hpp"
#include "game/character/joystick.hpp"
#include "game/character/keyboard_stick.hpp"
#include "game/character/press_button_ui.hpp"
#include "game/economy/market_camera.hpp"
#include "game/economy/register_economy.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/level/end_door.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/hint_numbers.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/powerups/skill_manager.hpp"
#include "game/scenehelpers/register_scenehelpers.hpp"
#include "game/screens/are_u_sure_menu.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/screens/loading_screen.hpp"
#include "game/screens/lose_menu.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/screens/register_home.hpp"
#include "game/screens/you_win_menu.hpp"
#include "game/services/register_services.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/level_time.hpp"

namespace game {

namespace {

// GameManager gets its three fields here, and registerSkills adds the type again with two methods.
// A change to its registered members has to look at both places.
void registerState(engine::Registry& r) {
    r.add<GameManager>("GameManager")
        .field("currentCoin", &GameManager::currentCoin)
        .field("currentHintPower", &GameManager::currentHintPower)
        .field("currentTimePower", &GameManager::currentTimePower);
    // The level's own length: InGameSkillMenu::Close copies it to Timer::_Time when the shop
    // closes. A level without this component leaves the timer's value alone.
    r.add<LevelTime>("LevelTime").field("_time", &LevelTime::_time);
}

// The links that other code reaches through Objects::instance. InGameSkillMenu::Close switches
// InGameCanvas on, and setGhostLook goes from _character to its child 0; both skip the step when
// the link is empty. currentLevel, which Close reads as well, is not in this list.
void registerLevel(engine::Registry& r) {
    // Some strings here name a field of Objects and, elsewhere in this file, a type: Joystick,
    // LoadingScreen, LoseMenu, AreUSureMenu and InGameSkillMenu. They are separate entries, so
    // renaming one leaves the other as it was. YOUWINMenu differs even in its capitals from the
    // type YouWinMenu.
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
        .field("smallHealthBar", &Objects::smallHealthBar)
        .field("_fadeController", &Objects::_fadeController);
}

// Holds HintNumbers alone. The skill shop is registered by registerAttempt and the skill flags by
// registerSkills, although their code sits in the same powerups folder.
void registerPowerups(engine::Registry& r) {
    r.add<HintNumbers>("HintNumbers").field("hint_Numbers", &HintNumbers::hint_Numbers);
}

// The stick's scene fields, on the base and on its floating variant.
template <class T> void stickFields(engine::Registry::Builder<T>& b) {
    // The type of &Joystick::handleRange is float Joystick::*, even when T is FloatingJoystick.
    // The cast turns it into float T::*, a conversion C++ allows from a base to a class derived
    // from it, so each pointer matches the builder's own type. T must therefore be Joystick or
    // derive from it, and a new stick field needs the same cast.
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

// Not every character type is here: CharCollision is in registerAttempt, CharHealth and
// CharRagdoll are in registerCamera, and CharDash is in registerSkills.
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
    // The builder is held in a named variable because stickFields takes it by non-const reference,
    // to which a temporary could not bind.
    auto stick = r.add<Joystick>("Joystick");
    stickFields(stick);
    // The floating stick gets the whole set of stick fields under its own type and then TouchUp on
    // top. A field added to stickFields reaches both sticks, while one added to a single builder
    // reaches only that type.
    auto floating = r.add<FloatingJoystick>("FloatingJoystick");
    stickFields(floating);
    floating.method("TouchUp", &FloatingJoystick::TouchUp);
    // Registered by name alone, with no field or method exposed, as KeyboardStick is further down.
    r.add<FixedTouchField>("FixedTouchField");
    r.add<CharAnimation>("CharAnimation")
        .method("SetTrigger", &CharAnimation::SetTrigger)
        .method("ResetTrigger", &CharAnimation::ResetTrigger)
        .method("SetAnim", &CharAnimation::SetAnim);
    r.add<PressButtonUI>("PressButtonUI")
        .field("Pressed_Obj", &PressButtonUI::Pressed_Obj)
        .field("Not_Pressed_Obj", &PressButtonUI::Not_Pressed_Obj);
}

// ResetAll exposes two methods and no fields, so this registration offers no values to set on it.
void registerLevelReset(engine::Registry& r) {
    r.add<ResetAll>("ResetAll")
        .method("ResetLevel", &ResetAll::ResetLevel)
        .method("Joystick_Reset", &ResetAll::Joystick_Reset);
}

// The two types here come from the economy folder, but they are registered in this file and not
// through registerEconomy.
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
    // Sound is a registered type of its own, with its own fields, next to the SoundManager whose
    // sounds field is registered below. Its "name" is an ordinary field and not the name the type
    // is registered under.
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

// One attempt from the fly-over to the open door: the fade, the in-game screen's
// counters, the skill shop, the countdown, the pickups and the end door.
void registerAttempt(engine::Registry& r) {
    // Objects and CanvasController each have a _fadeController field. The two are registered
    // separately, so setting one does not set the other.
    r.add<FadeController>("FadeController")
        .field("FadeIMG", &FadeController::FadeIMG)
        .field("alpha", &FadeController::alpha)
        .field("FadeState", &FadeController::FadeState)
        .field("Fade_From_To", &FadeController::Fade_From_To)
        .field("costume_R", &FadeController::costume_R)
        .field("count", &FadeController::count);
    // The first of two registrations of CanvasController: the counters, images and view switch.
    // _isOpen and the methods for the skills menu, skill buttons and dash button follow in
    // registerSkills. A new member belongs in one of the two lists.
    r.add<CanvasController>("CanvasController")
        .field("_fadeController", &CanvasController::_fadeController)
        .field("ghostCoolDown", &CanvasController::ghostCoolDown)
        .field("timeNo_Text", &CanvasController::timeNo_Text)
        .field("hintNo_Text", &CanvasController::hintNo_Text)
        .field("hint_CountIMG", &CanvasController::hint_CountIMG)
        .field("time_CountIMG", &CanvasController::time_CountIMG)
        .field("Orange", &CanvasController::Orange)
        .field("More", &CanvasController::More)
        .field("_coinText", &CanvasController::_coinText)
        .field("SkillsParent", &CanvasController::SkillsParent)
        .field("PauseMenu", &CanvasController::PauseMenu)
        .field("FindKeyIMG", &CanvasController::FindKeyIMG)
        .field("ReturnToGameAreaIMG", &CanvasController::ReturnToGameAreaIMG)
        .method("SwitchCam", &CanvasController::SwitchCam)
        .method("CheckRights", &CanvasController::CheckRights)
        .method("SetTimeNoText", &CanvasController::SetTimeNoText)
        .method("SetHintNoText", &CanvasController::SetHintNoText)
        .method("WriteInLevelCoin", &CanvasController::WriteInLevelCoin);
    // Buy reads its prices from the three price labels, so a label that is not set makes it log a
    // message and stop before any coins change. canBuy is left out of the list; it stores the
    // balance it is given, so exposing it by name would let a caller set the coins directly.
    r.add<InGameSkillMenu>("InGameSkillMenu")
        .field("ghostPriceText", &InGameSkillMenu::ghostPriceText)
        .field("healthPriceText", &InGameSkillMenu::healthPriceText)
        .field("doubleDashPriceText", &InGameSkillMenu::doubleDashPriceText)
        .field("coinText", &InGameSkillMenu::coinText)
        .method("UpdateCoin", &InGameSkillMenu::UpdateCoin)
        .method("Buy", &InGameSkillMenu::Buy)
        .method("Pressed_GetCoin", &InGameSkillMenu::Pressed_GetCoin)
        .method("Close", &InGameSkillMenu::Close);
    // A _Time set in a scene holds only until the shop closes, when Close replaces it with the
    // level's LevelTime value if there is one. Close looks for the Timer on the object that
    // carries Objects, so the two have to share it.
    r.add<Timer>("Timer")
        .field("_Time", &Timer::_Time)
        .field("_do", &Timer::_do)
        .field("timer_Text", &Timer::timer_Text)
        .method("SetText", &Timer::SetText)
        .method("LoseMenuOn", &Timer::LoseMenuOn)
        .method("AddTime", &Timer::AddTime);
    // "keys" is a member of CharCollision here. It has nothing to do with the game::keys names
    // under which the shop reads and stores coins and charges.
    r.add<CharCollision>("CharCollision")
        .field("keys", &CharCollision::keys)
        .field("currentLevelKeys", &CharCollision::currentLevelKeys)
        .method("CheckKeys", &CharCollision::CheckKeys)
        .method("Skey_text", &CharCollision::Skey_text)
        .method("Keys_Stuff", &CharCollision::Keys_Stuff)
        .method("CoinSoundReset", &CharCollision::CoinSoundReset);
    // DoorLight_Range and range are fields, while Light_Range is a method; the names are close
    // enough to mix up.
    r.add<EndDoor>("EndDoor")
        .field("cam_Speed", &EndDoor::cam_Speed)
        .field("DoorLight_Range", &EndDoor::DoorLight_Range)
        .field("range", &EndDoor::range)
        .method("_Trigger", &EndDoor::_Trigger)
        .method("Shapes", &EndDoor::Shapes)
        .method("Light_Range", &EndDoor::Light_Range);
}

} // namespace

namespace {
// The unnamed namespace is opened again here. All its blocks in this file are one namespace, so
// registerTypes can call the functions of each, and none is visible to other source files. Besides
// the two camera types, this group holds CharHealth, CharRagdoll and KeyboardStick.
void registerCamera(engine::Registry& r) {
    // The field string "r" and &CameraController::r refer to a class member, not to the registry
    // parameter r of this function.
    r.add<CameraController>("CameraController")
        .field("distance", &CameraController::distance)
        .field("r", &CameraController::r)
        .field("birdCam", &CameraController::birdCam)
        .field("camJoy", &CameraController::camJoy)
        .field("followTurnRate", &CameraController::followTurnRate)
        .field("maxLiftPitch", &CameraController::maxLiftPitch);
    // smallBar and bigBar belong to CharHealth. Objects registers smallHealthBar and bigHealthBar
    // as separate fields, so both pairs need setting.
    r.add<CharHealth>("CharHealth")
        .field("smallBar", &CharHealth::smallBar)
        .field("bigBar", &CharHealth::bigBar)
        .method("Set_Health", &CharHealth::Set_Health)
        .method("GetImages", &CharHealth::GetImages)
        .method("Reset_Health", &CharHealth::Reset_Health)
        .method("char_costumColorReset", &CharHealth::char_costumColorReset);
    r.add<CharRagdoll>("CharRagdoll")
        .field("_capsuleColliders", &CharRagdoll::_capsuleColliders)
        .field("_sphereColliders", &CharRagdoll::_sphereColliders)
        .field("_boxColliders", &CharRagdoll::_boxColliders)
        .method("RagdollActived", &CharRagdoll::RagdollActived)
        .method("RagdollDisabled", &CharRagdoll::RagdollDisabled);
    r.add<KeyboardStick>("KeyboardStick");
    r.add<CameraShake>("CameraShake")
        .field("_shake_time", &CameraShake::_shake_time)
        .field("_shake_power", &CameraShake::_shake_power);
}

} // namespace

namespace {
// The pause, win, lose and confirm menus and the loading screen.
void registerMenus(engine::Registry& r) {
    // The six pressed_ flags pair each of the pause, lose and win menus with Restart and Menu. A
    // name such as canPuase is spelled alike in the string and in the member; correcting the
    // member alone would leave the registered name as it is.
    r.add<PauseMenu>("PauseMenu")
        .field("pressed_PauseMenu_To_Restart", &PauseMenu::pressed_PauseMenu_To_Restart)
        .field("pressed_PauseMenu_To_Menu", &PauseMenu::pressed_PauseMenu_To_Menu)
        .field("pressed_LoseMenu_To_Restart", &PauseMenu::pressed_LoseMenu_To_Restart)
        .field("pressed_LoseMenu_To_Menu", &PauseMenu::pressed_LoseMenu_To_Menu)
        .field("pressed_WinMenu_To_Restart", &PauseMenu::pressed_WinMenu_To_Restart)
        .field("pressed_WinMenu_To_Menu", &PauseMenu::pressed_WinMenu_To_Menu)
        .field("canPuase", &PauseMenu::canPuase)
        .field("_camController", &PauseMenu::_camController)
        .field("_timeR", &PauseMenu::_timeR)
        .method("Pressed_PauseButton", &PauseMenu::Pressed_PauseButton)
        .method("Pressed_PauseMenuExit", &PauseMenu::Pressed_PauseMenuExit)
        .method("PauseMenu_Exit", &PauseMenu::PauseMenu_Exit)
        .method("Press_MainMenuButton", &PauseMenu::Press_MainMenuButton)
        .method("Press_Restartbutton", &PauseMenu::Press_Restartbutton)
        .method("Off_All_PressButton", &PauseMenu::Off_All_PressButton);
    r.add<PauseShortcut>("PauseShortcut")
        .field("pauseButton", &PauseShortcut::pauseButton)
        .field("continueButton", &PauseShortcut::continueButton);
    // Pressed_RestartButton, Pressed_MenuButton and Pressed_ReplayButton are registered for this
    // type and for LoseMenu, each bound to its own class. Such a name says which method is meant
    // only together with the type. The same goes for coinText, which InGameSkillMenu has too.
    r.add<YouWinMenu>("YouWinMenu")
        .field("timeText", &YouWinMenu::timeText)
        .field("hintText", &YouWinMenu::hintText)
        .field("timePowerText", &YouWinMenu::timePowerText)
        .field("coinText", &YouWinMenu::coinText)
        .method("Press_NextLevelButton", &YouWinMenu::Press_NextLevelButton)
        .method("WinMenuExit", &YouWinMenu::WinMenuExit)
        .method("Pressed_RestartButton", &YouWinMenu::Pressed_RestartButton)
        .method("Pressed_MenuButton", &YouWinMenu::Pressed_MenuButton)
        .method("Pressed_ReplayButton", &YouWinMenu::Pressed_ReplayButton);
    r.add<LoseMenu>("LoseMenu")
        .method("Pressed_WatchAds", &LoseMenu::Pressed_WatchAds)
        .method("LoseMenuExit", &LoseMenu::LoseMenuExit)
        .method("Pressed_RestartButton", &LoseMenu::Pressed_RestartButton)
        .method("Pressed_MenuButton", &LoseMenu::Pressed_MenuButton)
        .method("Pressed_ReplayButton", &LoseMenu::Pressed_ReplayButton);
    r.add<AreUSureMenu>("AreUSureMenu")
        .method("AreUSure_YesButton", &AreUSureMenu::AreUSure_YesButton)
        .method("AreUSure_NoButton", &AreUSureMenu::AreUSure_NoButton);
    // background and backgrounds are two different fields, one letter apart. startFake and fakeI
    // are registered like the rest, so they can be given a value from outside the class.
    r.add<LoadingScreen>("LoadingScreen")
        .field("_loadingSlider", &LoadingScreen::_loadingSlider)
        .field("txt", &LoadingScreen::txt)
        .field("background", &LoadingScreen::background)
        .field("backgrounds", &LoadingScreen::backgrounds)
        .field("startFake", &LoadingScreen::startFake)
        .field("fakeI", &LoadingScreen::fakeI)
        .method("CheckLevel", &LoadingScreen::CheckLevel)
        .method("FakeLoadingScreen", &LoadingScreen::FakeLoadingScreen)
        .method("_Slide", &LoadingScreen::_Slide);
}
} // namespace

namespace {
// The dash and the in-level skills: the skill flags, the dash on the character, and
// the in-game screen's skills menu, skill buttons and dash button (its counters and
// view switch are registered with the attempt). The continue after a rewarded
// advert joins the game manager.
void registerSkills(engine::Registry& r) {
    // These four fields are exactly the flags that ResetSkills clears, so a value set in a scene
    // lasts only until the first reset. The static instance is not listed, because awake fills it.
    // A new per-attempt flag needs a line here and another in ResetSkills.
    r.add<SkillManager>("SkillManager")
        .field("Ghost", &SkillManager::Ghost)
        .field("doubleDash", &SkillManager::doubleDash)
        .field("countDoubleDash", &SkillManager::countDoubleDash)
        .field("healthBarBig", &SkillManager::healthBarBig)
        .method("ResetSkills", &SkillManager::ResetSkills);
    // The capitals differ between neighbouring names: CoolDown and dash_CoolDown_Image, but
    // Cooldown_Amount.
    r.add<CharDash>("CharDash")
        .field("dash_Speed", &CharDash::dash_Speed)
        .field("dash_CoolDown_Image", &CharDash::dash_CoolDown_Image)
        .method("Started_Dash", &CharDash::Started_Dash)
        .method("OpenController", &CharDash::OpenController)
        .method("CoolDown", &CharDash::CoolDown)
        .method("Cooldown_Amount", &CharDash::Cooldown_Amount);
    // The second add of this type, under the same name and class as in registerAttempt. The two
    // lists share no member.
    r.add<CanvasController>("CanvasController")
        .field("_isOpen", &CanvasController::_isOpen)
        .method("Pressed_SkillsMenu", &CanvasController::Pressed_SkillsMenu)
        .method("CheckSkill", &CanvasController::CheckSkill)
        .method("Pressed_GhostSkill", &CanvasController::Pressed_GhostSkill)
        .method("Pressed_DoubleDash", &CanvasController::Pressed_DoubleDash)
        .method("Pressed_HealthBarBig", &CanvasController::Pressed_HealthBarBig)
        .method("GhostTime", &CanvasController::GhostTime)
        .method("Pressed_DashButton", &CanvasController::Pressed_DashButton);
    // The second add of GameManager: registerState gave it fields, and this one gives it methods
    // only.
    r.add<GameManager>("GameManager")
        .method("WatchedAds_Continue", &GameManager::WatchedAds_Continue)
        .method("GhostReset", &GameManager::GhostReset);
}
} // namespace

void registerTypes() {
    // Engine types go in ahead of the game's, whose fields refer to some of them; the stick's
    // background and handle, for example, are references to a RectTransform.
    engine::registerEngineTypes();
    // Held by reference, so all the groups below write to the one registry and not to copies of
    // it.
    engine::Registry& r = engine::Registry::get();
    registerState(r);
    registerLevel(r);
    registerPowerups(r);
    registerCharacter(r);
    registerLevelReset(r);
    registerSpawning(r);
    registerAudio(r);
    registerAttempt(r);
    registerCamera(r);
    registerMenus(r);
    // Runs after registerState and registerAttempt, so for GameManager and CanvasController the
    // adds in this group are the later ones.
    registerSkills(r);
    // From here on the groups are defined outside this file; a type not listed above may be
    // registered by one of them.
    registerSceneHelpers(r);
    registerHomeTypes(r);
    registerBird(r);
    registerHints(r);
    registerServices(r);
    registerEconomy(r);
}

} // namespace game
