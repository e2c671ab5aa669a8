#pragma once
// A real level scene played up to the view from above: the fly-over waited out, the
// skill shop closed and the view switched with the in-game screen's view-switch
// call, as the button does. Fingers go through the platform's event queue.

#include "played_level.hpp"

#include "engine/anim/animation.hpp"
#include "engine/ui/ui.hpp"
#include "game/bird/bird_controller.hpp"
#include "game/bird/bird_state.hpp"
#include "game/bird/bird_turn.hpp"
#include "game/bird/bobbing.hpp"
#include "game/bird/move_button.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/screens/fade_controller.hpp"

namespace birdtest {

class BirdView : public PlayedLevel {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 5));
        ASSERT_NO_FATAL_FAILURE(playFromTheShop());
        ASSERT_NO_FATAL_FAILURE(switchView());
        bird = hub->_bird.get();
        ASSERT_NE(bird, nullptr);
        state = game::BirdState::instance.get();
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(&state->gameObject(), bird);
        button = game::MoveButton::instance.get();
        ASSERT_NE(button, nullptr);
        turn = hub->birdController->getComponent<game::BirdTurn>();
        ASSERT_NE(turn, nullptr);
        animator = bird->getComponent<engine::Animator>();
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(state->Idle);
    }

    // The view-switch button's call, then the fade until it is done.
    void switchView() {
        auto* canvas = game::CanvasController::_canvasController.get();
        ASSERT_NE(canvas, nullptr);
        canvas->SwitchCam();
        auto* fade = game::FadeController::instance.get();
        ASSERT_NE(fade, nullptr);
        ASSERT_TRUE(runUntil([&] { return fade->FadeState.empty(); }, 10.0, 0.02));
    }

    glm::vec2 flyButtonPoint() const {
        auto* rect = button->gameObject().getComponent<engine::RectTransform>();
        const glm::vec2 p = rect->screenRect().center();
        EXPECT_EQ(engine::ui::elementAt(p), &button->gameObject()) << "the fly button is covered";
        return p;
    }
    void holdFly(std::int64_t finger = 1) { touchDown(finger, flyButtonPoint()); }
    void releaseFly(std::int64_t finger = 1) { touchUp(finger, flyButtonPoint()); }

    engine::GameObject* bird = nullptr;
    game::BirdState* state = nullptr;
    game::MoveButton* button = nullptr;
    game::BirdTurn* turn = nullptr;
    engine::Animator* animator = nullptr;
};

} // namespace birdtest
