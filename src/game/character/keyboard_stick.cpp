#include "game/character/keyboard_stick.hpp"

#include "engine/input/input.hpp"
#include "game/character/joystick.hpp"

#include <glm/geometric.hpp>

namespace game {

glm::vec2 KeyboardStick::keyDirection() {
    engine::Input& in = engine::input();
    auto held = [&](engine::Key a, engine::Key b) { return in.getKey(a) || in.getKey(b); };
    glm::vec2 d{0.0f};
    d.x += held(engine::Key::D, engine::Key::Right) ? 1.0f : 0.0f;
    d.x -= held(engine::Key::A, engine::Key::Left) ? 1.0f : 0.0f;
    d.y += held(engine::Key::W, engine::Key::Up) ? 1.0f : 0.0f;
    d.y -= held(engine::Key::S, engine::Key::Down) ? 1.0f : 0.0f;
    return d == glm::vec2(0.0f) ? d : glm::normalize(d);
}

void KeyboardStick::update() {
    FloatingJoystick* stick = FloatingJoystick::_instance.get();
    if (!stick) {
        driving = false;
        return;
    }
    const glm::vec2 d = keyDirection();
    // The stick only steers while it is on show and armed (not in the view from
    // above, not while a reset holds it), exactly as for a finger.
    const bool usable = stick->actived && stick->gameObject().activeInHierarchy();
    if (d != glm::vec2(0.0f) && usable && (driving || !stick->pressed)) {
        if (!driving) {
            stick->pressed = true;
            stick->SetState(false, 0.0f, true);
            driving = true;
        }
        stick->input = d;
    } else if (driving) {
        driving = false;
        // Let go as a finger would: the stick releases and the run stops.
        stick->onPointerUp(engine::PointerEvent{});
    }
}

} // namespace game
