/*
 * Tells the engine's registry about the title and home scenes' behaviours, giving each type a text
 * name and listing the fields and methods that can be reached by name. Each add call opens one
 * type, and the calls chained to it belong to that type alone. That is why names such as "pages",
 * "currentPage" or "Pressed_NextPage" can appear under several types without meeting. No behaviour
 * is created here; the function only describes them.
 */
#include "game/screens/register_home.hpp"

#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/home_buttons.hpp"
#include "game/screens/home_screen.hpp"
#include "game/screens/level_pages.hpp"
#include "game/screens/level_replays.hpp"
#include "game/screens/levels_menu.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/screens/title_screen.hpp"
#include "game/screens/tutorial_manager.hpp"

namespace game {

// The compiler checks the member pointers but not the strings beside them, so a misspelt name
// still builds. Renaming a C++ member does not change its registered name, and anything that looks
// it up by text depends on the string staying as it is.
void registerHomeTypes(engine::Registry& r) {
    r.add<TitleScreen>("TitleScreen")
        .field("_loadScreen", &TitleScreen::_loadScreen)
        .field("tapText", &TitleScreen::tapText)
        .method("Pressed_TapToPlay", &TitleScreen::Pressed_TapToPlay);
    r.add<TitleFlyOver>("TitleFlyOver")
        .field("center", &TitleFlyOver::center)
        .field("radius", &TitleFlyOver::radius)
        .field("height", &TitleFlyOver::height)
        .field("degreesPerSecond", &TitleFlyOver::degreesPerSecond)
        .field("angle", &TitleFlyOver::angle);
    // selectedObj and selectedObj_Level are left out because Pressed_LevelButton fills them at run
    // time. A saved_Level set through the registry lasts only until start(), which overwrites it
    // with the stored "Level". _loadScreen has to carry a LoadingScreen: without one Go_Level
    // still stores the current level but returns before loading its scene.
    r.add<LevelsMenu>("LevelsMenu")
        .field("_loadScreen", &LevelsMenu::_loadScreen)
        .field("saved_Level", &LevelsMenu::saved_Level)
        .method("Pressed_LevelButton", &LevelsMenu::Pressed_LevelButton)
        .method("Go_Level", &LevelsMenu::Go_Level);
    // CenterButton, LeftButton, Spin and RateUs are registered again under TutorialManager. They
    // are separate members of two classes, so setting one type's reference leaves the other's
    // unset.
    r.add<HomeScreen>("HomeScreen")
        .field("CenterButton", &HomeScreen::CenterButton)
        .field("LeftButton", &HomeScreen::LeftButton)
        .field("Spin", &HomeScreen::Spin)
        .field("RateUs", &HomeScreen::RateUs)
        .field("wheelPlace", &HomeScreen::wheelPlace)
        .field("_loadScreen", &HomeScreen::_loadScreen)
        .method("HideHomeButtons", &HomeScreen::HideHomeButtons)
        .method("ShowHomeButtons", &HomeScreen::ShowHomeButtons)
        .method("Pressed_Store", &HomeScreen::Pressed_Store)
        .method("Pressed_Wheel", &HomeScreen::Pressed_Wheel);
    r.add<SceneButton>("SceneButton")
        .field("buildIndex", &SceneButton::buildIndex)
        .method("Pressed_Load", &SceneButton::Pressed_Load);
    r.add<LevelReplays>("LevelReplays")
        .field("pages", &LevelReplays::pages)
        .method("Pressed_BestReplay", &LevelReplays::Pressed_BestReplay);
    // ReplayControls::create builds the "replay_controls" template and looks for this type on its
    // root; when it is not found there, the root is removed and no replay starts. The two sprites
    // are the pictures refresh() swaps on replayPause: continueSprite while paused, pauseSprite
    // otherwise. The end mode is not registered, since create() sets it from its argument. Space
    // and Escape call the same two methods during a replay.
    r.add<ReplayControls>("ReplayControls")
        .field("replayProgress", &ReplayControls::replayProgress)
        .field("replayPause", &ReplayControls::replayPause)
        .field("replayExit", &ReplayControls::replayExit)
        .field("pauseSprite", &ReplayControls::pauseSprite)
        .field("continueSprite", &ReplayControls::continueSprite)
        .method("Pressed_ReplayPause", &ReplayControls::Pressed_ReplayPause)
        .method("Pressed_ReplayExit", &ReplayControls::Pressed_ReplayExit);
    // No method is listed because the work is done in start(), which reads the stored level again
    // and so replaces a registered saved_Level. With 5 stored, buttons "6" and up get their lock
    // shown.
    r.add<LevelButton>("LevelButton").field("saved_Level", &LevelButton::saved_Level);
    // LevelsMenu asks the shared LevelPages whether a swipe is under way and ignores the button
    // press if so, which ties these two types together although neither registers a reference to
    // the other.
    r.add<LevelPages>("LevelPages")
        .field("pages", &LevelPages::pages)
        .field("pageText", &LevelPages::pageText)
        .field("previousButton", &LevelPages::previousButton)
        .field("nextButton", &LevelPages::nextButton)
        .field("currentPage", &LevelPages::currentPage)
        .field("swipeDistance", &LevelPages::swipeDistance)
        .method("Pressed_NextPage", &LevelPages::Pressed_NextPage)
        .method("Pressed_PreviousPage", &LevelPages::Pressed_PreviousPage)
        .method("ShowPage", &LevelPages::ShowPage);
    r.add<TutorialManager>("TutorialManager")
        .field("currentPage_Image", &TutorialManager::currentPage_Image)
        .field("pages", &TutorialManager::pages)
        .field("captions", &TutorialManager::captions)
        .field("caption", &TutorialManager::caption)
        .field("currentPage", &TutorialManager::currentPage)
        .field("exitButton", &TutorialManager::exitButton)
        .field("TutorialUI_parent", &TutorialManager::TutorialUI_parent)
        .field("Graphic_Menu", &TutorialManager::Graphic_Menu)
        .field("CenterButton", &TutorialManager::CenterButton)
        .field("LeftButton", &TutorialManager::LeftButton)
        .field("Spin", &TutorialManager::Spin)
        .field("RateUs", &TutorialManager::RateUs)
        .method("Pressed_OpenTutorial", &TutorialManager::Pressed_OpenTutorial)
        .method("Pressed_NextPage", &TutorialManager::Pressed_NextPage)
        .method("Pressed_PreviousPage", &TutorialManager::Pressed_PreviousPage)
        .method("Pressed_ExitButton", &TutorialManager::Pressed_ExitButton)
        .method("CheckExit", &TutorialManager::CheckExit);
    // Several names differ only in their capitals: "sound_Button" is a field while "Sound_Button"
    // is a method. The music side is not a mirror of it, since its method is
    // "Music_Button_Pressed" beside the field "music_Button". Copy these strings exactly instead
    // of deriving one side from the other.
    r.add<UIButtons>("UIButtons")
        .field("SpinTime", &UIButtons::SpinTime)
        .field("hintPower", &UIButtons::hintPower)
        .field("timePower", &UIButtons::timePower)
        .field("coinText", &UIButtons::coinText)
        .field("DDash", &UIButtons::DDash)
        .field("DHealth", &UIButtons::DHealth)
        .field("Ghost", &UIButtons::Ghost)
        .field("Home_MusicButton", &UIButtons::Home_MusicButton)
        .field("Home_SoundButton", &UIButtons::Home_SoundButton)
        .field("music_Slider", &UIButtons::music_Slider)
        .field("sound_Slider", &UIButtons::sound_Slider)
        .field("music_Slider_Background", &UIButtons::music_Slider_Background)
        .field("music_Button", &UIButtons::music_Button)
        .field("sound_Slider_Background", &UIButtons::sound_Slider_Background)
        .field("sound_Button", &UIButtons::sound_Button)
        .method("Set_Powers_Text", &UIButtons::Set_Powers_Text)
        .method("HomeCheck_Music_Sound", &UIButtons::HomeCheck_Music_Sound)
        .method("Music_Button_Pressed", &UIButtons::Music_Button_Pressed)
        .method("Sound_Button", &UIButtons::Sound_Button)
        .method("Music_Slider_OnChange", &UIButtons::Music_Slider_OnChange)
        .method("Sound_Slider_OnChange", &UIButtons::Sound_Slider_OnChange)
        .method("Music_Set", &UIButtons::Music_Set)
        .method("Sound_Set", &UIButtons::Sound_Set)
        .method("Settings_Close", &UIButtons::Settings_Close)
        .method("Pressed_GetHintPower", &UIButtons::Pressed_GetHintPower)
        .method("Pressed_GetTimePower", &UIButtons::Pressed_GetTimePower)
        .method("Pressed_GetMoreSpin", &UIButtons::Pressed_GetMoreSpin)
        .method("Pressed_RateUs", &UIButtons::Pressed_RateUs);
    r.add<Settings>("Settings").field("first", &Settings::first).method("Set", &Settings::Set);
    // "_CurrentQuality" keeps its leading underscore and "market_quality" its lower case, because
    // each string repeats its member's spelling, as in the other entries.
    r.add<QualityManager>("QualityManager")
        .field("_CurrentQuality", &QualityManager::_CurrentQuality)
        .field("QualityText", &QualityManager::QualityText)
        .method("Pressed_Quality", &QualityManager::Pressed_Quality)
        .method("market_quality", &QualityManager::market_quality);
}

} // namespace game
