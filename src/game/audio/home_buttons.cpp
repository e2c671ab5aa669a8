/*
 * Keeps the music, sound and quality settings in step between SecurePrefs, the pictures on screen
 * and the sound manager; it also shows power counts, asks for rewarded videos and opens the rating
 * address. A press handled by UIButtons stores the new state, then swaps pictures and toggles the
 * mute. Settings works the other way, bringing its sliders and pictures to the stored state, while
 * QualityManager steps through four levels. Pictures are flipped, not set, so each must agree with
 * its state before a flip.
 */
#include "game/audio/home_buttons.hpp"

#include "engine/core/config.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/url_opener.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/screens/pause_menu.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <string>

namespace game {

namespace {

void swapPicture(engine::GameObject* o) {
    if (engine::Toggle* t = o ? o->getComponent<engine::Toggle>() : nullptr) {
        t->swap();
    }
}

// A missing object or Toggle counts as on, so a press then stores 0.
bool toggleOn(engine::GameObject* o) {
    const engine::Toggle* t = o ? o->getComponent<engine::Toggle>() : nullptr;
    return t ? t->isOn : true;
}

void toggleMute(const char* group) {
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->ToggleMute(group);
    }
}

void showCount(const engine::Ref<engine::Text>& label, const char* key, std::int32_t fallback) {
    if (engine::Text* t = label.get()) {
        t->text = std::to_string(SecurePrefs::GetInt(key, fallback));
    }
}

// One press on a settings switch: the stored state and the slider go to the other
// end.
void flipSwitch(engine::Slider* slider, const char* key) {
    // The slider decides when there is one, and the stored state only without it. Any value but 0
    // counts as on: at 0.3 the press stores 0 and moves the slider to 0.
    const bool wasOn = slider ? slider->value != 0.0f : SecurePrefs::GetInt(key, 1) != 0;
    SecurePrefs::SetInt(key, wasOn ? 0 : 1);
    if (slider) {
        slider->setValueWithoutNotify(wasOn ? 0.0f : 1.0f);
    }
}

} // namespace

void UIButtons::start() {
    // The hint label alone decides whether the counts are filled in at the start; the other labels
    // may be missing, as showCount skips those.
    if (hintPower) {
        Set_Powers_Text();
    }
    if (Home_MusicButton) {
        HomeCheck_Music_Sound();
    }
}

void UIButtons::Set_Powers_Text() {
    showCount(hintPower, keys::Hint, keys::HintDefault);
    showCount(timePower, keys::AddTime, keys::AddTimeDefault);
    showCount(coinText, keys::Coin, keys::CoinDefault);
    showCount(DDash, keys::DoubleDashPower, keys::DoubleDashPowerDefault);
    showCount(DHealth, keys::HealthDouble, keys::HealthDoubleDefault);
    showCount(Ghost, keys::GhostPower, keys::GhostPowerDefault);
}

// Flips the pictures of stored-off states, which relies on them starting out as on. A second call
// would flip them back, so it belongs in start only.
void UIButtons::HomeCheck_Music_Sound() {
    if (SecurePrefs::GetInt(keys::MusicState, keys::MusicStateDefault) == 0) {
        swapPicture(Home_MusicButton.get());
    }
    if (SecurePrefs::GetInt(keys::SoundState, keys::SoundStateDefault) == 0) {
        swapPicture(Home_SoundButton.get());
    }
}

void UIButtons::Music_Button_Pressed() {
    // The toggle is read before its picture is swapped, so what gets stored is the opposite of
    // what was showing at the press: on stores 0, off stores 1.
    SecurePrefs::SetInt(keys::MusicState, toggleOn(Home_MusicButton.get()) ? 0 : 1);
    swapPicture(Home_MusicButton.get());
    toggleMute("Music");
}

void UIButtons::Sound_Button() {
    SecurePrefs::SetInt(keys::SoundState, toggleOn(Home_SoundButton.get()) ? 0 : 1);
    swapPicture(Home_SoundButton.get());
    toggleMute("Sounds");
}

// The state is stored and the slider moved first; Music_Set then brings the pictures and the mute
// along without touching either.
void UIButtons::Music_Slider_OnChange() {
    flipSwitch(music_Slider.get(), keys::MusicState);
    Music_Set();
}

void UIButtons::Sound_Slider_OnChange() {
    flipSwitch(sound_Slider.get(), keys::SoundState);
    Sound_Set();
}

// True when a PauseMenu is found through the parents, or when this object is the in-game screen's
// pause panel or lies below it. Without a canvas controller or panel, only the first test counts.
bool UIButtons::insidePauseMenu() const {
    if (gameObject().getComponentInParent<PauseMenu>()) {
        return true;
    }
    // The level scenes keep PauseMenu on their managers; the panel is the in-game
    // screen's.
    const CanvasController* canvas = CanvasController::_canvasController.get();
    const engine::GameObject* panel = canvas ? canvas->PauseMenu.get() : nullptr;
    for (const engine::GameObject* o = &gameObject(); o && panel; o = o->parent()) {
        if (o == panel) {
            return true;
        }
    }
    return false;
}

void UIButtons::Music_Set() {
    // Within the pause menu the home button's picture is left alone; the slider's own pictures
    // flip in both places.
    if (!insidePauseMenu()) {
        swapPicture(Home_MusicButton.get());
    }
    swapPicture(music_Slider_Background.get());
    swapPicture(music_Button.get());
    toggleMute("Music");
}

void UIButtons::Sound_Set() {
    if (!insidePauseMenu()) {
        swapPicture(Home_SoundButton.get());
    }
    swapPicture(sound_Slider_Background.get());
    swapPicture(sound_Button.get());
    toggleMute("Sounds");
}

void UIButtons::Settings_Close() {
    // Only a close with the stored flag still at 0 starts the music. The flag is written first,
    // and also without a sound manager, so later closes skip this.
    if (SecurePrefs::GetInt(keys::FirstTutorial, keys::FirstTutorialDefault) == 0) {
        SecurePrefs::SetInt(keys::FirstTutorial, 1);
        if (SoundManager* sounds = SoundManager::Instance()) {
            sounds->Play("Music");
        }
    }
}

void UIButtons::askRewardedVideo(const std::string& reward, engine::GameObject* requester) {
    // A watched video pays the reward and calls Set_Powers_Text here (or makes a spin
    // available on the wheel).
    AdsManager::askRewarded(reward, requester);
}

void UIButtons::Pressed_GetHintPower() {
    askRewardedVideo("Hint +1", &gameObject());
}

void UIButtons::Pressed_GetTimePower() {
    askRewardedVideo("Time +1", &gameObject());
}

void UIButtons::Pressed_GetMoreSpin() {
    // The wheel's object is the requester here, not this one, since the reward is a spin.
    askRewardedVideo("Spin +1", SpinTime.get());
}

void UIButtons::Pressed_RateUs() {
    const auto address = engine::Config::get().string("rateUsAddress");
    if (!address || address->empty()) {
        engine::log::warning("the rating button has no \"rateUsAddress\" in settings.json");
        return;
    }
    engine::openUrl(*address);
}

// ---------------------------------------------------------------------------

namespace {

// A switch's two flipping pictures: child 1, and child 3's child 0's child 0.
engine::GameObject* switchBackground(engine::GameObject& sw) {
    return sw.childCount() > 1 ? sw.child(1) : nullptr;
}
engine::GameObject* switchKnob(engine::GameObject& sw) {
    engine::GameObject* o = sw.childCount() > 3 ? sw.child(3) : nullptr;
    // Goes down two levels by first child; a missing level ends in null, which swapPicture
    // ignores.
    for (int depth = 0; depth < 2 && o; ++depth) {
        o = o->childCount() > 0 ? o->child(0) : nullptr;
    }
    return o;
}

void alignSwitch(engine::GameObject* sw, const char* key) {
    engine::Slider* slider = sw ? sw->getComponentInChildren<engine::Slider>(true) : nullptr;
    if (!slider) {
        return;
    }
    const std::int32_t state = SecurePrefs::GetInt(key, 1);
    // The slider's position stands for the pictures too, so they flip only when it disagrees with
    // the store. With 0 stored and the slider at 1, the slider goes to 0 and both pictures flip; a
    // repeat call then changes nothing. A state other than 0 or 1 is left alone.
    if ((state == 1 && slider->value != 1.0f) || (state == 0 && slider->value != 0.0f)) {
        slider->setValueWithoutNotify(static_cast<float>(state));
        swapPicture(switchBackground(*sw));
        swapPicture(switchKnob(*sw));
    }
}

} // namespace

void Settings::start() {
    Set();
    first = true;
}

void Settings::onEnable() {
    // Until start has run, enabling does nothing and leaves the first alignment to it; later
    // enables pick up states changed in the meantime.
    if (first) {
        Set();
    }
}

void Settings::Set() {
    engine::GameObject& panel = gameObject();
    // The switches are found by position, music at child 4 and sound at child 5, so reordering the
    // panel's children breaks this. A shorter panel gives null, which alignSwitch skips.
    alignSwitch(panel.childCount() > 4 ? panel.child(4) : nullptr, keys::MusicState);
    alignSwitch(panel.childCount() > 5 ? panel.child(5) : nullptr, keys::SoundState);
}

// ---------------------------------------------------------------------------

std::optional<std::string> qualityName(std::int32_t level) {
    switch (level) {
    case 0:
        return "VERY LOW";
    case 1:
        return "LOW";
    case 2:
        return "MEDIUM";
    case 3:
        return "HIGH";
    default:
        return std::nullopt;
    }
}

void QualityManager::start() {
    Set_quality(false);
}

// Loads the stored level and, with `save`, first moves on to the next one and stores it.
void QualityManager::Set_quality(bool save) {
    _CurrentQuality = SecurePrefs::GetInt(keys::Quality, keys::QualityDefault);
    if (save) {
        // Steps 0, 1, 2, 3 and back to 0; a stored level above 3 also returns to 0.
        _CurrentQuality = _CurrentQuality > 2 ? 0 : _CurrentQuality + 1;
        SecurePrefs::SetInt(keys::Quality, _CurrentQuality);
    }
    const auto name = qualityName(_CurrentQuality);
    // A stored level without a name, such as 7 read at the start, changes neither the label nor
    // the engine's quality.
    if (!name) {
        return;
    }
    if (engine::Text* label = QualityText.get()) {
        label->text = *name;
    }
    engine::setQuality(_CurrentQuality);
}

// Applies the top level without storing it, so the player's own choice stays in SecurePrefs for
// the next Set_quality.
void QualityManager::market_quality() {
    engine::setQuality(3);
}

} // namespace game
