#pragma once
// The arena scene (tests/fixtures/character/arena.json) with the test character
// standing at the origin, facing north (+z), steered through the player camera.

#include "character_harness.hpp"

#include "engine/physics/physics.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"

#include <glm/geometric.hpp>

namespace chartest {

// Records the body's velocity as the character controller left it in each physics
// step, and the character's facing then (it runs after the controller: behaviours
// run in creation order).
class VelocityProbe : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> body;
    std::vector<glm::vec3> seen;
    std::vector<glm::vec3> facing;
    void fixedUpdate() override {
        if (engine::Rigidbody* b = body.get()) {
            seen.push_back(b->velocity());
            facing.push_back(b->gameObject().forward());
        }
    }
};

class ArenaTest : public CharacterTest {
protected:
    // Screen layout of the arena (1080 x 1920, canvas scale 1): the stick's ring
    // radius in pixels, and a place on the stick's area and on the drag field.
    static constexpr float kRadius = 120.0f;
    static constexpr glm::vec2 kStickAt{200.0f, 600.0f};
    static constexpr glm::vec2 kFieldAt{800.0f, 900.0f};

    void SetUp() override {
        loadScene(fixtures() / "arena.json");
        character = engine::instantiateTemplate(world(), "chartest/character");
        ASSERT_NE(character, nullptr);
        character->setPosition({0, 0, 0});
        controller = character->getComponent<game::CharController>();
        controller->_mainCamera = find("Player Camera");
        state = character->getComponent<game::CharState>();
        body = character->getComponent<engine::Rigidbody>();
        probe = &world().createObject("Probe").addComponent<VelocityProbe>();
        probe->body = body;
        frame(); // first frames: shared instances, the stick armed and hidden
        stick = game::FloatingJoystick::_instance.get();
        ASSERT_NE(stick, nullptr);
        ASSERT_EQ(game::Joystick::instance.get(), stick);
        ASSERT_EQ(game::CharState::instance.get(), state);
    }

    // Puts a finger down on the stick and moves it by `deflection` ring radii.
    void holdStick(glm::vec2 deflection, std::int64_t finger = 1) {
        touchDown(finger, kStickAt);
        frame();
        if (deflection != glm::vec2(0.0f)) {
            touchMove(finger, kStickAt + deflection * kRadius);
            frame();
        }
    }

    glm::vec3 horizontal(glm::vec3 v) const { return {v.x, 0.0f, v.z}; }

    engine::GameObject* character = nullptr;
    game::CharController* controller = nullptr;
    game::CharState* state = nullptr;
    engine::Rigidbody* body = nullptr;
    VelocityProbe* probe = nullptr;
    game::FloatingJoystick* stick = nullptr;
};

} // namespace chartest
