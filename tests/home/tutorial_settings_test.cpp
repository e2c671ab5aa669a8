// The first run's tutorial and settings, the home buttons and switches, the quality
// button and the rating button, played through taps on the real home scene.

#include "home_harness.hpp"

#include "engine/platform/url_opener.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/home_buttons.hpp"
#include "game/screens/tutorial_manager.hpp"

#include <string>

namespace {

using hometest::HomeTest;
namespace keys = game::keys;

// A null object or one without a Toggle fails the test here and then reads as off. Such a mistake
// therefore can't slip through an EXPECT_FALSE(toggleOn(...)), which on its own would be satisfied
// by the false returned.
bool toggleOn(engine::GameObject* o) {
    const engine::Toggle* t = o ? o->getComponent<engine::Toggle>() : nullptr;
    EXPECT_NE(t, nullptr) << (o ? o->name() : std::string("no object"));
    return t && t->isOn;
}

// A missing object gives "(none)", so the comparison fails with a readable value. An object that
// is found must carry an engine::Text, since the component is used unchecked.
std::string text(engine::GameObject* o) {
    return o ? o->getComponent<engine::Text>()->text : std::string("(none)");
}

// Nothing is stored before the load, which is what makes this a first run; the other home scene
// tests store FirstTutorial first to get past it.
TEST_F(HomeTest, FirstRunWritesTheDefaultsOnceAndTheMusicWaitsForTheSettingsToClose) {
    load(1);
    // Before any page is turned.
    EXPECT_EQ(game::SecurePrefs::GetString(game::SecurePrefs::ItemsKey(0), ""), "Default");
    // The fallbacks in these checks differ from the expected values, so a key that was never
    // written fails.
    EXPECT_EQ(stored(keys::ItemsCount, 0), 1);
    EXPECT_EQ(game::SecurePrefs::GetString(keys::StoreCharacter, ""), "Default");
    EXPECT_EQ(game::SecurePrefs::GetString(keys::StoreBird, ""), "Default");
    for (const char* k : {keys::CurrentBirdPrefab, keys::CurrentBirdMesh,
                          keys::CurrentCharacterPrefab, keys::CurrentCharacterMesh}) {
        // Zero is the expected default, so the fallback is -1: a written 0 and a missing key stay
        // distinct.
        EXPECT_EQ(stored(k, -1), 0) << k;
    }
    // Here the fallback is itself the expected value, which shows that the key is still absent.
    EXPECT_EQ(stored(keys::FirstTutorial, -1), -1) << "not written until the settings close";
    EXPECT_TRUE(shown("Tutorial/NextButton"));
    EXPECT_FALSE(shown("SettingsButton")) << "the home buttons wait behind the tutorial";
    // Chosen in the store meanwhile: leafing and leaving writes nothing over it.
    game::SecurePrefs::SetString(keys::StoreCharacter, "Knight");
    // Pages count from 0, so seven presses lead from page 0 to page 7. The exit button is checked
    // before each press and must stay hidden on pages 0 to 6.
    for (int page = 0; page < 7; ++page) {
        EXPECT_FALSE(shown("Tutorial/ExitButton")) << page;
        tap("Tutorial/NextButton");
    }
    EXPECT_TRUE(shown("Tutorial/ExitButton"));
    tap("Tutorial/ExitButton");
    EXPECT_TRUE(shown("Settings/Panel/CloseButton")) << "the first run goes on into the settings";
    // musicPlaying() is also false when there is no sound manager or no "Music" entry. The true
    // result after the settings close is what shows that the music exists and was only waiting.
    EXPECT_FALSE(musicPlaying());
    EXPECT_EQ(stored(keys::FirstTutorial, -1), -1) << "not written until the settings close";
    tap("Settings/Panel/CloseButton");
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(stored(keys::FirstTutorial, -1), 1);
    EXPECT_TRUE(shown("SettingsButton"));
    EXPECT_TRUE(shown("Page 1/1"));
    EXPECT_EQ(game::SecurePrefs::GetString(keys::StoreCharacter, ""), "Knight");
}

TEST_F(HomeTest, LaterRunsPlayTheMusicAtOnceAndTheTutorialOpensOnRequestAtItsFirstPage) {
    // Stored before the load because the scene decides at its start whether to open the tutorial.
    store(keys::FirstTutorial, 1);
    game::SecurePrefs::SetString(keys::StoreBird, "Parrot");
    load(1);
    EXPECT_TRUE(musicPlaying());
    EXPECT_FALSE(shown("Tutorial/NextButton"));
    EXPECT_EQ(game::SecurePrefs::GetString(keys::StoreBird, ""), "Parrot");
    tap("TutorialButton");
    // The tutorial's component sits on a scene root, so it is reached through root() rather than
    // by an interface lookup.
    ASSERT_NE(root("Home"), nullptr);
    game::TutorialManager* tutorial = root("Home")->getComponent<game::TutorialManager>();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->currentPage, 0);
    tap("Tutorial/PreviousButton"); // at the first page: nothing
    EXPECT_EQ(tutorial->currentPage, 0);
    // Compared with the component's own list, so rewording a caption does not break the test.
    EXPECT_EQ(text(find("Tutorial/Caption")), tutorial->captions.at(0));
    tap("Tutorial/NextButton");
    tap("Tutorial/NextButton");
    EXPECT_EQ(tutorial->currentPage, 2);
    EXPECT_EQ(find("Tutorial/Page")->getComponent<engine::Image>()->sprite, "tutorial-keys");
    // From page 2, five presses reach page 7 and the remaining three must leave it there.
    for (int i = 0; i < 8; ++i) {
        tap("Tutorial/NextButton"); // past the last page: it stays there
    }
    EXPECT_EQ(tutorial->currentPage, 7);
    tap("Tutorial/ExitButton");
    EXPECT_FALSE(shown("Tutorial/NextButton"));
    EXPECT_TRUE(shown("SettingsButton")) << "a later tutorial goes straight back home";
    EXPECT_FALSE(shown("Settings/Panel/CloseButton"));
    tap("TutorialButton");
    EXPECT_EQ(tutorial->currentPage, 0) << "reopened at its first page";
    EXPECT_FALSE(shown("Tutorial/ExitButton"));
}

// The level is an index: 0 VERY LOW, 1 LOW, 2 MEDIUM, 3 HIGH. Each press adds one and 3 wraps to
// 0, so starting at 2 the presses give 3, 0, 1, 2. Label, engine and store are compared after each
// press because all three have to move together.
TEST_F(HomeTest, FourQualityPressesFromMediumGoRoundTheFourLevels) {
    store(keys::FirstTutorial, 1);
    load(1);
    // The level is read and set through free functions, not through the fixture's engine. Tests
    // that call setQuality() end by putting back 2, the level expected here.
    EXPECT_EQ(engine::quality(), 2);
    tap("SettingsButton");
    EXPECT_EQ(text(find("QualityText")), "MEDIUM");
    const char* names[] = {"HIGH", "VERY LOW", "LOW", "MEDIUM"};
    const int levels[] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        tap("QualityButton");
        EXPECT_EQ(text(find("QualityText")), names[i]);
        EXPECT_EQ(engine::quality(), levels[i]);
        EXPECT_EQ(stored(keys::Quality, -1), levels[i]);
    }
}

TEST_F(HomeTest, AStoredQualityOutsideTheTableLeavesLabelAndEngineAndTheNextPressStoresVeryLow) {
    store(keys::FirstTutorial, 1);
    store(keys::Quality, 7);
    // Level 1 matches neither the scene's MEDIUM label (2) nor the result of the next press (0),
    // so a load that touched the engine's level would show.
    engine::setQuality(1);
    load(1);
    tap("SettingsButton");
    EXPECT_EQ(text(find("QualityText")), "MEDIUM") << "as the scene has it";
    EXPECT_EQ(engine::quality(), 1);
    tap("QualityButton");
    // The press does not count on from the stored 7 to 8; it starts again at index 0.
    EXPECT_EQ(stored(keys::Quality, -1), 0);
    EXPECT_EQ(text(find("QualityText")), "VERY LOW");
    EXPECT_EQ(engine::quality(), 0);
    engine::setQuality(2);
}

TEST_F(HomeTest, TheStoredQualityAppliesAsEverySceneStarts) {
    store(keys::FirstTutorial, 1);
    store(keys::Quality, 1);
    // Set to something other than the stored 1, so the check passes only if loading the title
    // applies the stored level. The level scene is then tried with 0 for the same reason.
    engine::setQuality(3);
    load(0);
    EXPECT_EQ(engine::quality(), 1);
    store(keys::Quality, 0);
    load(3);
    EXPECT_EQ(engine::quality(), 0);
    engine::setQuality(2);
}

TEST_F(HomeTest, MusicOffInTheSettingsTurnsTheHomeButtonOffAndTheSwitchFollowsTheHomeButton) {
    store(keys::FirstTutorial, 1);
    load(1);
    // Hidden behind the open panel, but there.
    engine::GameObject* musicButton = root("HomeCanvas")->find("HomeMenu/BottomBar/MusicButton");
    // Both buttons are looked up by full path from the canvas root and kept, as the test loads no
    // other scene. The short name "MusicButton" serves for taps while the panel is closed.
    engine::GameObject* soundButton = root("HomeCanvas")->find("HomeMenu/BottomBar/SoundButton");
    EXPECT_TRUE(toggleOn(find("MusicButton")));
    tap("SettingsButton");
    tap("Settings/Panel/MusicSwitch");
    EXPECT_EQ(stored(keys::MusicState, -1), 0);
    // The switch is drawn with two toggles, background and knob, and both have to follow the
    // stored state.
    EXPECT_FALSE(toggleOn(find("MusicSwitch/Background")));
    EXPECT_FALSE(toggleOn(find("MusicSwitch/Slider/Handle Area/Knob")));
    EXPECT_FALSE(toggleOn(musicButton)) << "the home button matches the switch";
    EXPECT_EQ(musicButton->getComponent<engine::Image>()->sprite, "music-off");
    tap("Settings/Panel/CloseButton");
    // On again by the home button; the reopened panel's switch follows.
    tap("MusicButton");
    EXPECT_EQ(stored(keys::MusicState, -1), 1);
    tap("SettingsButton");
    EXPECT_TRUE(toggleOn(find("MusicSwitch/Background")));
    EXPECT_EQ(find("Settings/Panel/MusicSwitch/Slider")->getComponent<engine::Slider>()->value,
              1.0f);
    // The sound switch does the same for the effects.
    tap("Settings/Panel/SoundSwitch");
    EXPECT_EQ(stored(keys::SoundState, -1), 0);
    EXPECT_FALSE(toggleOn(soundButton));
}

TEST_F(HomeTest, AStoredMusicOffShowsTheHomeButtonOffAtTheStart) {
    store(keys::FirstTutorial, 1);
    store(keys::MusicState, 0);
    load(1);
    EXPECT_FALSE(toggleOn(find("MusicButton")));
    // Only the music was stored as off; the sound has its own key and stays on.
    EXPECT_TRUE(toggleOn(find("SoundButton")));
    tap("SettingsButton");
    EXPECT_FALSE(toggleOn(find("MusicSwitch/Background"))) << "the panel opens in line";
}

TEST_F(HomeTest, TheRatingButtonOpensTheConfiguredAddress) {
    store(keys::FirstTutorial, 1);
    load(1);
    tap("RateButton");
    // Reads back the last address given to the opener, so no browser has to be observed.
    EXPECT_EQ(engine::lastOpenedUrl(),
              "https://play.google.com/store/apps/details?id=com.mazewing.game");
}

// Needs no engine or scene. The scheme is matched without regard to case, something must follow
// "://", and a space rules the address out. openUrl() returns false for a refused address.
TEST(WebAddresses, OnlyHttpAndHttpsAddressesAreOpened) {
    EXPECT_TRUE(engine::isWebAddress("https://example.org/app"));
    EXPECT_TRUE(engine::isWebAddress("HTTP://example.org"));
    EXPECT_FALSE(engine::isWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(engine::isWebAddress("xdg-open; rm -rf ~"));
    EXPECT_FALSE(engine::isWebAddress("https://"));
    EXPECT_FALSE(engine::isWebAddress("https://example.org/a b"));
    EXPECT_FALSE(engine::openUrl("javascript:alert(1)"));
}

} // namespace

namespace {

TEST_F(HomeTest, TheWheelButtonOpensThePrizeWheelOverTheHomeScreen) {
    store(keys::FirstTutorial, 1);
    load(1);
    // Also true if the element can't be found at all, so the checks after the tap are the ones
    // that prove the wheel is there.
    EXPECT_FALSE(shown("SpinWheel"));
    tap("WheelButton");
    EXPECT_TRUE(shown("SpinWheel"));
    EXPECT_TRUE(shown("SpinWheel/Panel")) << "the wheel's own panel, ready to spin";
}

} // namespace

namespace {

TEST_F(HomeTest, MusicOffInThePauseMenuIsStoredButTurnsNoHomeButton) {
    store(keys::FirstTutorial, 1);
    load(3);
    // Waits up to 900 frames, 15 seconds of game time, for the skill shop to open. It has to be
    // closed before the pause button is used. If it never opens, the tap below reports it.
    for (int i = 0; i < 900 && !shown("Shop/CloseButton"); ++i) {
        frame();
    }
    tap("Shop/CloseButton");
    tap("PauseButton");
    // A home button handed to the pause panel's switches stays as it is.
    engine::GameObject& homeButton = world().createObject("Home_MusicButton");
    // Left at its initial state, which the check after the switch expects to be on.
    auto& homeToggle = homeButton.addComponent<engine::Toggle>();
    engine::GameObject* panel = find("PauseMenu");
    ASSERT_NE(panel, nullptr);
    auto* buttons = panel->getComponent<game::UIButtons>();
    ASSERT_NE(buttons, nullptr);
    // With the reference filled in, an unchanged toggle shows that the pause panel leaves a home
    // button alone, not merely that it had none to turn.
    buttons->Home_MusicButton = engine::Ref<engine::GameObject>(&homeButton);
    tap("PauseMenu/MusicSwitch");
    EXPECT_EQ(stored(keys::MusicState, -1), 0);
    EXPECT_FALSE(toggleOn(find("PauseMenu/MusicSwitch/Background")));
    EXPECT_TRUE(homeToggle.isOn) << "the pause menu turns no home button";
    // The next level scene's switch opens in line with the stored state.
    tap("PauseMenu/ContinueButton");
    // After this load the switch is looked up afresh; the panel and button from the earlier scene
    // are not used again.
    load(3);
    for (int i = 0; i < 900 && !shown("Shop/CloseButton"); ++i) {
        frame();
    }
    tap("Shop/CloseButton");
    tap("PauseButton");
    EXPECT_FALSE(toggleOn(find("PauseMenu/MusicSwitch/Background")));
    // The slider stands at 0 for off and at 1 for on, as the settings panel's music switch does.
    EXPECT_EQ(find("PauseMenu/MusicSwitch/Slider")->getComponent<engine::Slider>()->value, 0.0f);
}

} // namespace
