#pragma once
// The on-screen touch stick. `Joystick` turns a finger's position relative to the
// stick's ring into a two-axis input of length at most 1; `FloatingJoystick`, the
// stick the game uses, shows its ring where the finger lands and writes the
// character's movement record while it is held.
//
// Scene layout: the behaviour sits on the stick's touch area (an interface element
// that receives the pointer events); `background` is the ring, normally the area's
// first child, and `handle` the knob inside it.

#include "engine/scene/ref.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {

enum class AxisOptions { Both = 0, Horizontal = 1, Vertical = 2 };

class Joystick : public engine::Behaviour {
public:
    // The first stick to start; every reader of stick input goes through it.
    static engine::Ref<Joystick> instance;

    // While false every drag yields zero input.
    bool actived = false;
    // How far the knob is drawn, as a fraction of the ring's radius.
    float handleRange = 1.0f;
    // Deflections of this length or less read as zero.
    float deadZone = 0.0f;
    AxisOptions axisOptions = AxisOptions::Both;
    // Report -1, 0 or 1 instead of the exact value.
    bool snapX = false;
    bool snapY = false;
    engine::Ref<engine::RectTransform> background;
    engine::Ref<engine::RectTransform> handle;
    // The current deflection, length at most 1.
    glm::vec2 input{0.0f};

    // The deflection, through the snapping rule when its snap flag is set.
    float Horizontal() const;
    float Vertical() const;

    // Operations in the stick's order of overridable steps.
    void onDrag(const engine::PointerEvent& e) override;
    void start() override;
    void onPointerDown(const engine::PointerEvent& e) override;
    virtual void HandleInput(float magnitude, glm::vec2 normalised);
    void onPointerUp(const engine::PointerEvent& e) override;

protected:
    // The anchored position that puts the ring's centre on a screen point.
    glm::vec2 ScreenPointToAnchoredPosition(glm::vec2 screen) const;

private:
    void FormatInput();
    float SnapFloat(float value, AxisOptions snapAxis) const;
    void centreHandle();
};

class FloatingJoystick : public Joystick {
public:
    // The first floating stick to be switched on; used by callers of TouchUp and by
    // the drag gate.
    static engine::Ref<FloatingJoystick> _instance;

    // A finger is on the stick.
    bool pressed = false;
    // The last (Horizontal, 0, Vertical) read while held.
    glm::vec3 movement{0.0f};

    void onEnable() override;
    void start() override;
    void update() override;
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;

    // Releases the stick: not pressed, the character idle, the ring hidden.
    void TouchUp();
    // Writes Idle, MovementSpeed and Moving of the shared movement record, in that
    // order.
    void SetState(bool Idle, float _movementSpeed, bool Moving);

private:
    void showBackground(bool show);
};

} // namespace game
