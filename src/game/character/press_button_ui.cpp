/*
 * A press shows one picture and hides the other, and a release swaps them back; the new picture
 * appears before the old one goes, and an unset reference is skipped.
 */
#include "game/character/press_button_ui.hpp"

namespace game {

void PressButtonUI::onPointerDown(const engine::PointerEvent&) {
    if (engine::GameObject* on = Pressed_Obj.get()) {
        on->setActive(true);
    }
    if (engine::GameObject* off = Not_Pressed_Obj.get()) {
        off->setActive(false);
    }
}

void PressButtonUI::onPointerUp(const engine::PointerEvent&) {
    if (engine::GameObject* off = Not_Pressed_Obj.get()) {
        off->setActive(true);
    }
    if (engine::GameObject* on = Pressed_Obj.get()) {
        on->setActive(false);
    }
}

} // namespace game
