#pragma once
// The home screen's switches, counters and offers, the settings panel and the
// graphics quality button.
//
// UIButtons: the music and sound buttons of the home screen and the switch pair of
// the settings and pause panels (stored "MusicState" / "SoundState", 1 on), the
// stored power counts, the three rewarded offers and the rating button.
// Settings: brings the panel's switches in line with the stored states each time it
// opens. Layout: the panel's child 4 is the music switch, child 5 the sound switch;
// in a switch, child 1 and child 3/0/0 carry the two pictures that flip.
// QualityManager: "Quality" 0..3 shown as "VERY LOW", "LOW", "MEDIUM", "HIGH" and
// applied to the engine on every scene's first frame.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class Slider;
class Text;
} // namespace engine

namespace game {

class UIButtons : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> SpinTime;
    engine::Ref<engine::Text> hintPower;
    engine::Ref<engine::Text> timePower;
    engine::Ref<engine::Text> coinText;
    engine::Ref<engine::Text> DDash;
    engine::Ref<engine::Text> DHealth;
    engine::Ref<engine::Text> Ghost;
    engine::Ref<engine::GameObject> Home_MusicButton;
    engine::Ref<engine::GameObject> Home_SoundButton;
    engine::Ref<engine::Slider> music_Slider;
    engine::Ref<engine::Slider> sound_Slider;
    engine::Ref<engine::GameObject> music_Slider_Background;
    engine::Ref<engine::GameObject> music_Button;
    engine::Ref<engine::GameObject> sound_Slider_Background;
    engine::Ref<engine::GameObject> sound_Button;

    void start() override;

    void Set_Powers_Text();
    void HomeCheck_Music_Sound();
    void Music_Button_Pressed();
    void Sound_Button();
    void Music_Slider_OnChange();
    void Sound_Slider_OnChange();
    void Music_Set();
    void Sound_Set();
    void Settings_Close();
    void Pressed_GetHintPower();
    void Pressed_GetTimePower();
    void Pressed_GetMoreSpin();
    void Pressed_RateUs();

private:
    bool insidePauseMenu() const;
    // Where the advert controller is asked for a rewarded video.
    void askRewardedVideo(const std::string& reward, engine::GameObject* requester);
};

class Settings : public engine::Behaviour {
public:
    bool first = false;

    void start() override;
    void onEnable() override;
    void Set();
};

// The label of a quality level; nullopt outside 0..3.
std::optional<std::string> qualityName(std::int32_t level);

class QualityManager : public engine::Behaviour {
public:
    std::int32_t _CurrentQuality = 2;
    engine::Ref<engine::Text> QualityText;

    void start() override;
    void Set_quality(bool save);
    // The quality button: the next level, stored.
    void Pressed_Quality() { Set_quality(true); }
    void market_quality();
};

} // namespace game
