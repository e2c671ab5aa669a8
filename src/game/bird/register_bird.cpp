/*
 * Registers the bird's components, the hint and the dissolve effect with the engine under string
 * names, along with fields and methods. The strings stand apart from the C++ identifiers: renaming
 * a member changes the pointer here, not the registered name.
 */
#include "game/bird/register_bird.hpp"

#include "engine/scene/registry.hpp"
#include "engine/render/render.hpp"
#include "game/bird/bird_controller.hpp"
#include "game/bird/bird_state.hpp"
#include "game/bird/bird_turn.hpp"
#include "game/bird/bobbing.hpp"
#include "game/bird/move_button.hpp"
#include "game/powerups/dissolve.hpp"
#include "game/powerups/hint.hpp"

namespace game {

void registerBird(engine::Registry& r) {
    // MoveButton's start overwrites these four flags with the hovering state when it finds the
    // record.
    r.add<BirdState>("BirdState")
        .field("Idle", &BirdState::Idle)
        .field("Flying", &BirdState::Flying)
        .field("Floating", &BirdState::Floating)
        .field("Moving", &BirdState::Moving);
    // slowFly defaults to 0, which keeps the bird in place until a value is set. The mover is not
    // listed, as start looks it up.
    r.add<BirdController>("BirdController")
        .field("slowFly", &BirdController::slowFly)
        .field("_mainCamera", &BirdController::_mainCamera);
    r.add<BirdAnimController>("BirdAnimController");
    r.add<MoveButton>("MoveButton")
        .field("pressed", &MoveButton::pressed)
        .field("countDown", &MoveButton::countDown)
        .field("_time", &MoveButton::_time)
        .field("move_change_Anim", &MoveButton::move_change_Anim);
    // start sets find_Touch to true whatever it held before. _speed defaults to 0, which leaves x
    // unchanged.
    r.add<BirdTurn>("BirdTurn")
        .field("x", &BirdTurn::x)
        .field("_speed", &BirdTurn::_speed)
        .field("finger_ID", &BirdTurn::finger_ID)
        .field("find_Touch", &BirdTurn::find_Touch)
        .field("return_To_Idle", &BirdTurn::return_To_Idle);
    // With totalAxes at its default of 0 the wave is flat, and the height stays at midPoint even
    // with doBob on.
    r.add<Bobbing>("Bobbing")
        .field("timer", &Bobbing::timer)
        .field("booblingSpeed", &Bobbing::booblingSpeed)
        .field("booblingAmount", &Bobbing::booblingAmount)
        .field("midPoint", &Bobbing::midPoint)
        .field("totalAxes", &Bobbing::totalAxes)
        .field("doBob", &Bobbing::doBob);
}

void registerHints(engine::Registry& r) {
    r.add<Hint>("Hint")
        .field("hint_shader", &Hint::hint_shader)
        .field("normal_Shader", &Hint::normal_Shader)
        .method("Show_Hint", &Hint::Show_Hint)
        .method("ResetHints", &Hint::ResetHints);
    r.add<Dissolve>("Dissolve")
        .field("dissolve_value", &Dissolve::dissolve_value)
        .method("StartDissolve", &Dissolve::StartDissolve)
        .method("Dissolving", &Dissolve::Dissolving)
        .method("Dissolve_Res", &Dissolve::Dissolve_Res);
}

} // namespace game
