#include "game/character/fixed_touch_field.hpp"

#include "engine/input/input.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

namespace game {

engine::Ref<FixedTouchField> FixedTouchField::instance;

void FixedTouchField::start() {
    if (!instance) {
        instance = this;
    }
}

void FixedTouchField::update() {
    if (!Pressed) {
        TouchDist = {0.0f, 0.0f};
        return;
    }
    const engine::Input& in = engine::input();
    // The field follows the finger that went down on it, found by its id (its place
    // in the touch list changes when an earlier finger lifts); the mouse's id, which
    // no finger has, follows the mouse.
    glm::vec2 p = in.mousePosition();
    if (PointerId >= 0) {
        const engine::Touch* own = nullptr;
        for (int i = 0; i < in.touchCount(); ++i) {
            if (in.touch(i).fingerId == PointerId) {
                own = &in.touch(i);
                break;
            }
        }
        if (!own) {
            TouchDist = {0.0f, 0.0f}; // its lift is on its way
            return;
        }
        p = own->position;
    }
    TouchDist = p - PointerOld;
    PointerOld = p;
}

void FixedTouchField::onPointerDown(const engine::PointerEvent& e) {
    Pressed = true;
    engine::log::info("Start");
    PointerId = e.pointerId;
    PointerOld = e.position;
}

void FixedTouchField::onPointerUp(const engine::PointerEvent&) {
    Pressed = false;
}

} // namespace game
