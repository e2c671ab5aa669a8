// The character in the first real level scene (build index 3, level 1): fingers on
// the level screen's stick and drag field, through input scripts and the platform's
// event queue, run it through the maze with the scene's own tuning and walls.

#include "level_scene.hpp"

#include "engine/anim/animation.hpp"
#include "game/character/fixed_touch_field.hpp"

#include <sstream>

namespace {

using chartest::LevelSceneTest;

// Layers of the ghost skill: the character's and the maze walls'.
constexpr int kCharacterLayer = 2;
constexpr int kWallLayer = 13;
constexpr int kFenceLayer = 14; // the maze's outer ring, solid to Ghost

class LevelRun : public LevelSceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        at = stickPoint();
        r = ringRadius();
    }

    // A script line at `dt` seconds of real time from now.
    std::string when(double dt) {
        std::ostringstream o;
        o << "at " << world().time().realtimeSinceStartup + dt << " ";
        return o.str();
    }
    static std::string xy(glm::vec2 p) {
        std::ostringstream o;
        o << p.x << " " << p.y;
        return o.str();
    }

    // The camera's view direction on the ground.
    glm::vec3 cameraAhead() const { return glm::normalize(horizontal(hub->char_Cam->forward())); }

    // The nearest maze wall around the character at chest height, within 8 units:
    // the direction to it and the distance.
    // Only walls of the layers in `mask` count, and only when nothing else stands
    // nearer in that direction.
    bool nearestWall(glm::vec3& direction, float& distance, std::uint32_t mask = 1u << kWallLayer) {
        physics().syncTransforms();
        const glm::vec3 from = character->position() + glm::vec3(0, 0.9f, 0);
        distance = 1e9f;
        for (glm::vec3 d :
             {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
            engine::RaycastHit hit;
            if (physics().raycast(from, d, 8.0f, hit,
                                  {.layerMask = (1u << kWallLayer) | (1u << kFenceLayer)}) &&
                hit.gameObject && ((1u << hit.gameObject->layer()) & mask) != 0 &&
                hit.distance > 1.0f && hit.distance < distance) {
                distance = hit.distance;
                direction = d;
            }
        }
        return distance < 1e9f;
    }

    // Stands the character on the first tile next to its start (or the start) that
    // has a wall of the `mask` layers in reach.
    bool standWhereAWallIsAhead(glm::vec3& direction, float& distance, std::uint32_t mask) {
        const glm::vec3 start = character->position();
        for (glm::vec3 step : {glm::vec3(0), glm::vec3(2, 0, 0), glm::vec3(-2, 0, 0),
                               glm::vec3(0, 0, 2), glm::vec3(0, 0, -2)}) {
            character->setPosition(start + step);
            if (nearestWall(direction, distance, mask)) {
                frames(2);
                return true;
            }
        }
        return false;
    }

    // Turns the character toward `d` and lets a finger rest on the stick: it walks on
    // along its facing.
    void walkTowards(glm::vec3 d) {
        character->setRotation(engine::lookRotation(d));
        touchDown(1, at);
        frame();
    }

    float along(glm::vec3 d) const { return glm::dot(character->position(), d); }

    glm::vec2 at{0.0f};
    float r = 0.0f;
};

TEST_F(LevelRun, AScriptedFingerRunsTheCharacterSlowThenFastAlongItsFacing) {
    // Half way up, then exactly 0.8 of the radius, then released.
    installScript(when(0.0) + "touch 1 down " + xy(at) + "\n" + when(0.1) + "touch 1 move " +
                  xy(at + glm::vec2(0, 0.5f * r)) + "\n" + when(0.5) + "touch 1 move " +
                  xy(at + glm::vec2(0, 0.8f * r)) + "\n" + when(0.9) + "touch 1 up\n");
    frames(15); // 0.3 s
    EXPECT_TRUE(state->Moving);
    EXPECT_FLOAT_EQ(state->MovementSpeed, 0.5f);
    glm::vec3 v = horizontal(probe->seen.back());
    glm::vec3 f = horizontal(probe->facing.back());
    EXPECT_NEAR(glm::length(v), controller->slowRunSpeed * step(), 1e-3);
    EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(f)), 1.0f, 1e-4);
    // Pushing up runs away from the camera.
    EXPECT_GT(glm::dot(character->forward(), cameraAhead()), 0.999f);

    frames(20); // 0.7 s: at 0.8
    v = horizontal(probe->seen.back());
    f = horizontal(probe->facing.back());
    EXPECT_NEAR(glm::length(v), controller->fastRunSpeed * step(), 1e-3);
    EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(f)), 1.0f, 1e-4);

    frames(15); // 1.0 s: released
    EXPECT_FALSE(state->Moving);
    EXPECT_TRUE(state->Idle);
    EXPECT_EQ(horizontal(probe->seen.back()), glm::vec3(0.0f));
}

TEST_F(LevelRun, ReleasingZeroesTheHorizontalVelocityAtOnceAndKeepsTheVertical) {
    character->setPosition(character->position() + glm::vec3(0, 6, 0)); // drop it
    touchDown(1, at);
    frame();
    touchMove(1, at + glm::vec2(0, r));
    frames(10);
    const glm::vec3 before = body->velocity();
    ASSERT_GT(glm::length(horizontal(before)), 1.0f);
    ASSERT_LT(before.y, -0.5f);
    touchUp(1, at + glm::vec2(0, r));
    frame(0.001); // no physics step
    EXPECT_EQ(body->velocity().x, 0.0f);
    EXPECT_EQ(body->velocity().z, 0.0f);
    EXPECT_EQ(body->velocity().y, before.y);
}

TEST_F(LevelRun, AFingerInTheDeadZoneWalksIntoAWallThatStopsIt) {
    glm::vec3 d;
    float distance = 0;
    ASSERT_TRUE(nearestWall(d, distance, (1u << kWallLayer) | (1u << kFenceLayer)))
        << "no wall near the start of level 1";
    walkTowards(d);
    frames(5);
    EXPECT_TRUE(state->Moving);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_NEAR(glm::length(horizontal(probe->seen.back())), controller->slowRunSpeed * step(),
                1e-3);
    EXPECT_GT(glm::dot(character->forward(), d), 0.9999f); // the facing stays

    frames(static_cast<int>(distance / (controller->slowRunSpeed * step() * step())) + 50);
    const float stopped = along(d);
    frames(20);
    EXPECT_NEAR(along(d), stopped, 0.01f); // pressed against the wall, going nowhere
    engine::RaycastHit hit;
    ASSERT_TRUE(physics().raycast(character->position() + glm::vec3(0, 0.9f, 0), d, 5.0f, hit,
                                  {.layerMask = (1u << kWallLayer) | (1u << kFenceLayer)}));
    EXPECT_LT(hit.distance, 1.0f);
}

TEST_F(LevelRun, GhostLayersPassTheWallAtOnceAndCollideAgainWhenRestored) {
    glm::vec3 d;
    float distance = 0;
    ASSERT_TRUE(standWhereAWallIsAhead(d, distance, 1u << kWallLayer));
    walkTowards(d);
    frames(static_cast<int>(distance / (controller->slowRunSpeed * step() * step())) + 50);
    const float stopped = along(d);

    physics().ignoreLayerCollision(kCharacterLayer, kWallLayer);
    frames(2);
    EXPECT_GT(along(d), stopped + 0.1f);

    // On through the wall until clear of every wall.
    auto insideWall = [&] {
        const glm::vec3 p = character->position();
        return !physics()
                    .overlapCapsule(p + glm::vec3(0, 0.4f, 0), p + glm::vec3(0, 1.4f, 0), 0.4f,
                                    {.layerMask = 1u << kWallLayer, .ignoreObject = character})
                    .empty();
    };
    frames(10);
    for (int i = 0; i < 200 && insideWall(); ++i) {
        frame();
    }
    ASSERT_FALSE(insideWall());
    const float through = along(d);
    ASSERT_GT(through, stopped + 0.5f);

    physics().ignoreLayerCollision(kCharacterLayer, kWallLayer, false);
    character->setRotation(engine::lookRotation(-d)); // and back the way it came
    frames(static_cast<int>((through - stopped) / (controller->slowRunSpeed * step() * step())) +
           50);
    EXPECT_GT(along(d), stopped + 0.2f); // the wall holds it on the far side
    EXPECT_LT(along(d), through);
}

// The maze's outer walls keep a Ghost in: walking into one with the Ghost layers
// passable stops at its face as without Ghost.
TEST_F(LevelRun, AGhostWalkingIntoTheOuterWallStaysInside) {
    glm::vec3 d;
    float distance = 0;
    ASSERT_TRUE(standWhereAWallIsAhead(d, distance, 1u << kFenceLayer));
    physics().ignoreLayerCollision(kCharacterLayer, kWallLayer);
    const float face = along(d) + distance;
    walkTowards(d);
    frames(static_cast<int>(distance / (controller->slowRunSpeed * step() * step())) + 80);
    EXPECT_LT(along(d), face) << "the Ghost walked into the outer wall";
    EXPECT_GT(along(d), face - 0.6f) << "it never reached the wall";
    physics().ignoreLayerCollision(kCharacterLayer, kWallLayer, false);
}

TEST_F(LevelRun, PullingStraightDownTurnsItToFaceTheCamera) {
    touchDown(1, at);
    frame();
    touchMove(1, at + glm::vec2(0, -r));
    frames(6);
    EXPECT_EQ(state->MovementSpeed, -1.0f);
    EXPECT_GT(glm::dot(character->forward(), -cameraAhead()), 0.999f);
    if (auto* animator = character->getComponent<engine::Animator>();
        animator && animator->hasParameter("MovementSpeed")) {
        EXPECT_EQ(animator->getFloat("MovementSpeed"), -1.0f);
    }
}

TEST_F(LevelRun, WhileTheControllerIsOffTheStickChangesTheRecordOnly) {
    frames(20); // settle on the floor
    controller->setEnabled(false);
    const glm::vec3 p = character->position();
    const glm::quat q = character->rotation();
    touchDown(1, at);
    frame();
    touchMove(1, at + glm::vec2(0.7f * r, 0.7f * r));
    frames(15);
    EXPECT_TRUE(state->Moving);
    EXPECT_FALSE(state->Idle);
    EXPECT_NEAR(state->MovementSpeed, 0.7f, 1e-4);
    EXPECT_NEAR(glm::length(horizontal(character->position() - p)), 0.0f, 0.01f);
    EXPECT_GT(std::abs(glm::dot(character->rotation(), q)), 0.99999f);
}

TEST_F(LevelRun, OneFingerSteersWhileAnotherTurnsTheCamera) {
    auto* field = game::FixedTouchField::instance.get();
    ASSERT_NE(field, nullptr);
    const glm::vec2 camAt = fieldPoint(field->gameObject());
    touchDown(1, at);
    frame();
    touchDown(2, camAt);
    frame();
    touchMove(1, at + glm::vec2(0, 0.5f * r));
    touchMove(2, camAt + glm::vec2(-40, 12));
    frame();
    EXPECT_EQ(field->PointerId, 1);
    EXPECT_EQ(field->TouchDist, glm::vec2(-40, 12));
    EXPECT_FLOAT_EQ(stick->Vertical(), 0.5f);
    touchMove(2, camAt + glm::vec2(-10, 12));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(30, 0));
    EXPECT_TRUE(state->Moving);
    touchUp(2, camAt + glm::vec2(-10, 12));
    frame();
    EXPECT_EQ(field->TouchDist, glm::vec2(0.0f));
    EXPECT_TRUE(state->Moving); // the stick finger is still down

    // The mouse on the field: its pointer is no touch index.
    mouse(engine::InputEvent::Kind::MouseDown, camAt);
    frame();
    mouse(engine::InputEvent::Kind::MouseMove, camAt + glm::vec2(7, -3));
    frame();
    EXPECT_EQ(field->PointerId, -1);
    EXPECT_EQ(field->TouchDist, glm::vec2(7, -3));
}

} // namespace

namespace {

void key(engine::Input& in, engine::Key k, bool down) {
    engine::InputEvent e;
    e.kind = down ? engine::InputEvent::Kind::KeyDown : engine::InputEvent::Kind::KeyUp;
    e.key = k;
    in.queue(e);
}

TEST_F(LevelRun, HeldWKeyRunsFastAwayFromTheCameraAndLettingGoStops) {
    key(in(), engine::Key::W, true);
    frames(15);
    EXPECT_TRUE(state->Moving);
    EXPECT_FLOAT_EQ(state->MovementSpeed, 1.0f);
    // A full deflection: the fast run, along the facing, away from the camera.
    const glm::vec3 v = horizontal(probe->seen.back());
    EXPECT_NEAR(glm::length(v), controller->fastRunSpeed * step(), 1e-3);
    EXPECT_GT(glm::dot(character->forward(), cameraAhead()), 0.999f);
    key(in(), engine::Key::W, false);
    frame(0.001);
    EXPECT_FALSE(state->Moving);
    EXPECT_EQ(body->velocity().x, 0.0f);
    EXPECT_EQ(body->velocity().z, 0.0f);
}

} // namespace
