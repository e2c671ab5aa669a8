// The cover behind every change of view, and the view switch of the in-game screen.

#include "attempt_harness.hpp"

#include "game/powerups/canvas_controller.hpp"

#include <glm/geometric.hpp>

namespace attempttest {
namespace {

class Fade : public AttemptTest {
protected:
    // Brings level 1 to the point where the player has control and no cover is left from the
    // fly-over. The tests count frames or start a change of their own, so a fade still running
    // would spoil both.
    void startPlay() {
        load(1);
        flyOver();
        closeShop();
        framesUntil([&] { return fade().FadeState.empty(); }, 200);
        ASSERT_EQ(fade().FadeState, "");
    }
    // Starts a fade by hand with the same four values the fly-over sets for its own: image shown,
    // alpha 0, state "In" and the name of the change. That name decides what happens at full
    // cover.
    void ask(const std::string& change) {
        fade().FadeIMG->setActive(true);
        fade().alpha = 0.0f;
        fade().FadeState = "In";
        fade().Fade_From_To = change;
    }
    // Reads the colour of the image itself, not the fade's alpha field, to show that the value
    // reaches what is drawn.
    float coverOpacity() { return fade().FadeIMG->getComponent<engine::Image>()->color.a; }
    game::CanvasController& canvas() { return *inGame().getComponent<game::CanvasController>(); }
    engine::Color bodyTint() {
        return character()
            .child(0)
            ->getComponent<engine::SkinnedMeshRenderer>()
            ->material()
            .getColor("Color_A5BA270C");
    }
};

TEST_F(Fade, CoverRisesIn53FramesAndFallsIn27) {
    startPlay();
    // A name that matches no change, so only the cover's timing is measured. At 60 frames per
    // second, 53 frames are about 0.88 s and 27 about 0.45 s.
    ask("none of the four");
    const int in = framesUntil([&] { return fade().FadeState == "Out"; });
    EXPECT_EQ(in, 53);
    EXPECT_GT(coverOpacity(), 0.99f);
    const int out = framesUntil([&] { return fade().FadeState.empty(); });
    EXPECT_EQ(out, 27);
    // The fall ends a little above zero; hiding the image takes away what is left of the cover.
    EXPECT_LT(fade().alpha, 0.1f);
    EXPECT_FALSE(fade().FadeIMG->activeSelf());
}

TEST_F(Fade, UnknownChangeLeavesTheViewAsItWas) {
    startPlay();
    ask("BirdToMoon");
    framesUntil([&] { return fade().FadeState.empty(); });
    EXPECT_TRUE(hub().char_Cam->activeSelf());
    EXPECT_FALSE(hub().bird_Cam->activeSelf());
    EXPECT_TRUE(character().activeSelf());
    EXPECT_TRUE(inGame().activeSelf());
}

TEST_F(Fade, StandsStillWhileThePauseHoldsTime) {
    startPlay();
    ask("none");
    // Ten of the 53 rising frames, so the cover is partly up when time stops and could still move
    // either way.
    frames(10);
    const float held = fade().alpha;
    world().time().timeScale = 0.0f;
    frames(100);
    EXPECT_EQ(fade().alpha, held);
    world().time().timeScale = 1.0f;
    frame();
    EXPECT_GT(fade().alpha, held);
}

TEST_F(Fade, FirstSwitchLooksAtTheCharacterFromTheLevelsBirdPosition) {
    startPlay();
    canvas().SwitchCam();
    EXPECT_TRUE(canvas().switchCamLevel);
    EXPECT_EQ(fade().Fade_From_To, "PlayerToLabyrinth");
    // SwitchCam only sets its flag and names the change. The cameras, screen parts and character
    // are checked once the state turns to "Out", when the cover has been full.
    framesUntil([&] { return fade().FadeState == "Out"; });
    EXPECT_FALSE(hub().char_Cam->activeSelf());
    EXPECT_TRUE(hub().bird_Cam->activeSelf());
    EXPECT_TRUE(hub()._bird->activeSelf());
    EXPECT_FALSE(hub().Joystick->activeSelf());
    EXPECT_FALSE(inGame().child(5)->child(3)->activeSelf()) << "no dash from above";
    EXPECT_EQ(fade().count, 1);
    EXPECT_EQ(bodyTint(), *engine::parseHtmlColor("#004DFF"));
    EXPECT_EQ(character().child(1)->localScale(), glm::vec3(2.0f));
    EXPECT_EQ(character().child(0)->layer(), engine::layers::fromName("OutChar"));
    // Measured from the level's bird position, where the first switch places the view. A dot
    // product above 0.999 allows an error of about 2.5 degrees.
    const glm::vec3 d = glm::normalize(character().position() - hub().currentBirdPos);
    EXPECT_GT(glm::dot(hub().bird_Cam->forward(), d), 0.999f);
}

TEST_F(Fade, SecondSwitchReturnsToTheCharactersView) {
    startPlay();
    canvas().SwitchCam();
    // Lets the first fade finish completely before asking for the way back.
    framesUntil([&] { return fade().FadeState.empty(); });
    canvas().SwitchCam();
    EXPECT_EQ(fade().Fade_From_To, "LabyrinthToPlayer");
    framesUntil([&] { return fade().FadeState.empty(); });
    EXPECT_FALSE(canvas().switchCamLevel);
    EXPECT_TRUE(hub().char_Cam->activeSelf());
    EXPECT_FALSE(hub().bird_Cam->activeSelf());
    EXPECT_FALSE(hub()._bird->activeSelf());
    EXPECT_TRUE(hub().Joystick->activeSelf());
    EXPECT_TRUE(inGame().child(5)->child(3)->activeSelf());
    EXPECT_EQ(bodyTint(), *engine::parseHtmlColor("#000000"));
    EXPECT_EQ(character().child(1)->localScale(), glm::vec3(1.0f));
    EXPECT_EQ(character().child(0)->layer(), engine::layers::fromName("Ignore Raycast"));
}

TEST_F(Fade, LaterSwitchesTurnTheBirdCameraFromWhereItIs) {
    startPlay();
    // Goes to the bird's view and back, which leaves count at 1. The third switch below makes it
    // 2, so only switches to the bird's view are counted.
    for (int i = 0; i < 2; ++i) {
        canvas().SwitchCam();
        framesUntil([&] { return fade().FadeState.empty(); });
    }
    hub().bird_Cam->setPosition(character().position() + glm::vec3(10, 10, 0));
    canvas().SwitchCam();
    framesUntil([&] { return fade().FadeState == "Out"; });
    EXPECT_EQ(fade().count, 2);
    // Here the direction starts at the camera's own position, not at currentBirdPos as for the
    // first switch.
    const glm::vec3 d = glm::normalize(character().position() - hub().bird_Cam->position());
    EXPECT_GT(glm::dot(hub().bird_Cam->forward(), d), 0.999f);
}

} // namespace
} // namespace attempttest
