#pragma once
// The fly button of the view from above. Held, the bird flaps; after 3 s of game
// time held it glides, then glides 7 s and flaps 2 s in turn (real time) while the
// button stays held. Released, the bird hovers.

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

namespace game {

class MoveButton : public engine::Behaviour {
public:
    // The first fly button, filled on its first frame.
    static engine::Ref<MoveButton> instance;

    bool pressed = false;
    bool countDown = false; // the first-glide timer runs
    float _time = 0.0f;     // seconds held, for the first glide
    bool move_change_Anim = false;

    void start() override;
    void update() override;
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
    // Hidden while held (the pause, the switch back to the character's view), the
    // button lets go: no lift reaches a hidden button, and the bird would fly on.
    void onDisable() override;

    // Idle, Flying, Floating and Moving of the bird's record.
    void SetState(bool Idle, bool SlowRun, bool FastRun, bool Moving);
    // The flap/glide timetable. Releasing the button does not end a running one; its
    // steps only act while the button is held. Several may run at once.
    engine::Task Moving_Change_Anim();

private:
    void release();
};

} // namespace game
