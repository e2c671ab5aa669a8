#pragma once
// The title scene (build index 0): the game's name over a slow flight around a small
// maze, and "tap to play", which loads the home scene behind the loading screen.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

namespace engine {
class Text;
}

namespace game {

class TitleScreen : public engine::Behaviour {
public:
    // The title scene's loading screen (carries LoadingScreen).
    engine::Ref<engine::GameObject> _loadScreen;
    // "TAP TO PLAY": it breathes so the eye finds it.
    engine::Ref<engine::Text> tapText;

    void update() override;
    // The whole screen is the button.
    void Pressed_TapToPlay();

private:
    bool loading_ = false;
};

// Circles a camera around a point, looking down at it: the title's live background.
class TitleFlyOver : public engine::Behaviour {
public:
    glm::vec3 center{0.0f};
    float radius = 14.0f;
    float height = 9.0f;
    float degreesPerSecond = 8.0f;
    float angle = 0.0f; // degrees, where the flight starts

    void lateUpdate() override;
};

} // namespace game
