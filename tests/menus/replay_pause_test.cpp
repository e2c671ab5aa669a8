// The replay controls' pause and exit, tapped by name while a replay of a lost
// attempt plays: pause holds every frame of the game, continue goes on, exit
// runs the rest at once and leaves the lose menu as the attempt did.

#include "replay_harness.hpp"

namespace {

using game::ReplayControls;
using game::ReplayPlayer;
using replaytest::ReplayMenus;

TEST_F(ReplayMenus, PauseHoldsTheReplayAndExitGoesStraightBackToTheMenu) {
    loseLevel2();
    if (HasFatalFailure()) {
        return;
    }
    tap(*hub->LoseMenu->find("ReplayButton"));
    for (int i = 0; i < 400; ++i) {
        step();
    }
    ASSERT_TRUE(ReplayPlayer::shared().playing());

    tapLive(control("ReplayPause"));
    EXPECT_TRUE(ReplayPlayer::shared().paused());
    EXPECT_EQ(control("ReplayPause").getComponent<engine::Image>()->sprite, "play");
    const std::uint64_t held = ReplayPlayer::shared().framesPlayed();
    for (int i = 0; i < 30; ++i) {
        step();
    }
    EXPECT_EQ(ReplayPlayer::shared().framesPlayed(), held);

    tapLive(control("ReplayPause"));
    EXPECT_FALSE(ReplayPlayer::shared().paused());
    EXPECT_EQ(control("ReplayPause").getComponent<engine::Image>()->sprite, "pause");
    for (int i = 0; i < 30; ++i) {
        step();
    }
    EXPECT_GT(ReplayPlayer::shared().framesPlayed(), held);

    // On a keyboard: Space pauses and continues as well.
    const auto press = [this](engine::Key key) {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = key;
        eng.input().queue(e);
        e.kind = engine::InputEvent::Kind::KeyUp;
        eng.input().queue(e);
        step();
    };
    press(engine::Key::Space);
    EXPECT_TRUE(ReplayPlayer::shared().paused());
    press(engine::Key::Space);
    EXPECT_FALSE(ReplayPlayer::shared().paused());

    // Exit: the rest runs at once and the lose menu is back.
    tapLive(control("ReplayExit"));
    for (int i = 0; i < 5 && ReplayControls::instance.get(); ++i) {
        step();
    }
    EXPECT_EQ(ReplayControls::instance.get(), nullptr);
    EXPECT_FALSE(ReplayPlayer::shared().playing());
    hub = game::Objects::instance.get();
    EXPECT_TRUE(hub->LoseMenu->activeInHierarchy());
}

} // namespace
