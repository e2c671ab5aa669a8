#include "game/screens/home_screen.hpp"

#include "engine/core/log.hpp"

namespace game {

void HomeScreen::setHomeButtons(bool shown) {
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
    // The store scene is still empty, and it would have no way back; once it holds
    // the store this loads build index 2 behind the loading screen.
    engine::log::info("store: not open yet");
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
