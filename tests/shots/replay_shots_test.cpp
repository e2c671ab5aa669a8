// A replay playing, drawn in portrait and in landscape: a won attempt at level 2 (a
// finger closes the skill shop, a thumb runs the stick), then the win menu's REPLAY.
// Part way through the replay the picture shows the game as the attempt showed it with
// the controls over it: every pixel the controls change lies in their strip, the label
// and the buttons are drawn, and the game's own screen is still drawn beside them.

#include "shot_harness.hpp"

#include "game/screens/replay_controls.hpp"
#include "game/state/replay.hpp"
#include "support/end_trigger.hpp"
#include "support/kept_replays.hpp"
#include "support/steer.hpp"

#include <unistd.h>

namespace shots {
namespace {

using game::ReplayControls;
using game::ReplayPlayer;

struct ReplayCase {
    const char* name;
    int width, height;
};

class ReplayShot : public LevelShot, public testing::WithParamInterface<ReplayCase> {
protected:
    engine::GameObject* endTrigger() {
        return testsupport::activeEndTrigger(hub->gameObject());
    }

    static engine::GameObject& control(ReplayControls& controls, const std::string& name) {
        engine::GameObject* found = controls.gameObject().find("ReplayStrip/" + name);
        if (!found) {
            throw std::runtime_error("no '" + name + "' on the replay controls");
        }
        return *found;
    }

    testsupport::KeptReplays kept_{eng, "replay-shots"};
};

TEST_P(ReplayShot, TheControlsLieOverTheReplayedGameInTheirStrip) {
    const ReplayCase c = GetParam();
    open(c.width, c.height, 3, 2);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The attempt, undrawn (only the replay's pictures matter here).
    eng.world().removeService(window.get());
    playFromTheShop();
    ASSERT_NE(endTrigger(), nullptr);
    const glm::vec3 start = hub->_character->position();
    const glm::vec3 end = endTrigger()->position();
    const float up = -std::abs(end.x - start.x);
    testsupport::Thumb thumb(eng.input());
    ASSERT_TRUE(thumb.run(
        {{start.x, start.y, start.z + up}, {end.x, start.y, start.z + up}, {end.x, start.y, end.z}},
        [this] { frame(); }, [this] { return hub->YOUWINMenu->activeSelf(); }, 60 * 60))
        << "the attempt never reached the end trigger";
    frames(3);
    eng.addService(window.get());
    engine::GameObject* replay = hub->YOUWINMenu->find("Panel/ReplayButton");
    ASSERT_NE(replay, nullptr);
    const std::uint64_t drawnAtTap = window->framesDrawn();
    tap(*replay);
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    // The recording's frames before the attempt's skill shop run at once, undrawn.
    eng.frame();
    EXPECT_GE(ReplayPlayer::shared().framesPlayed(), ReplayPlayer::shared().attemptStartFrame());
    EXPECT_LE(window->framesDrawn() - drawnAtTap, 4u);

    // Into the replayed run: the in-game screen up, the character on its way.
    const auto running = [] {
        game::Objects* now = game::Objects::instance.get();
        engine::GameObject* pause = now ? now->InGameCanvas->find("PauseButton") : nullptr;
        return pause && testsupport::onTop(*pause);
    };
    for (int i = 0; i < 1500 && !running(); ++i) {
        eng.frame();
    }
    ASSERT_TRUE(running()) << "the replay never reached the attempt's run";
    for (int i = 0; i < 40; ++i) {
        eng.frame();
    }
    ASSERT_TRUE(ReplayPlayer::shared().playing());
    hub = game::Objects::instance.get();
    ReplayControls* controls = ReplayControls::instance.get();
    ASSERT_NE(controls, nullptr);

    const engine::Bitmap shot = picture();
    keep(shot, std::string("replay-") + c.name);
    engine::GameObject& strip = *controls->gameObject().find("ReplayStrip");
    const engine::Bitmap bare = without(partsOf<engine::Graphic>(controls->gameObject()));
    keep(bare, std::string("replay-") + c.name + "-without-controls");
    const Change change = changed(shot, bare);
    const PixelBox stripBox = toPixels(engine::ui::screenRectOf(strip), shot.height);
    ASSERT_FALSE(change.box.empty()) << "the controls draw nothing";
    EXPECT_EQ(change.countIn(stripBox.grown(2)), static_cast<int>(change.pixels.size()))
        << "the controls change pixels outside their strip";
    for (const char* part : {"ReplayLabel", "ReplayProgress", "ReplayPause", "ReplayExit"}) {
        const PixelBox box = toPixels(engine::ui::screenRectOf(*strip.find(part)), shot.height);
        EXPECT_GE(change.countIn(box), box.width() * box.height() / 20)
            << part << " is hardly drawn";
    }
    // The game's own screen is drawn as the attempt drew it, beside the strip.
    const engine::GameObject* gamePause = hub->InGameCanvas->find("PauseButton");
    const PixelBox pauseBox = toPixels(engine::ui::screenRectOf(*gamePause), shot.height);
    EXPECT_EQ(change.countIn(pauseBox), 0);
    int drawn = 0;
    for (int y = pauseBox.y0; y <= pauseBox.y1; ++y) {
        for (int x = pauseBox.x0; x <= pauseBox.x1; ++x) {
            const Rgb px = at(shot, x, y);
            drawn += px.b > px.r + 0.2f ? 1 : 0; // the blue round button
        }
    }
    EXPECT_GE(drawn, pauseBox.width() * pauseBox.height() / 4) << "the game's pause button";

    // Exit: the rest of the replay runs at once, undrawn, and the win menu is drawn.
    const std::uint64_t drawnBefore = window->framesDrawn();
    testsupport::tap(eng.input(), control(*controls, "ReplayExit"), [this] { eng.frame(); });
    for (int i = 0; i < 5 && ReplayControls::instance.get(); ++i) {
        eng.frame();
    }
    EXPECT_EQ(ReplayControls::instance.get(), nullptr);
    EXPECT_TRUE(ReplayPlayer::shared().finished());
    EXPECT_LE(window->framesDrawn() - drawnBefore, 4u) << "the skipped frames were drawn";
    eng.frame();
    hub = game::Objects::instance.get();
    EXPECT_TRUE(testsupport::onTop(*hub->YOUWINMenu->find("Panel/ReplayButton")));
    EXPECT_GT(window->framesDrawn(), drawnBefore);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReplayShot,
                         ::testing::Values(ReplayCase{"portrait", 540, 960},
                                           ReplayCase{"landscape", 1280, 720}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace shots
