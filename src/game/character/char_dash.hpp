#pragma once
// The dash: a short burst along the character's facing. Asking for one (the dash
// button of the in-game screen, or key C) fires the "Dash" animation trigger, which
// switches normal movement off; the dash clip then calls Started_Dash as the burst
// begins and OpenController at its end. In between, every physics step drives the
// body along the ground's slope at dash_Speed, holding the vertical velocity the
// character had when the dash was asked for. A cooldown ring on the in-game screen
// empties when a dash is used and refills with a growing step.
//
// The character's child 4 is the dash effect, shown only while the burst runs.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

namespace engine {
class Image;
class Rigidbody;
} // namespace engine

namespace game {

class CharDash : public engine::Behaviour {
public:
    // The character's own body, taken on the first frame.
    engine::Ref<engine::Rigidbody> _rigidBody;
    // Dash speed, scaled by the physics step length when set as the body's velocity
    // (like the run speeds: 750 at a 0.02 s step dashes 15 units per second).
    float dash_Speed = 0.0f;
    // The burst is running.
    bool dashing = false;
    // Vertical velocity held for the whole dash: taken when the dash is asked for
    // and again when the burst begins.
    float start_Velocity_y = 0.0f;
    // The last ground normal found under the character; zero until the first find,
    // kept between dashes.
    glm::vec3 normalVec{0.0f};
    // The facing projected onto the ground plane (not normalised), last computed.
    glm::vec3 perpendecularDir{0.0f};
    // The last dash velocity applied.
    glm::vec3 velocity_{0.0f};
    // The growing refill step of the cooldown ring; 0 when idle.
    float coolDown_Amont_F = 0.0f;
    // The cooldown ring (child 0 of the dash button, child 3 of child 5 of the
    // in-game screen), taken on the first frame; a fill of 1 means ready.
    engine::Ref<engine::Image> dash_CoolDown_Image;

    void start() override;
    // Key C: a dash whatever the ring shows; the ring restarts from empty.
    void update() override;
    // While dashing: the ground probe and the dash velocity.
    void fixedUpdate() override;

    // The burst begins (called by the dash clip).
    void Started_Dash();
    // The burst ends and movement comes back (the dash clip's end, or an obstacle
    // hit during the burst).
    void OpenController();
    // Starts refilling the ring from where it is, with the step starting over.
    void CoolDown();
    // One refill step (a repeating call, once per frame of game time).
    void Cooldown_Amount();

private:
    void showEffect(bool shown);
    float verticalVelocity() const;
};

} // namespace game
