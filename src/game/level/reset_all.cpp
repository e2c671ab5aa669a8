#include "game/level/reset_all.hpp"

#include "game/character/char_controller.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"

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

    // TODO(pickups): on the character's CharCollision, set `keys` to 0 and, when its
    // `door` is set, put that door's blend shapes 0 and 1 back to weight 0 so the
    // end door stands closed again. Wired in with CharCollision and EndDoor.

    // TODO(health): call RagdollDisabled on the character's CharRagdoll here, before
    // control is given back. Wired in with CharRagdoll.
    if (character) {
        if (auto* controller = character->getComponent<CharController>()) {
            controller->setEnabled(true);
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
