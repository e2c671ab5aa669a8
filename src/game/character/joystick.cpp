/*
 * Turns a finger's place on a ring into a deflection and feeds it to the character's movement
 * record. A press moves the ring to the finger, and each drag then recomputes input: scaled to the
 * ring, limited to the allowed axes, then cut by the dead zone and to unit length. While the stick
 * is pressed, update copies the reading into CharState every frame; a release marks the character
 * idle, stops its horizontal motion and clears input.
 */
#include "game/character/joystick.hpp"

#include "engine/physics/physics.hpp"
#include "game/character/char_state.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

engine::Ref<Joystick> Joystick::instance;
engine::Ref<FloatingJoystick> FloatingJoystick::_instance;

namespace {

// Degrees between two directions; 0 when either is (nearly) zero.
float angleBetween(glm::vec2 a, glm::vec2 b) {
    const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denominator < 1e-15f) {
        return 0.0f;
    }
    // Rounding can push the cosine just past 1, where acos gives NaN.
    const float c = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

float sign(float v) {
    return v > 0.0f ? 1.0f : -1.0f;
}

} // namespace

float Joystick::Horizontal() const {
    return snapX ? SnapFloat(input.x, AxisOptions::Horizontal) : input.x;
}

float Joystick::Vertical() const {
    return snapY ? SnapFloat(input.y, AxisOptions::Vertical) : input.y;
}

// With both axes on, the angle from straight up decides which axes report: input (0.3, 0.9) is
// about 18 degrees off, so horizontal gives 0 and vertical 1, while (0.6, 0.6) at 45 degrees gives
// 1 on both.
float Joystick::SnapFloat(float value, AxisOptions snapAxis) const {
    if (value == 0.0f) {
        return value;
    }
    if (axisOptions == AxisOptions::Both) {
        const float angle = angleBetween(input, {0.0f, 1.0f});
        if (snapAxis == AxisOptions::Horizontal) {
            return angle < 22.5f || angle > 157.5f ? 0.0f : sign(value);
        }
        if (snapAxis == AxisOptions::Vertical) {
            return angle > 67.5f && angle < 112.5f ? 0.0f : sign(value);
        }
        return value;
    }
    return sign(value);
}

void Joystick::start() {
    if (!instance) {
        instance = this;
    }
    actived = true;
    const glm::vec2 centre{0.5f, 0.5f};
    if (engine::RectTransform* ring = background.get()) {
        ring->pivot = centre;
    }
    if (engine::RectTransform* knob = handle.get()) {
        // With anchors and pivot centred, an anchored position of (0, 0) rests the knob in the
        // middle of the ring, which centreHandle and onDrag rely on.
        knob->anchorMin = centre;
        knob->anchorMax = centre;
        knob->pivot = centre;
    }
    centreHandle();
}

void Joystick::centreHandle() {
    if (engine::RectTransform* knob = handle.get()) {
        knob->anchoredPosition = {0.0f, 0.0f};
    }
}

void Joystick::onDrag(const engine::PointerEvent& e) {
    if (!actived) {
        input = {0.0f, 0.0f};
        centreHandle();
        return;
    }
    // Only a stick that a finger went down on follows drags.
    if (FloatingJoystick* floating = FloatingJoystick::_instance.get();
        floating && !floating->pressed) {
        return;
    }
    engine::RectTransform* ring = background.get();
    if (!ring) {
        return;
    }
    // The ring's centre on the screen, its radius in canvas units.
    const engine::ui::Layout placed = engine::ui::keptLayoutOf(ring->gameObject());
    const glm::vec2 centre = placed.toScreen.apply({0.0f, 0.0f});
    const glm::vec2 radius = placed.size * 0.5f;
    const float scale = placed.canvas ? placed.canvas->scaleFactor() : 1.0f;
    if (radius.x <= 0.0f || radius.y <= 0.0f || scale <= 0.0f) {
        input = {0.0f, 0.0f};
    } else {
        // The finger is in pixels and the radius in canvas units: with radius 100 and scale 2, a
        // finger 100 pixels right of the centre gives 0.5, and at a handleRange of 1 the knob is
        // drawn 50 units out.
        input = (e.position - centre) / (radius * scale);
    }
    // Drops the locked axis before the length is taken, so it counts neither towards the dead zone
    // nor towards the limit of 1.
    FormatInput();
    const float magnitude = glm::length(input);
    HandleInput(magnitude, magnitude > 0.0f ? input / magnitude : glm::vec2(0.0f));
    if (engine::RectTransform* knob = handle.get()) {
        knob->anchoredPosition = input * radius * handleRange;
    }
}

void Joystick::FormatInput() {
    if (axisOptions == AxisOptions::Horizontal) {
        input.y = 0.0f;
    } else if (axisOptions == AxisOptions::Vertical) {
        input.x = 0.0f;
    }
}

// With a dead zone of 0.2, a length of 0.2 gives zero, 0.5 passes unchanged and 1.7 is cut to 1.
void Joystick::HandleInput(float magnitude, glm::vec2 normalised) {
    if (magnitude > deadZone) {
        if (magnitude > 1.0f) {
            input = normalised;
        }
    } else {
        input = {0.0f, 0.0f};
    }
}

void Joystick::onPointerDown(const engine::PointerEvent& e) {
    onDrag(e);
}

void Joystick::onPointerUp(const engine::PointerEvent&) {
    input = {0.0f, 0.0f};
    centreHandle();
}

glm::vec2 Joystick::ScreenPointToAnchoredPosition(glm::vec2 screen) const {
    engine::RectTransform* ring = background.get();
    return ring ? ring->screenToAnchoredPosition(screen) : glm::vec2(0.0f);
}

// ---------------------------------------------------------------------------

void FloatingJoystick::onEnable() {
    if (!_instance) {
        _instance = this;
    }
}

void FloatingJoystick::start() {
    // The base class prepares the ring and knob first; the ring then stays hidden until a press.
    Joystick::start();
    showBackground(false);
}

void FloatingJoystick::update() {
    if (!pressed) {
        return;
    }
    const Joystick* stick = Joystick::instance.get();
    const float h = stick ? stick->Horizontal() : 0.0f;
    const float v = stick ? stick->Vertical() : 0.0f;
    movement = {h, 0.0f, v};
    SetState(false, v, true);
}

void FloatingJoystick::onPointerDown(const engine::PointerEvent& e) {
    // Set first, because the onDrag reached through Joystick::onPointerDown ignores drags while
    // the floating stick is not pressed.
    pressed = true;
    SetState(false, 0.0f, true);
    if (engine::RectTransform* ring = background.get()) {
        ring->anchoredPosition = ScreenPointToAnchoredPosition(e.position);
    }
    showBackground(true);
    Joystick::onPointerDown(e);
}

void FloatingJoystick::onPointerUp(const engine::PointerEvent& e) {
    TouchUp();
    // The character stops on the spot; a fall goes on.
    if (CharState* state = CharState::instance.get()) {
        if (auto* body = state->gameObject().getComponent<engine::Rigidbody>()) {
            const glm::vec3 v = body->velocity();
            body->setVelocity({0.0f, v.y, 0.0f});
        }
    }
    Joystick::onPointerUp(e);
}

// Leaves input and the knob as they are; onPointerUp clears them after this call.
void FloatingJoystick::TouchUp() {
    pressed = false;
    SetState(true, 0.0f, false);
    showBackground(false);
}

void FloatingJoystick::SetState(bool Idle, float _movementSpeed, bool Moving) {
    if (CharState* state = CharState::instance.get()) {
        state->Idle = Idle;
        state->MovementSpeed = _movementSpeed;
        state->Moving = Moving;
    }
}

void FloatingJoystick::showBackground(bool show) {
    if (engine::RectTransform* ring = background.get()) {
        // Only the ring's object is switched, so the touch area around it stays active to receive
        // the next press.
        ring->gameObject().setActive(show);
    }
}

} // namespace game
