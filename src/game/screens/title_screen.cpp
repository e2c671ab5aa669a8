/*
 * Pulses the tap label, starts the home scene's load on a tap, and circles the title camera around
 * its center.
 */
#include "game/screens/title_screen.hpp"

#include "engine/ui/ui.hpp"
#include "game/screens/loading_screen.hpp"

#include <glm/trigonometric.hpp>

#include <cmath>

namespace game {

namespace {
constexpr int kHomeScene = 1;
}

void TitleScreen::update() {
    if (engine::Text* label = tapText.get()) {
        // Real time: the title has no game to pause, and the pulse should never stop.
        const double t = world().time().realtimeSinceStartup;
        // The sine swings alpha between 0.65 - 0.35 = 0.30 and 0.65 + 0.35 = 1.0, about once every
        // 2.1 seconds.
        label->color.a = static_cast<float>(0.65 + 0.35 * std::sin(t * 3.0));
    }
}

void TitleScreen::Pressed_TapToPlay() {
    if (loading_) {
        return;
    }
    engine::GameObject* screen = _loadScreen.get();
    LoadingScreen* loading = screen ? screen->getComponent<LoadingScreen>() : nullptr;
    if (!loading) {
        return;
    }
    // Set only once a loading screen is found, so later taps cannot start a second load.
    loading_ = true;
    screen->setActive(true);
    startCoroutine(loading->loadLevel(kHomeScene));
}

void TitleFlyOver::lateUpdate() {
    // fmod keeps the angle within one turn: 359 + 2 becomes 1.
    angle = std::fmod(angle + degreesPerSecond * world().time().unscaledDeltaTime, 360.0f);
    const float a = glm::radians(angle);
    gameObject().setPosition(center +
                             glm::vec3(std::sin(a) * radius, height, std::cos(a) * radius));
    gameObject().lookAt(center);
}

} // namespace game
