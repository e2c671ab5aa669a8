#pragma once
// The home screen's own set-up: hiding its buttons while the settings panel is open
// and showing them again when it closes (the first run included), and the buttons to
// the store and the prize wheel.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

class HomeScreen : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> CenterButton;
    engine::Ref<engine::GameObject> LeftButton;
    engine::Ref<engine::GameObject> Spin;
    engine::Ref<engine::GameObject> RateUs;
    // Where the wheel panel sits: the wheel button shows its first child.
    engine::Ref<engine::GameObject> wheelPlace;
    // The home scene's loading screen (carries LoadingScreen), shown on the way to
    // the store.
    engine::Ref<engine::GameObject> _loadScreen;

    void HideHomeButtons();
    void ShowHomeButtons();
    // The store scene (build index 2).
    void Pressed_Store();
    // The prize wheel's panel.
    void Pressed_Wheel();

private:
    void setHomeButtons(bool shown);
    bool leaving_ = false;
};

// A button that leaves for another scene (the store's way home).
class SceneButton : public engine::Behaviour {
public:
    std::int32_t buildIndex = 1;

    void Pressed_Load();

private:
    bool leaving_ = false;
};

} // namespace game
