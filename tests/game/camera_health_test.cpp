// The follow camera's turning limits and wall pull-in, and the character's health
// bars, heals, tint and death, with real frames and physics.

#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/storage/prefs_store.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/character/fixed_touch_field.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <vector>

namespace {

using engine::GameObject;
using game::CameraController;
using game::CharHealth;
using game::FixedTouchField;

// Every test steps the world by this fixed amount, so frame counts read as time: 60 calls are one
// second and 120 are two.
constexpr double kFrame = 1.0 / 60.0;

class CameraTest : public ::testing::Test {
protected:
    // Builds only what the cameras share. Each test makes its own camera through camera(), because
    // the limits differ between the bird camera and the character camera.
    void SetUp() override {
        game::startUp();
        GameObject& fieldObject = world.createObject("Touch field");
        field = &fieldObject.addComponent<FixedTouchField>();
        followPoint = &world.createObject("Follow point");
        followPoint->setPosition({0.0f, 1.5f, 0.0f});
        chest = &world.createObject("Chest");
        chest->setPosition({0.0f, 1.2f, 0.0f});
    }

    // Only the setup frame runs here, before the target and chest are known. A test that wants the
    // camera's settled place must run another frame first, which is why several call drag with a
    // zero vector before they record a position.
    CameraController& camera(const char* name, bool bird) {
        GameObject& cam = world.createObject(name);
        cam.setPosition({0.0f, 2.0f, -5.0f});
        auto& cc = cam.addComponent<CameraController>();
        cc.birdCam = bird;
        cc.distance = 5.0f;
        cc.camJoy = field;
        world.frame(kFrame); // first frame: no level registry here, so set the points
        cc.target = followPoint;
        cc.playerChestPosition = chest;
        return cc;
    }

    // Writes the drag again before each frame. The value only holds if the test has disabled the
    // touch field, since an enabled one recomputes TouchDist during the frame.
    void drag(glm::vec2 perFrame, int frames) {
        for (int i = 0; i < frames; ++i) {
            field->TouchDist = perFrame;
            world.frame(kFrame);
        }
    }

    // Must stay above physics, which is built from a reference to it. Members are destroyed in
    // reverse order, so physics also goes first. The pointers below do not own their objects.
    engine::World world;
    engine::PhysicsWorld physics{world};
    FixedTouchField* field = nullptr;
    GameObject* followPoint = nullptr;
    GameObject* chest = nullptr;
};

// A negative dragY drives the pitch to its upper limit and a positive one to its lower limit. The
// limit is in degrees, with angles below the horizon reading given as negative numbers.
struct PitchCase {
    const char* name;
    bool bird;
    float dragY;
    float limit;
};

// GoogleTest finds this by argument lookup and prints the case name in a failure instead of the
// struct's raw bytes.
void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << c.name;
}

class CameraPitch : public CameraTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(CameraPitch, NeverLeavesItsLimitsHoweverFarTheDrag) {
    const PitchCase c = GetParam();
    CameraController& cc = camera(c.bird ? "Bird Camera" : "Player Camera", c.bird);
    for (int i = 0; i < 120; ++i) {
        // FixedTouchField recomputes TouchDist every frame; hold the drag ourselves.
        field->setEnabled(false);
        // The sideways part turns the camera as well, so the roll check below is made while both
        // axes are moving.
        field->TouchDist = {3.0f, c.dragY};
        world.frame(kFrame);
        // An Euler angle can read as 356.9 where the limits say -3.1. signedPitch brings it into
        // the signed range, so that plain comparisons work.
        const float pitch = game::signedPitch(cc.gameObject().localEulerAngles().x);
        ASSERT_LE(pitch, c.bird ? 50.0f + 1e-3f : 25.5f + 1e-3f) << "frame " << i;
        ASSERT_GE(pitch, c.bird ? -20.0f - 1e-3f : -3.1f - 1e-3f) << "frame " << i;
        ASSERT_NEAR(cc.gameObject().localEulerAngles().z, 0.0f, 1e-3f);
    }
    // The loop would also pass for a camera that stayed level. This shows that the drag really
    // reached the limit, within a hundredth of a degree.
    EXPECT_NEAR(game::signedPitch(cc.gameObject().localEulerAngles().x), c.limit, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Limits, CameraPitch,
                         ::testing::Values(PitchCase{"CharacterUp", false, -400.0f, 25.5f},
                                           PitchCase{"CharacterDown", false, 400.0f, -3.1f},
                                           PitchCase{"BirdUp", true, -400.0f, 50.0f},
                                           PitchCase{"BirdDown", true, 400.0f, -20.0f}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Only angles above 180 have 360 taken off: 350 becomes -10, while 180 itself stays positive.
TEST(CameraPitchReading, AngleAbove180CountsAsNegative) {
    EXPECT_FLOAT_EQ(game::signedPitch(350.0f), -10.0f);
    EXPECT_FLOAT_EQ(game::signedPitch(25.0f), 25.0f);
    EXPECT_FLOAT_EQ(game::signedPitch(180.0f), 180.0f);
}

TEST_F(CameraTest, WithoutDragTheCharacterCameraKeepsItsAngleAndFollows) {
    field->setEnabled(false);
    CameraController& cc = camera("Player Camera", false);
    const glm::quat before = cc.gameObject().rotation();
    followPoint->setPosition({3.0f, 1.5f, 2.0f});
    drag({0.0f, 0.0f}, 3);
    const glm::quat after = cc.gameObject().rotation();
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(before, after)), 1.0f, 1e-5f);
    // With nothing in the way the camera sits exactly its distance, 5, behind the follow point
    // along its own view direction.
    const glm::vec3 expected = followPoint->position() - cc.gameObject().forward() * 5.0f;
    EXPECT_NEAR(glm::distance(cc.gameObject().position(), expected), 0.0f, 1e-4f);
}

TEST_F(CameraTest, AWallBetweenPullsTheCameraInACoinDoesNot) {
    field->setEnabled(false);
    CameraController& cc = camera("Player Camera", false);
    drag({0.0f, 0.0f}, 1);
    // The unobstructed place, used below as the reference for both the pull-in and the return.
    const glm::vec3 free = cc.gameObject().position();

    // A coin trigger between chest and camera changes nothing.
    GameObject& coin = world.createObject("Coin (3)");
    // Lies between the chest at z = 0 and the camera near z = -5, with a radius of 0.5 around the
    // line between them, so the ray has to meet it.
    coin.setPosition({0.0f, 1.3f, -2.0f});
    auto& coinShape = coin.addComponent<engine::SphereCollider>();
    coinShape.radius = 0.5f;
    coinShape.isTrigger = true;
    drag({0.0f, 0.0f}, 2);
    EXPECT_NEAR(glm::distance(cc.gameObject().position(), free), 0.0f, 1e-4f);

    // A wall does: the camera stands just in front of it. (The ray stops at the
    // first thing it meets, so the coin goes first.)
    coin.setActive(false);
    GameObject& wall = world.createObject("Wall 12");
    // The box is 0.5 deep around z = -3, so the face towards the chest is at -3 + 0.25 = -2.75,
    // the number the checks below use.
    wall.setPosition({0.0f, 1.5f, -3.0f});
    wall.addComponent<engine::BoxCollider>().size = {6.0f, 4.0f, 0.5f};
    drag({0.0f, 0.0f}, 2);
    const glm::vec3 p = cc.gameObject().position();
    EXPECT_GT(p.z, -2.75f - 1e-3f); // on the chest's side of the wall face at z = -2.75
    EXPECT_LT(glm::distance(p, free), glm::distance(free, chest->position()));
    // The normal points along +z, back towards the chest, which shows the camera was stopped by
    // the near face of the wall and not by its side or back.
    EXPECT_NEAR(cc.hitNormal.z, 1.0f, 1e-3f);
    // The camera's sphere stops at the wall: no part of the near plane reaches
    // into the face.
    EXPECT_GT(p.z, -2.75f + CameraController::kCameraRadius - 1e-3f);

    // When the wall goes the camera eases back out rather than jumping.
    wall.setActive(false);
    // A single frame, to catch the camera on its way: it must still be more than 0.05 short of the
    // free place, yet nearer to the chest than that place is.
    drag({0.0f, 0.0f}, 1);
    const glm::vec3 easing = cc.gameObject().position();
    EXPECT_GT(glm::distance(easing, free), 0.05f);
    EXPECT_LT(glm::distance(easing, chest->position()), glm::distance(free, chest->position()));
    // Two seconds are enough for the easing to finish, so the camera must be back within a
    // thousandth of a unit.
    drag({0.0f, 0.0f}, 120);
    EXPECT_NEAR(glm::distance(cc.gameObject().position(), free), 0.0f, 1e-3f);
}

// One wall keeps its collider and place while only its name changes, so any difference in the
// camera's behaviour comes from the name. An answer remembered for the object instead of for the
// name would fail here.
TEST_F(CameraTest, ARenamedWallIsJudgedByItsNewName) {
    field->setEnabled(false);
    CameraController& cc = camera("Player Camera", false);
    drag({0.0f, 0.0f}, 1);
    const glm::vec3 free = cc.gameObject().position();
    GameObject& wall = world.createObject("Wall 12");
    wall.setPosition({0.0f, 1.5f, -3.0f});
    wall.addComponent<engine::BoxCollider>().size = {6.0f, 4.0f, 0.5f};
    // More names than the camera keeps answers for, some met again after others.
    struct Named {
        // pulls is true when the camera must stop in front of an object with this name, and false
        // when it must look through it.
        const char* name;
        bool pulls;
    };
    // "Wall 12" comes back straight after "Coin 12" and again near the end, and "Floor" and "Coin
    // 12" also repeat. A remembered answer must therefore be right both while it is fresh and
    // after other names have come between.
    const std::vector<Named> names = {{"Wall 12", true}, {"Coin 12", false},  {"Wall 12", true},
                                      {"Heal 1", false}, {"Floor", true},     {"Key", false},
                                      {"Block 4", true}, {"diken 2", false},  {"Coin 12", false},
                                      {"Wall 12", true}, {"kapi (1)", false}, {"Floor", true}};
    for (const Named& n : names) {
        wall.setName(n.name);
        if (n.pulls) {
            // Pulling in is quick and needs two frames, but easing back out is gradual, so the
            // other branch waits 120 frames before it compares with the free place.
            drag({0.0f, 0.0f}, 2);
            EXPECT_GT(cc.gameObject().position().z,
                      -2.75f + CameraController::kCameraRadius - 1e-3f)
                << n.name << " pulls the camera in front of it";
        } else {
            drag({0.0f, 0.0f}, 120);
            EXPECT_NEAR(glm::distance(cc.gameObject().position(), free), 0.0f, 1e-3f)
                << "the camera looks through " << n.name;
        }
    }
}

TEST_F(CameraTest, TheSidewaysOffsetNeverPutsTheCameraInsideASideWall) {
    field->setEnabled(false);
    CameraController& cc = camera("Player Camera", false);
    cc.r = 1.0f;
    drag({0.0f, 0.0f}, 1);
    const glm::vec3 free = cc.gameObject().position();
    const glm::vec3 right = cc.gameObject().right();
    // A wall along the view, to the right, whose face is closer than the offset:
    // the wall test covers the place the camera goes to, offset included.
    GameObject& wall = world.createObject("Wall 3");
    // Puts the wall's left face 0.4 to the left of the free place. The box is 1 wide and its
    // centre is 0.5 to the right of faceAt, so the free place itself ends up 0.4 inside the wall.
    const glm::vec3 faceAt = free - right * 0.4f;
    wall.setPosition(faceAt + right * 0.5f);
    // Turned with the camera so that the box's width runs along the camera's right axis. Otherwise
    // the face would not pass through faceAt square to that axis.
    wall.setRotation(cc.gameObject().rotation());
    wall.addComponent<engine::BoxCollider>().size = {1.0f, 6.0f, 20.0f};
    drag({0.0f, 0.0f}, 2);
    const glm::vec3 p = cc.gameObject().position();
    // The dot product is the signed distance from the face along the right axis, negative on the
    // open side. It must be at least the camera's radius there, so the whole sphere stays out and
    // not only its centre.
    EXPECT_LT(glm::dot(p - faceAt, right), -CameraController::kCameraRadius + 1e-3f)
        << "the camera stands in the wall";
}

// ---------------------------------------------------------------------------

class HealthTest : public ::testing::Test {
protected:
    // The preferences go in before any component is made. Body must be the character's first
    // child, because bodyTint() reads child 0. The small bar is chosen before the reset, so each
    // test starts from a full small bar.
    void SetUp() override {
        game::startUp();
        store = engine::makeMemoryPrefs();
        engine::installPrefs(store.get());
        character = &world.createObject("Character");
        GameObject& body = world.createObject("Body", character);
        body.addComponent<engine::SkinnedMeshRenderer>();
        health = &character->addComponent<CharHealth>();
        health->smallBar = &bar("Small bar");
        health->bigBar = &bar("Big bar");
        health->GetImages("Small");
        health->Reset_Health();
        world.frame(kFrame);
    }
    // The installed pointer is not owning, so it is taken out before the fixture destroys the
    // store.
    void TearDown() override { engine::installPrefs(nullptr); }

    // Both bars get the same four image children, so either one can be given to GetImages.
    GameObject& bar(const char* name) {
        GameObject& b = world.createObject(name);
        for (int i = 0; i < 4; ++i) {
            world.createObject("Part " + std::to_string(i), &b).addComponent<engine::Image>();
        }
        return b;
    }
    // fill() is the part that shows the health at once, and white() is the part that drains after
    // it.
    float fill() const { return health->healthImage->fillAmount; }
    float white() const { return health->whiteImage->fillAmount; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            world.frame(kFrame);
        }
    }
    engine::Color bodyTint() {
        return character->child(0)->getComponent<engine::Renderer>()->material().getColor(
            "Color_A5BA270C");
    }

    std::unique_ptr<engine::PrefsStore> store;
    engine::World world;
    GameObject* character = nullptr;
    CharHealth* health = nullptr;
};

// Each hit takes 0.33 from the small bar: 1, 0.67, 0.34, 0.01. The 120 frames between hits let the
// white bar finish its drain.
TEST_F(HealthTest, SmallBarTakesThreeHits) {
    const float expected[] = {0.67f, 0.34f, 0.01f};
    for (float e : expected) {
        health->Set_Health("Damage");
        EXPECT_NEAR(health->health, e, 1e-5f);
        EXPECT_NEAR(fill(), e, 1e-5f);
        frames(120);
    }
    EXPECT_LE(health->health, 0.1f); // the third hit kills
}

// Each hit takes 0.16 from the big bar. Five hits leave 0.20, still above the 0.1 limit, and the
// sixth leaves 0.04.
TEST_F(HealthTest, BigBarTakesSixHits) {
    health->GetImages("Big");
    health->Reset_Health();
    EXPECT_FALSE(health->smallBar->activeSelf());
    const float expected[] = {0.84f, 0.68f, 0.52f, 0.36f, 0.20f, 0.04f};
    for (int i = 0; i < 6; ++i) {
        health->Set_Health("Damage");
        EXPECT_NEAR(health->health, expected[i], 1e-5f) << "hit " << i + 1;
        // Checks both directions: the limit is passed on the sixth hit and on none before it.
        EXPECT_EQ(health->health <= 0.1f, i == 5);
        frames(120);
    }
}

TEST_F(HealthTest, WhiteBarDrainTakesFiftySevenCallsAndAccelerates) {
    health->Set_Health("Damage");
    int calls = 0;
    float previousDrop = 0.0f, last = white();
    // The cap of 200 ends the loop if the white bar never reaches the health value, so the count
    // check fails instead of the test hanging.
    while (white() > health->health + 1e-6f && calls < 200) {
        frames(1);
        ++calls;
        const float drop = last - white();
        // Each step must be at least as large as the one before, apart from rounding. The whole
        // drain covers 0.33, from 1 down to 0.67.
        EXPECT_GE(drop, previousDrop - 1e-6f);
        previousDrop = drop;
        last = white();
    }
    EXPECT_EQ(calls, 57);
    frames(1); // the next call finds it at the target and stops
    EXPECT_FALSE(health->isInvoking());
}

TEST_F(HealthTest, HealLandsExactlyBackOnFullAndIsRefusedAtFull) {
    // A refused heal must leave nothing scheduled as well as leave the bar unchanged.
    health->Set_Health("TookHeal"); // at full: does not fit
    EXPECT_FALSE(health->isInvoking());
    EXPECT_FLOAT_EQ(fill(), 1.0f);

    health->Set_Health("Damage");
    frames(120);
    health->Set_Health("TookHeal");
    frames(120);
    EXPECT_FLOAT_EQ(health->health, 1.0f);
    EXPECT_FLOAT_EQ(fill(), 1.0f);
    EXPECT_FLOAT_EQ(white(), 1.0f);
}

TEST_F(HealthTest, HurtTintsRedUntilTheResetWritesNeutral) {
    health->Set_Health("Damage");
    EXPECT_EQ(bodyTint(), (engine::Color{1, 0, 0, 1}));
    // A second passes without a change, so the tint does not fade by itself; only the reset call
    // below clears it. Neutral is {0, 0, 0, 1}, not white.
    frames(60);
    EXPECT_EQ(bodyTint(), (engine::Color{1, 0, 0, 1}));
    health->char_costumColorReset();
    EXPECT_EQ(bodyTint(), (engine::Color{0, 0, 0, 1}));
}

TEST_F(HealthTest, DeathShowsTheLoseMenuOneSecondLaterAndHidesTheScreen) {
    GameObject& holder = world.createObject("Holder");
    auto& hub = holder.addComponent<game::Objects>();
    GameObject& lose = world.createObject("Lose menu");
    lose.setActive(false);
    GameObject& canvas = world.createObject("In-game screen");
    hub.LoseMenu = &lose;
    hub.InGameCanvas = &canvas;
    for (int i = 0; i < 3; ++i) {
        health->Set_Health("Damage");
        // No frames follow the third hit, so the wait below is counted from the moment of death.
        if (i < 2) {
            frames(60);
        }
    }
    // Checked before another frame runs: the screen goes within the killing call itself, while the
    // menu waits.
    EXPECT_FALSE(canvas.activeSelf());
    // At 1/60 of a second each, 59 frames fall just short of the delay and the 60th completes it.
    frames(59);
    EXPECT_FALSE(lose.activeSelf());
    frames(1);
    EXPECT_TRUE(lose.activeSelf());
}

} // namespace
