#pragma once
// The loading screen, on the loading screen object of the home scene and of every
// level scene. Each time it is shown it picks the background of the stored current
// level's scene. It shows either a real scene load (loadLevel, a timed sequence run
// by the caller on its own behaviour) or, inside a level scene, a short fake
// progress started by setting startFake: every frame adds one more per-frame step,
// so the bar accelerates and is full after about 141 frames; its end hides the
// screen and lets the level fly-over begin.

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Image;
class Slider;
class Text;
} // namespace engine

namespace game {

// The label of a real load at `progress` (0 ... 0.9 while loading): progress x 100
// + 10 as a number of up to seven significant digits without trailing zeros, then
// "%" ("10%", "55.5%", "100%").
std::string loadProgressText(float progress);
// The label of the fake progress: fakeI x 100 rounded to a whole number, then "%".
std::string fakeProgressText(float fakeI);
// The entry of the backgrounds for a level: 0 for levels up to 9, 1 for 10 to 18, 2
// for 19 to 27; -1 above 27 (the background stays as it is).
int backgroundForLevel(std::int32_t level);

class LoadingScreen : public engine::Behaviour {
public:
    // Progress bar, 0 ... 1.
    engine::Ref<engine::Slider> _loadingSlider;
    // Progress in percent.
    engine::Ref<engine::Text> txt;
    engine::Ref<engine::Image> background;
    // Picture names of the backgrounds for levels 1-9, 10-18 and 19-27.
    std::vector<std::string> backgrounds;
    // A fake progress is running.
    bool startFake = false;
    // Fake progress, 0 ... 1.
    float fakeI = 0.0f;

    // Shown: the background.
    void onEnable() override;
    void update() override;

    // Picks the background from the stored "CurrentLevel".
    void CheckLevel();
    // Loads scene build `index` in the background, writing the progress to the bar
    // and label every frame until it is done. The caller runs the sequence on its
    // own behaviour, which owns it.
    engine::Task loadLevel(std::int32_t index);
    // While startFake: one more per-frame step of _Slide.
    void FakeLoadingScreen();
    // One step of the fake progress; the first step that finds the bar full ends it.
    void _Slide();

private:
    void showLoadProgress(float progress);
    void endFake();
};

} // namespace game
