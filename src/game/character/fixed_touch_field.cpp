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
    // The pointer id is read as an index into this frame's touch list; anything
    // else (the mouse's id) follows the mouse.
    const glm::vec2 p = PointerId >= 0 && PointerId < in.touchCount() ? in.touch(PointerId).position
                                                                      : in.mousePosition();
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
