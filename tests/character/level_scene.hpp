#pragma once
// A real level scene of the build list (build indexes 3 to 5) with its character,
// made by the scene's own spawner.

#include "arena.hpp"

#include "engine/ui/ui.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/level/objects.hpp"
#include "game/state/secure_prefs.hpp"

namespace chartest {

class LevelSceneTest : public CharacterTest {
protected:
    // Loads the level scene with stored "CurrentLevel" = level and runs its first frame.
    void load(int buildIndex, int level) {
        game::SecurePrefs::SetInt("CurrentLevel", level);
        in().setScreenSize(1920, 1080); // the level screens are laid out landscape
        ASSERT_TRUE(loadBuildScene(buildIndex)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        ASSERT_NE(hub, nullptr);
        // The scene's spawner makes the character. While the game's character
        // models do not carry the character behaviours yet, it makes the test model.
        if (!hub->_character || !hub->_character->getComponent<game::CharController>()) {
            if (engine::GameObject* incomplete = hub->_character.get()) {
                world().removeImmediately(*incomplete);
            }
            auto* spawner = world().findComponent<game::SpawnManager>();
            ASSERT_NE(spawner, nullptr) << "the level scene has no SpawnManager";
            spawner->char_Prefabs = {"chartest/character"};
            spawner->char_Meshes = {"chartest-body-0"};
            game::SecurePrefs::SetInt("CurrentCharacterPrefab", 0);
            game::SecurePrefs::SetInt("CurrentCharacterMesh", 0);
            spawner->SpawnCharacter();
        }
        character = hub->_character.get();
        ASSERT_NE(character, nullptr);
        controller = character->getComponent<game::CharController>();
        state = character->getComponent<game::CharState>();
        body = character->getComponent<engine::Rigidbody>();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(body, nullptr);
        probe = &world().createObject("Probe").addComponent<VelocityProbe>();
        probe->body = body;
        frame(); // first frame: the level is shown and reset, the stick armed
        // The end of the fly-over hands the character camera to the controller.
        controller->_mainCamera = hub->char_Cam;
        stick = game::FloatingJoystick::_instance.get();
        ASSERT_NE(stick, nullptr);
        ASSERT_EQ(game::CharState::instance.get(), state);
    }

    // The stick ring's radius in screen pixels.
    float ringRadius() const {
        const engine::RectTransform& ring = *stick->background;
        return ring.rectSize().x * 0.5f * engine::ui::scaleFactorOf(ring.gameObject());
    }

    // A point of the stick's touch area that a finger reaches (nothing drawn over it).
    glm::vec2 stickPoint() const {
        const engine::GameObject& area = stick->gameObject();
        for (float y = 200; y < 1000; y += 50) {
            for (float x = 150; x < 700; x += 50) {
                const engine::GameObject* hit = engine::ui::elementAt({x, y});
                if (hit == &area) {
                    return {x, y};
                }
            }
        }
        ADD_FAILURE() << "no free point on the stick's area";
        return {0, 0};
    }
    // Likewise for the camera-drag field.
    glm::vec2 fieldPoint(const engine::GameObject& field) const {
        for (float y = 300; y < 900; y += 50) {
            for (float x = 1000; x < 1800; x += 50) {
                if (engine::ui::elementAt({x, y}) == &field) {
                    return {x, y};
                }
            }
        }
        ADD_FAILURE() << "no free point on the drag field";
        return {0, 0};
    }

    glm::vec3 horizontal(glm::vec3 v) const { return {v.x, 0.0f, v.z}; }
    float step() { return world().time().fixedDeltaTime; }

    game::Objects* hub = nullptr;
    engine::GameObject* character = nullptr;
    game::CharController* controller = nullptr;
    game::CharState* state = nullptr;
    engine::Rigidbody* body = nullptr;
    VelocityProbe* probe = nullptr;
    game::FloatingJoystick* stick = nullptr;
};

} // namespace chartest
