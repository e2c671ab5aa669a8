// Ghost in a real level scene: the see-through character passes the walls on layer
// 13 for 100 seconds of game time and no longer, other walls stay solid, and the
// new life bought by a rewarded advert passes them for a second and a half.

#include "skills_harness.hpp"

#include "game/level/timer.hpp"
#include "game/state/game_manager.hpp"

namespace skillstest {
namespace {

constexpr glm::vec3 kCourse{500.0f, 0.0f, 500.0f};
constexpr int kWalls = 13;

class GhostTest : public SkillsTest {
protected:
    // A floor and, across it at x + 3, a thin wall on the given layer.
    void course(int wallLayer) {
        box("Course Floor", kCourse + glm::vec3(0, -0.1f, 0), {40, 0.2f, 40}, "Ground", 11);
        box("Course Base", kCourse + glm::vec3(0, -0.6f, 0), {40, 1.0f, 40}, "Ground", 11);
        box("Wall", kCourse + glm::vec3(3.0f, 1.5f, 0), {0.4f, 3, 10}, "Untagged", wallLayer);
        pusher = &world().createObject("Pusher").addComponent<Pusher>();
        pusher->body = body;
    }
    // Walks the character at the wall from x + 1 for a second and a half; true when
    // it came out on the far side.
    bool walksThrough() {
        place(kCourse + glm::vec3(1.0f, 0, 0), 90.0f, 5);
        pusher->push = {4.0f, 0.0f, 0.0f};
        frames(90);
        pusher->push = glm::vec3(0.0f);
        frame();
        return character->position().x > kCourse.x + 3.2f + 0.35f;
    }
    void pressGhost() {
        tap(skillsButton());
        frames(20);
        tap(skillButton("GhostSkill"));
    }
    engine::Image& gauge() { return *canvas->ghostCoolDown; }

    Pusher* pusher = nullptr;
};

TEST_F(GhostTest, GhostPassesLayer13WallsForOneHundredSecondsOfGameTime) {
    game::SecurePrefs::SetInt(game::keys::GhostPower, 2);
    play();
    course(kWalls);
    ASSERT_FALSE(walksThrough()) << "the wall stops the character before Ghost";

    pressGhost();
    const double since = world().time().time;
    ASSERT_TRUE(skills().Ghost);
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::GhostPower, 0), 1);
    EXPECT_FLOAT_EQ(ghostLook(), 0.7f);
    EXPECT_GT(gauge().fillAmount, 0.99f);
    EXPECT_TRUE(walksThrough());

    // A second press while it runs spends nothing.
    canvas->Pressed_GhostSkill();
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::GhostPower, 0), 1);

    // Just before the 100 seconds are up: still see-through, still passing.
    framesUntil([&] { return world().time().time - since >= 97.0; }, 7000);
    EXPECT_NEAR(gauge().fillAmount, 0.03f, 0.002f) << "1 % per second";
    ASSERT_TRUE(skills().Ghost);
    EXPECT_TRUE(walksThrough());
    EXPECT_LT(world().time().time - since, 100.0);

    // Then the gauge is empty and the wall stops the character again.
    const int left = framesUntil([&] { return !skills().Ghost; }, 600);
    EXPECT_NEAR(world().time().time - since, 100.0, 0.05);
    EXPECT_LT(left, 600);
    EXPECT_EQ(gauge().fillAmount, 0.0f);
    EXPECT_EQ(ghostLook(), 1.0f);
    EXPECT_FALSE(canvas->isInvoking());
    EXPECT_FALSE(physics().layerCollisionIgnored(2, kWalls));
    EXPECT_FALSE(walksThrough());

    // Used up, it can be used again with the charge left.
    canvas->Pressed_GhostSkill();
    EXPECT_TRUE(skills().Ghost);
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::GhostPower, 0), 0);
}

TEST_F(GhostTest, OtherWallsStaySolidAndAPausedGameHoldsTheGauge) {
    game::SecurePrefs::SetInt(game::keys::GhostPower, 1);
    play();
    course(0);
    pressGhost();
    ASSERT_TRUE(skills().Ghost);
    EXPECT_FALSE(walksThrough()) << "only layer 13 lets Ghost through";

    const float before = gauge().fillAmount;
    world().time().timeScale = 0.0f;
    frames(300);
    EXPECT_EQ(gauge().fillAmount, before);
    EXPECT_TRUE(skills().Ghost);
    world().time().timeScale = 1.0f;
    frames(60);
    EXPECT_NEAR(gauge().fillAmount, before - 0.01f, 0.001f);
}

TEST_F(GhostTest, ANewLifePassesTheWallsForASecondAndAHalf) {
    play();
    course(kWalls);
    // Lost: the lose menu up, the in-game screen and the countdown gone.
    hub->LoseMenu->setActive(true);
    hub->InGameCanvas->setActive(false);
    controller->setEnabled(false);
    game::GameManager& manager = *game::GameManager::instance;

    place(kCourse + glm::vec3(2.4f, 0, 0), 90.0f, 5); // just short of the wall
    manager.WatchedAds_Continue("Reborn");
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    EXPECT_TRUE(hub->InGameCanvas->activeSelf());
    EXPECT_TRUE(controller->enabled());
    EXPECT_FLOAT_EQ(ghostLook(), 0.7f);
    EXPECT_TRUE(physics().layerCollisionIgnored(2, kWalls));
    pusher->push = {4.0f, 0.0f, 0.0f};
    frames(60);
    EXPECT_GT(character->position().x, kCourse.x + 3.2f + 0.35f) << "through within the grace";
    pusher->push = glm::vec3(0.0f);
    framesUntil([&] { return !physics().layerCollisionIgnored(2, kWalls); }, 120);
    EXPECT_EQ(ghostLook(), 1.0f);
    EXPECT_FALSE(walksThrough());
}

TEST_F(GhostTest, MoreTimeSetsTheCountdownToThirtySeconds) {
    play();
    game::Timer& countdown = *hub->gameObject().getComponent<game::Timer>();
    countdown._Time = 0;
    countdown.setEnabled(false);
    game::GameManager::instance->WatchedAds_Continue("Time");
    EXPECT_EQ(countdown._Time, 30);
    EXPECT_TRUE(countdown.enabled());
    EXPECT_FALSE(physics().layerCollisionIgnored(2, kWalls)) << "no grace for more time";
}

} // namespace
} // namespace skillstest
