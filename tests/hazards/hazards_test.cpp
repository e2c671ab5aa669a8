// Hazards that hurt, in the real level scenes: the character runs into spikes and
// under cannon balls through the touch stick, takes its hits with the hit reaction,
// the red tint and the camera shake, recovers at the end of the hit clip, and on
// the third hit falls as a ragdoll, can no longer be steered and loses the level.

#include "hazard_harness.hpp"

#include "engine/physics/joints.hpp"
#include "engine/render/render.hpp"

#include "engine/replay.hpp"
#include "game/scenehelpers/object_anim_move.hpp"
#include "game/state/replay.hpp"
#include "support/kept_replays.hpp"

#include <regex>

namespace hazardtest {
namespace {

// One hit: the reaction starts, the bar drops by a step, the character turns red.
struct HitSeen {
    int frames = -1; // pushing until the hit
    float fill = 0.0f;
    bool red = false;
    bool controllerOff = false;
    bool shaking = false;
};

class Hazards : public HazardRun {
protected:
    HitSeen pushInto(const glm::vec3& target) {
        HitSeen hit;
        hit.frames = pushUntil(target, [&] { return state->ReceivingAnUpperCut || dead(); });
        hit.fill = healthFill();
        hit.red = health->costume_R == engine::Color{1, 0, 0, 1};
        hit.controllerOff = !controller->enabled();
        if (auto* shake = hub->char_Cam->getComponent<game::CameraShake>()) {
            hit.shaking = shake->_shake;
        }
        return hit;
    }
    bool dead() { return healthFill() <= 0.1f && healthFill() >= 0.0f; }
};

class EveryCharacter : public Hazards, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCharacter, ThreeSpikeHitsKillItAndTheLoseMenuFollowsASecondLater) {
    testsupport::KeptReplays kept{eng, "hazards"};
    const auto earlier = game::AttemptRecorder::shared().lastAttempt();
    play(5, GetParam());
    if (HasFatalFailure()) {
        return;
    }
    const Tile start = find('S');
    ASSERT_EQ(at({7, 7}), '^') << "level 5's spikes moved";
    ASSERT_TRUE(runTo({start.row, 7}));
    ASSERT_TRUE(runTo({8, 7}));
    const glm::vec3 spikes = centre({7, 7});
    // Alive, the limbs ride along without shapes (all but the head), out of the
    // broadphase; the ragdoll brings them all back.
    auto aside = [&] { return engine::PhysicsWorld::of(world())->stats().bodiesAside; };
    const int asideAlive = aside();
    EXPECT_GE(asideAlive, 9);

    const float expected[3] = {0.67f, 0.34f, 0.01f};
    for (int i = 0; i < 3; ++i) {
        const HitSeen hit = pushInto(spikes);
        ASSERT_GE(hit.frames, 0) << "hit " << i + 1 << " never came";
        EXPECT_NEAR(hit.fill, expected[i], 1e-4f) << "hit " << i + 1;
        EXPECT_TRUE(hit.red) << "hit " << i + 1;
        EXPECT_TRUE(hit.controllerOff) << "hit " << i + 1;
        if (i == 2) {
            EXPECT_FALSE(hit.shaking) << "a fatal hit does not shake the camera";
            break;
        }
        EXPECT_TRUE(hit.shaking) << "hit " << i + 1;
        // During the reaction the stick moves nothing, and the spikes hurt no more.
        const glm::vec3 hitAt = character->position();
        pushUntil(
            spikes, [] { return false; }, 30);
        EXPECT_LT(glm::distance(flat(character->position()), flat(hitAt)), 0.15f);
        EXPECT_NEAR(healthFill(), expected[i], 1e-4f);
        EXPECT_TRUE(state->ReceivingAnUpperCut);
        // The end of the hit clip (0.8 s in) gives control back and clears the tint.
        const int recovered = framesUntil([&] { return !state->ReceivingAnUpperCut; }, 120);
        EXPECT_NEAR(recovered + 30, 48, 1) << "frames from the hit to the end of the hit clip";
        EXPECT_EQ(health->costume_R, engine::Color(0, 0, 0, 1));
        EXPECT_TRUE(controller->enabled());
        // Back a tile, then in again.
        release();
        ASSERT_TRUE(runTo({9, 7}));
    }
    release();

    // Dead: the ragdoll takes over, nothing steers, the screen goes.
    auto* capsule = character->getComponent<engine::CapsuleCollider>();
    auto* body = character->getComponent<engine::Rigidbody>();
    EXPECT_FALSE(capsule->enabled());
    EXPECT_TRUE(body->isKinematic);
    EXPECT_FALSE(character->getComponent<engine::Animator>()->enabled());
    EXPECT_FALSE(state->ReceivingAnUpperCut);
    EXPECT_FALSE(controller->enabled());
    EXPECT_FALSE(hub->char_Cam->getComponent<game::CameraController>()->enabled());
    EXPECT_FALSE(timer()->enabled());
    EXPECT_FALSE(hub->Joystick->activeSelf());
    EXPECT_FALSE(hub->InGameCanvas->activeSelf());
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    // The nine come back; the character's own body, now kinematic with its capsule
    // off, goes out in their place.
    EXPECT_EQ(aside(), asideAlive - 9 + 1) << "a limb stayed out of the world";

    struct Limb {
        engine::GameObject* object;
        engine::Rigidbody* body;
        float startY;
        glm::vec3 startLocal; // where it meets the torso, in the torso's frame
        glm::quat startTurn;  // its turn from the torso's
    };
    std::vector<Limb> limbs;
    for (const char* path :
         {"Body", "Body/Head", "Body/ArmL", "Body/ArmR", "Body/LegL", "Body/LegR"}) {
        engine::GameObject* o = character->find(path);
        ASSERT_NE(o, nullptr) << path;
        auto* rb = o->getComponent<engine::Rigidbody>();
        ASSERT_NE(rb, nullptr) << path;
        EXPECT_FALSE(rb->isKinematic) << path;
        limbs.push_back({o, rb, o->position().y, o->localPosition(),
                         glm::inverse(o->parent()->rotation()) * o->rotation()});
    }
    const glm::vec3 rootAt = character->position();
    // The lower limbs: each hangs from its upper limb on a hinge, at the elbow or knee.
    struct LowerLimb {
        engine::GameObject* object;
        glm::vec3 startLocal; // its joint, in the upper limb's frame
    };
    std::vector<LowerLimb> lowerLimbs;
    for (const char* path :
         {"Body/ArmL/ForeArmL", "Body/ArmR/ForeArmR", "Body/LegL/ShinL", "Body/LegR/ShinR"}) {
        engine::GameObject* o = character->find(path);
        ASSERT_NE(o, nullptr) << path;
        auto* rb = o->getComponent<engine::Rigidbody>();
        ASSERT_NE(rb, nullptr) << path;
        EXPECT_FALSE(rb->isKinematic) << path;
        ASSERT_NE(o->getComponent<engine::HingeJoint>(), nullptr) << path;
        lowerLimbs.push_back({o, o->localPosition()});
    }

    // The lose menu comes one second (60 frames) after the fatal hit. Meanwhile a
    // finger on the stick's place steers nothing.
    const glm::vec2 stickAt = fingerBase;
    touch(engine::InputEvent::Kind::TouchDown, kFinger, stickAt);
    int shownAfter = -1;
    for (int n = 1; n <= 90 && shownAfter < 0; ++n) {
        touch(engine::InputEvent::Kind::TouchMove, kFinger,
              stickAt + glm::vec2(150.0f * static_cast<float>(n % 2 ? 1 : -1), 150.0f));
        frame();
        if (hub->LoseMenu->activeInHierarchy()) {
            shownAfter = n;
        }
    }
    touch(engine::InputEvent::Kind::TouchUp, kFinger, stickAt);
    EXPECT_EQ(shownAfter, 60);
    EXPECT_LT(glm::distance(character->position(), rootAt), 1e-3f);
    EXPECT_FALSE(controller->enabled());
    frames(60);

    // The attempt's line names what hurt the character, at each of the three hits.
    const auto attempt = game::AttemptRecorder::shared().lastAttempt();
    ASSERT_NE(attempt, nullptr);
    ASSERT_NE(attempt, earlier) << "the attempt was not recorded";
    EXPECT_TRUE(std::regex_search(attempt->note("line"),
                                  std::regex(R"(lost \(lose menu, hit by ([^,]+), \1, \1\))")))
        << attempt->note("line");

    // The limbs fell under gravity and lie on the floor, not through it.
    float fell = 0.0f;
    for (const Limb& limb : limbs) {
        const float y = limb.object->position().y;
        fell = std::max(fell, limb.startY - y);
        EXPECT_GT(y, -0.3f) << limb.object->name() << " went through the floor";
    }
    EXPECT_GT(fell, 0.5f) << "no limb fell";
    EXPECT_GT(limbs[1].startY - limbs[1].object->position().y, 0.5f) << "the head stayed up";

    // The body lies in one piece: every limb still meets the torso where it did
    // (within 1 unit), turned no further than its joint allows.
    engine::GameObject* torso = limbs[0].object;
    for (std::size_t i = 1; i < limbs.size(); ++i) {
        const Limb& limb = limbs[i];
        const glm::vec3 socket = glm::vec3(torso->localToWorld() * glm::vec4(limb.startLocal, 1));
        EXPECT_LT(glm::distance(limb.object->position(), socket), 1.0f)
            << limb.object->name() << " came off the torso";
        auto* joint = limb.object->getComponent<engine::ConeTwistJoint>();
        ASSERT_NE(joint, nullptr) << limb.object->name();
        EXPECT_TRUE(joint->holding()) << limb.object->name();
        const glm::quat turn = glm::inverse(torso->rotation()) * limb.object->rotation();
        const glm::quat moved = glm::inverse(limb.startTurn) * turn;
        const float degrees = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(moved.w))));
        const float allowed = std::max(joint->swingSpan1, joint->swingSpan2) + joint->twistSpan;
        EXPECT_LT(degrees, allowed + 5.0f) << limb.object->name() << " turned past its joint";
    }
    // Every forearm and shin still hangs from its elbow or knee, bent only the way
    // that joint bends and no further than its limits, counted from straight.
    for (const LowerLimb& limb : lowerLimbs) {
        engine::GameObject* upper = limb.object->parent();
        const std::string name = limb.object->name();
        const glm::vec3 joint = glm::vec3(upper->localToWorld() * glm::vec4(limb.startLocal, 1));
        EXPECT_LT(glm::distance(limb.object->position(), joint), 0.1f) << name << " came off";
        EXPECT_LT(glm::distance(limb.object->position(), upper->position()), 1.0f) << name;
        auto* hinge = limb.object->getComponent<engine::HingeJoint>();
        EXPECT_TRUE(hinge->holding()) << name;
        const glm::quat turn = glm::inverse(upper->rotation()) * limb.object->rotation();
        // About the hinge's axis only: the two parts' x axes stay together.
        EXPECT_GT(glm::dot(turn * glm::vec3(1, 0, 0), glm::vec3(1, 0, 0)), 0.97f)
            << name << " twisted off its hinge";
        const float bend = glm::degrees(2.0f * std::atan2(turn.x, turn.w));
        const float wrapped = bend > 180.0f ? bend - 360.0f : bend < -180.0f ? bend + 360.0f : bend;
        EXPECT_GE(wrapped, hinge->minAngle - 5.0f) << name << " bent past its limit";
        EXPECT_LE(wrapped, hinge->maxAngle + 5.0f) << name << " bent past its limit";
    }
    // The character camera, switched off at the death, still has the body in view.
    auto* cam = hub->char_Cam->getComponent<engine::Camera>();
    ASSERT_NE(cam, nullptr);
    const glm::vec2 screen = in().screenSize();
    const glm::vec3 seen = cam->worldToScreenPoint(torso->position(), screen.x, screen.y);
    EXPECT_GT(seen.z, 0.0f);
    EXPECT_GT(seen.x, 0.0f);
    EXPECT_LT(seen.x, screen.x);
    EXPECT_GT(seen.y, 0.0f);
    EXPECT_LT(seen.y, screen.y);
}

// The runner, the knight and the robot.
INSTANTIATE_TEST_SUITE_P(Models, EveryCharacter, ::testing::Values(0, 1, 2), [](const auto& param) {
    const auto& c = param.param;
    return "Character" + std::to_string(c);
});

TEST_F(Hazards, ACannonBallHurtsTheCharacterRunningUnderItWhileItIsLow) {
    play(9);
    if (HasFatalFailure()) {
        return;
    }
    const Tile start = find('S');
    ASSERT_EQ(at({15, 14}), 'o') << "level 9's cannon ball moved";
    ASSERT_TRUE(runTo({start.row, 13}));
    ASSERT_TRUE(runTo({15, 13}));
    engine::GameObject* ball = nullptr;
    for (engine::GameObject* o : hub->currentLevel->child(0)->find("Obstacles")->children()) {
        if (o->name().find("gulle") != std::string::npos &&
            glm::distance(flat(o->position()), flat(centre({15, 14}))) < 0.5f) {
            ball = o;
        }
    }
    ASSERT_NE(ball, nullptr);
    // The level's balls bob: in one swing (pi seconds at 2 radians a second) this one
    // goes through the 4.8 units of the default lift.
    ASSERT_NE(ball->getComponent<game::Object_Anim_Move>(), nullptr);
    float low = ball->position().y;
    float high = low;
    for (int n = 0; n < 190; ++n) {
        frame();
        low = std::min(low, ball->position().y);
        high = std::max(high, ball->position().y);
    }
    EXPECT_NEAR(high - low, 4.8f, 0.1f);

    // Back and forth under the ball until it comes down on the character.
    HitSeen hit;
    float ballY = 0.0f;
    for (int pass = 0; pass < 8 && hit.frames < 0; ++pass) {
        const Tile to = pass % 2 == 0 ? Tile{15, 15} : Tile{15, 13};
        bool arrived = false;
        hit.frames = pushUntil(
            centre(to),
            [&] {
                arrived = glm::distance(flat(character->position()), flat(centre(to))) < 0.3f;
                return state->ReceivingAnUpperCut || arrived;
            },
            600);
        ballY = ball->position().y;
        if (!state->ReceivingAnUpperCut) {
            hit.frames = -1;
        }
    }
    ASSERT_GE(hit.frames, 0) << "the ball never hit";
    EXPECT_NEAR(healthFill(), 0.67f, 1e-4f);
    EXPECT_EQ(health->costume_R, engine::Color(1, 0, 0, 1));
    // It was low enough to meet the character's 1.8 units.
    EXPECT_LT(ballY - 0.8f, 1.8f);
    EXPECT_LT(glm::distance(flat(character->position()), flat(ball->position())), 1.6f);
}

} // namespace
} // namespace hazardtest
