/*
 * Shows and hides the home screen's buttons as a group and handles the ways out of a scene. Both
 * leaving buttons latch leaving_, which nothing here resets, so repeated presses cannot start a
 * second load.
 */
#include "game/screens/home_screen.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/screens/loading_screen.hpp"

namespace game {

namespace {
constexpr int kStoreScene = 2;
}

void HomeScreen::setHomeButtons(bool shown) {
    // Holds pointers to the references, so none is copied; an empty one is skipped.
    for (const auto* ref : {&CenterButton, &LeftButton, &Spin, &RateUs}) {
        if (engine::GameObject* o = ref->get()) {
            o->setActive(shown);
        }
    }
}

void HomeScreen::HideHomeButtons() {
    setHomeButtons(false);
}

void HomeScreen::ShowHomeButtons() {
    setHomeButtons(true);
}

void HomeScreen::Pressed_Store() {
    engine::GameObject* screen = _loadScreen.get();
    LoadingScreen* loading = screen ? screen->getComponent<LoadingScreen>() : nullptr;
    // Without a loading screen the press is ignored and leaving_ stays false, so a later press can
    // still work.
    if (leaving_ || !loading) {
        return;
    }
    leaving_ = true;
    screen->setActive(true);
    startCoroutine(loading->loadLevel(kStoreScene));
}

void SceneButton::Pressed_Load() {
    if (leaving_) {
        return;
    }
    leaving_ = true;
    engine::scenes().loadSceneAsync(buildIndex);
}

void HomeScreen::Pressed_Wheel() {
    engine::GameObject* place = wheelPlace.get();
    if (!place || place->childCount() == 0) {
        engine::log::info("wheel: no wheel panel in the home scene yet");
        return;
    }
    place->setActive(true);
    place->child(0)->setActive(true);
}

} // namespace game
