// The character's animation parameters and one-shot reactions, on the test
// character's animation controller, and the pressed look of on-screen buttons.

#include "arena.hpp"
#include "support/case_name.hpp"

#include "engine/anim/animation.hpp"
#include "engine/scene/registry.hpp"
#include "game/character/char_animation.hpp"

namespace {

using chartest::ArenaTest;
using game::CharAnimation;

// Drives a character through touches and direct trigger calls, then checks three places that must
// agree: the animator's parameters and current state, the movement record in state, and whether
// the controller is enabled. SetTrigger and ResetTrigger act at once on the controller and the
// record, so those are checked without a frame between, while the animator's current state is read
// only after a frame has run. The fixture at the end uses the same arena to swap a button's two
// looks by touch.
class Animation : public ArenaTest {
protected:
    void SetUp() override {
        ArenaTest::SetUp();
        anim = character->getComponent<CharAnimation>();
        animator = character->getComponent<engine::Animator>();
        ASSERT_NE(anim, nullptr);
        ASSERT_NE(animator, nullptr);
        ASSERT_EQ(anim->_animator.get(), animator);
    }
    CharAnimation* anim = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(Animation, ParametersFollowTheMovementRecordAfterEveryFrame) {
    frame();
    EXPECT_TRUE(animator->getBool("Idle"));
    EXPECT_FALSE(animator->getBool("Moving"));
    EXPECT_EQ(animator->getFloat("MovementSpeed"), 0.0f);

    // With the 120 pixel ring the finger moves by (36, -48) pixels. The deflection is 0.5 long, so
    // a speed of -0.4 can only be its vertical part.
    holdStick({0.3f, -0.4f});
    EXPECT_FALSE(animator->getBool("Idle"));
    EXPECT_TRUE(animator->getBool("Moving"));
    // The stick's signed vertical value, not the length of the deflection.
    EXPECT_FLOAT_EQ(animator->getFloat("MovementSpeed"), -0.4f);
    frames(2);
    EXPECT_EQ(animator->currentState(), "Run");

    touchUp(1, kStickAt);
    frame();
    EXPECT_TRUE(animator->getBool("Idle"));
    EXPECT_FALSE(animator->getBool("Moving"));
    EXPECT_EQ(animator->getFloat("MovementSpeed"), 0.0f);
}

TEST_F(Animation, TheHitReactionStopsMovementUntilItIsCleared) {
    anim->SetTrigger("ReceivingAnUpperCut");
    EXPECT_FALSE(controller->enabled());
    EXPECT_TRUE(state->ReceivingAnUpperCut);
    EXPECT_TRUE(animator->getBool("ReceivingAnUpperCut"));
    frame();
    EXPECT_EQ(animator->currentState(), "Hit");

    // Held stick meanwhile: the record changes, the character does not run.
    holdStick({0.0f, 1.0f});
    // Taken after holdStick's two frames, with the stick still held fully forward.
    const glm::vec3 p = character->position();
    frames(5);
    EXPECT_NEAR(character->position().z, p.z, 1e-3);

    anim->ResetTrigger("ReceivingAnUpperCut");
    EXPECT_TRUE(controller->enabled());
    EXPECT_FALSE(state->ReceivingAnUpperCut);
    EXPECT_FALSE(animator->getBool("ReceivingAnUpperCut"));
    frames(5);
    // The stick is still held, so no new touch is needed. Five frames are 0.1 s, so this asks for
    // an average above 2 units a second.
    EXPECT_GT(character->position().z, p.z + 0.2f);
}

TEST_F(Animation, AClearedTriggerThatWasNotTakenFiresNothing) {
    anim->SetTrigger("ReceivingAnUpperCut");
    // No frame has let the animator act on the trigger yet, so the reset has to withdraw it, or
    // the next frame would enter Hit.
    anim->ResetTrigger("ReceivingAnUpperCut"); // in the same frame
    frame();
    EXPECT_EQ(animator->currentState(), "Idle");
}

TEST_F(Animation, TheDashStopsMovementWithoutTheHitFlag) {
    anim->SetTrigger("Dash");
    EXPECT_FALSE(controller->enabled());
    EXPECT_FALSE(state->ReceivingAnUpperCut);
    frame();
    EXPECT_EQ(animator->currentState(), "Dash");
    // Only the hit reaction is cleared here; the dash gives movement back itself.
    anim->ResetTrigger("Dash");
    EXPECT_FALSE(controller->enabled());
}

class AnimationOtherText : public Animation, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnimationOtherText, DoesNothing) {
    anim->SetTrigger(GetParam());
    EXPECT_TRUE(controller->enabled());
    EXPECT_FALSE(state->ReceivingAnUpperCut);
    // Switched off by hand so that a ResetTrigger that wrongly gave movement back would show.
    controller->setEnabled(false);
    anim->ResetTrigger(GetParam());
    EXPECT_FALSE(controller->enabled());
    frame();
    EXPECT_EQ(animator->currentState(), "Idle");
}

INSTANTIATE_TEST_SUITE_P(Texts, AnimationOtherText,
                         ::testing::Values("", "dash", "Hit", "ReceivingAnUppercut",
                                           "ReceivingAnUpperCut "),
                         [](const auto& caseInfo) {
                             // GoogleTest wants non-empty names without spaces, so the empty text
                             // and the one with a trailing space cannot serve as names unchanged.
                             return testsupport::literalName(caseInfo.param);
                         });

TEST_F(Animation, TheHitClipsEndGivesMovementBackThroughItsEvent) {
    // The test clip calls ResetTrigger("ReceivingAnUpperCut") at its end, as scene
    // data does, through the registered operation.
    anim->SetTrigger("ReceivingAnUpperCut");
    // 40 frames of 0.02 s make 0.8 s, which leaves 0.3 s beyond the clip's length for its event to
    // arrive.
    frames(40); // the clip is 0.5 s long
    EXPECT_TRUE(controller->enabled());
    EXPECT_FALSE(state->ReceivingAnUpperCut);
}

TEST_F(Animation, TheOperationsAreCallableFromSceneData) {
    EXPECT_TRUE(engine::invokeMethod(*anim, "SetTrigger", "Dash"));
    EXPECT_FALSE(controller->enabled());
    // The dash leaves the controller off and resetting it would not help, so it is put back by
    // hand.
    controller->setEnabled(true);
    EXPECT_TRUE(engine::invokeMethod(*anim, "SetTrigger", "ReceivingAnUpperCut"));
    EXPECT_TRUE(state->ReceivingAnUpperCut);
    EXPECT_TRUE(engine::invokeMethod(*anim, "ResetTrigger", "ReceivingAnUpperCut"));
    EXPECT_FALSE(state->ReceivingAnUpperCut);
}

// ---------------------------------------------------------------------------

class PressedLook : public ArenaTest {
protected:
    // The lookup must find inactive objects too, since one of the two looks is off at every check.
    // The result is dereferenced unchecked, so the arena has to contain both names.
    engine::GameObject& pressedLook() { return *find("Pressed"); }
    engine::GameObject& normalLook() { return *find("Normal"); }
    static constexpr glm::vec2 kButtonAt{930.0f, 150.0f};
};

TEST_F(PressedLook, SwapsWhileAFingerIsOnTheButton) {
    EXPECT_FALSE(pressedLook().activeSelf());
    EXPECT_TRUE(normalLook().activeSelf());

    touchDown(1, kButtonAt);
    frame();
    EXPECT_TRUE(pressedLook().activeSelf());
    EXPECT_FALSE(normalLook().activeSelf());

    // Lifted after sliding off the button: the up still comes back to it.
    touchMove(1, {600, 900});
    frame();
    EXPECT_TRUE(pressedLook().activeSelf());
    touchUp(1, {600, 900});
    frame();
    EXPECT_FALSE(pressedLook().activeSelf());
    EXPECT_TRUE(normalLook().activeSelf());
}

} // namespace
