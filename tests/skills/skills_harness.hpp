#pragma once
// A real level scene of the build list (levels 1 to 9, build index 3) driven
// headless at a steady 60 frames per second: the fly-over runs, the skill shop is
// closed by its button, and play begins with the in-game screen's dash button,
// skills menu and skill buttons under real fingers. The equipped character comes
// from the scene's spawner; a character model without a dash gets one.

#include "engine/anim/animation.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/world.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_dash.hpp"
#include "game/character/char_state.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/skill_manager.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skillstest {

constexpr double kFrame = 1.0 / 60.0;
// The dash speed given to a character model that carries no dash of its own.
constexpr float kDashSpeed = 600.0f;

// Remembers, every physics step after the character's own behaviours ran, the
// body's velocity and whether the dash was running.
class StepProbe : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> body;
    engine::Ref<game::CharDash> dash;
    struct Step {
        glm::vec3 velocity{0.0f};
        glm::vec3 position{0.0f};
        bool dashing = false;
    };
    std::vector<Step> steps;
    void fixedUpdate() override {
        if (body && dash) {
            steps.push_back({body->velocity(), body->gameObject().position(), dash->dashing});
        }
    }
};

// Drives the body at a fixed horizontal velocity every physics step (after the
// character's own behaviours), keeping its vertical velocity.
class Pusher : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> body;
    glm::vec3 push{0.0f};
    void fixedUpdate() override {
        if (engine::Rigidbody* b = body.get()) {
            b->setVelocity({push.x, b->velocity().y, push.z});
        }
    }
};

class SkillsTest : public ::testing::Test {
protected:
    SkillsTest() : eng(options()) { game::startUp(); }

    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 5); }

    engine::World& world() { return eng.world(); }
    engine::Input& in() { return eng.input(); }
    engine::PhysicsWorld& physics() { return *engine::PhysicsWorld::of(world()); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    // Frames until `done` holds, at most `limit`; the number run.
    int framesUntil(const std::function<bool()>& done, int limit) {
        return testsupport::framesUntil([this] { frame(); }, done, limit);
    }

    // Loads the first level scene with stored "CurrentLevel" = level; no frame has
    // run yet.
    void load(int level = 1) {
        game::SecurePrefs::SetInt(game::keys::CurrentLevel, level);
        in().setScreenSize(1920, 1080); // the level screens are laid out landscape
        std::string error;
        ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
        ASSERT_TRUE(eng.scenes().loadScene(3)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        ASSERT_NE(hub, nullptr);
        character = hub->_character.get();
        ASSERT_NE(character, nullptr) << "the level scene's spawner made no character";
        dash = character->getComponent<game::CharDash>();
        if (!dash) {
            dash = &character->addComponent<game::CharDash>();
            dash->dash_Speed = kDashSpeed;
        }
        body = character->getComponent<engine::Rigidbody>();
        controller = character->getComponent<game::CharController>();
        animator = character->getComponent<engine::Animator>();
        ASSERT_NE(body, nullptr);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(animator, nullptr);
        canvas = hub->InGameCanvas->getComponent<game::CanvasController>();
        ASSERT_NE(canvas, nullptr);
        probe = &world().createObject("StepProbe").addComponent<StepProbe>();
        probe->body = body;
        probe->dash = dash;
    }

    // Loads the level, flies over it and closes the skill shop by its button: the
    // in-game screen is up and the countdown running.
    void play(int level = 1) {
        load(level);
        if (HasFatalFailure()) {
            return;
        }
        const int n = framesUntil([&] { return hub->InGameSkillMenu->activeSelf(); }, 1000);
        ASSERT_LT(n, 1000) << "the skill shop never opened";
        tap(*hub->InGameSkillMenu->find("Shop/CloseButton"));
        ASSERT_TRUE(hub->InGameCanvas->activeInHierarchy());
        ASSERT_TRUE(dashButton().activeInHierarchy());
        frames(30); // the character settles on the floor
        probe->steps.clear();
    }

    // A tap with one finger: down in one frame, up in the next.
    void tapAt(glm::vec2 p) { testsupport::tapAt(in(), p, [this] { frame(); }); }
    void tap(engine::GameObject& element) {
        testsupport::tap(in(), element, [this] { frame(); });
    }
    // Key C: down in one frame, up in the next.
    void pressC() {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = engine::Key::C;
        in().queue(e);
        frame();
        e.kind = engine::InputEvent::Kind::KeyUp;
        in().queue(e);
        frame();
    }

    // The in-game screen's parts.
    engine::GameObject& screen() { return *hub->InGameCanvas; }
    engine::GameObject& dashButton() { return *screen().child(5)->child(3); }
    engine::Image& ring() { return *dashButton().child(0)->getComponent<engine::Image>(); }
    engine::GameObject& skillsParent() { return *canvas->SkillsParent; }
    engine::GameObject& skillButton(const std::string& name) {
        engine::GameObject* b = skillsParent().find(name);
        if (!b) {
            throw std::runtime_error("the skills menu has no button " + name);
        }
        return *b;
    }
    engine::GameObject& skillsButton() { return *skillsParent().parent()->child(0); }
    game::SkillManager& skills() { return *game::SkillManager::instance; }
    float ghostLook() {
        return character->child(0)
            ->getComponent<engine::SkinnedMeshRenderer>()
            ->sharedMaterial()
            ->getFloat("GhostValue");
    }

    // A box collider of the test course, away from the maze.
    engine::GameObject& box(const std::string& name, glm::vec3 centre, glm::vec3 size,
                            const std::string& tag = "Untagged", int layer = 0,
                            glm::vec3 euler = glm::vec3(0.0f)) {
        engine::GameObject& o = world().createObject(name);
        o.setPosition(centre);
        o.setEulerAngles(euler);
        o.setTag(tag);
        o.setLayer(layer);
        auto& c = o.addComponent<engine::BoxCollider>();
        c.size = size;
        return o;
    }
    // Puts the character somewhere, facing along a yaw angle, at rest, and lets it
    // settle.
    void place(glm::vec3 at, float yaw, int settleFrames = 30) {
        character->setPosition(at);
        character->setEulerAngles({0.0f, yaw, 0.0f});
        body->setVelocity(glm::vec3(0.0f));
        frames(settleFrames);
        probe->steps.clear();
    }
    // The dash steps recorded since the probe was last cleared.
    std::vector<StepProbe::Step> dashSteps() const {
        std::vector<StepProbe::Step> out;
        for (const auto& s : probe->steps) {
            if (s.dashing) {
                out.push_back(s);
            }
        }
        return out;
    }

    engine::Engine eng;
    game::Objects* hub = nullptr;
    engine::GameObject* character = nullptr;
    game::CharDash* dash = nullptr;
    engine::Rigidbody* body = nullptr;
    game::CharController* controller = nullptr;
    engine::Animator* animator = nullptr;
    game::CanvasController* canvas = nullptr;
    StepProbe* probe = nullptr;
};

} // namespace skillstest
