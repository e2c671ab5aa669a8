#include "game/level/reset_all.hpp"

#include "engine/render/render.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"

namespace game {

engine::Ref<ResetAll> ResetAll::instance;

void ResetAll::start() {
    if (!instance) {
        instance = this;
    }
}

void ResetAll::ResetLevel() {
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }
    Objects* hub = Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;

    if (character) {
        if (auto* collision = character->getComponent<CharCollision>()) {
            collision->keys = 0;
            // The door opened in this attempt stands closed again.
            if (engine::GameObject* door = collision->door.get()) {
                if (auto* leaves = door->getComponent<engine::SkinnedMeshRenderer>()) {
                    leaves->setBlendShapeWeight(0, 0.0f);
                    leaves->setBlendShapeWeight(1, 0.0f);
                }
            }
        }
        if (auto* ragdoll = character->getComponent<CharRagdoll>()) {
            ragdoll->RagdollDisabled();
        }
        if (auto* controller = character->getComponent<CharController>()) {
            controller->setEnabled(true);
        }
    }

    if (hub) {
        // A new attempt: its countdown starts when the shop closes, not before (a
        // restart with little time left would otherwise be lost in the fly-over).
        if (auto* countdown = hub->gameObject().getComponent<Timer>()) {
            countdown->setEnabled(false);
        }
        // Back to the character's view, however the last attempt ended: the next
        // view switch goes up again and the marker is the walking one.
        if (CanvasController* canvas = CanvasController::_canvasController.get()) {
            canvas->switchCamLevel = false;
        }
        if (engine::GameObject* marker = character ? character->child(1) : nullptr) {
            marker->setLocalScale({1.0f, 1.0f, 1.0f});
        }
        if (engine::GameObject* controls = hub->birdController.get()) {
            controls->setActive(false);
        }
    }

    Joystick_Reset(0);
    if (hub) {
        hub->Reset_Level();
        if (engine::GameObject* stick = hub->Joystick.get()) {
            stick->setActive(true);
        }
    }
}

void ResetAll::Joystick_Reset(std::int32_t BirdJoy) {
    Joystick* stick = Joystick::instance.get();
    Objects* hub = Objects::instance.get();
    if (stick) {
        stick->actived = false;
    }
    if (hub) {
        if (engine::GameObject* root = hub->Joystick.get()) {
            root->setActive(false);
        }
    }
    if (stick) {
        if (engine::GameObject* first = stick->gameObject().child(0)) {
            first->setActive(false);
        }
        stick->input = {0.0f, 0.0f};
        stick->actived = true;
    }
    if (BirdJoy == 1 && hub) {
        const engine::GameObject* birdCam = hub->bird_Cam.get();
        engine::GameObject* root = hub->Joystick.get();
        if (root && !(birdCam && birdCam->activeInHierarchy())) {
            root->setActive(true);
        }
    }
}

} // namespace game
