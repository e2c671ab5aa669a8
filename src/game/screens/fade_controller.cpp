/*
 * Runs a small state machine that hides a change of view behind a cover. While FadeState is "In",
 * update raises alpha each frame; near full cover the state turns to "Out" and SetValues picks one
 * of four changes by the text in Fade_From_To. The following frames lower alpha until the cover is
 * switched off and the state is empty again. The changes share the references gathered in start,
 * and the count that tells the first switch to the view from above from later ones.
 */
#include "game/screens/fade_controller.hpp"

#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/joystick.hpp"
#include "game/level/end_door.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/powerups/hint.hpp"
#include "game/services/analytic_logs.hpp"

#include <algorithm>

namespace game {

engine::Ref<FadeController> FadeController::instance;

namespace {

void setActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (engine::GameObject* o = object.get()) {
        o->setActive(active);
    }
}

void setActive(engine::GameObject* object, bool active) {
    if (object) {
        object->setActive(active);
    }
}

// The character's body: the skinned mesh on its child 0.
engine::SkinnedMeshRenderer* bodyOf(engine::GameObject* character) {
    engine::GameObject* body = character ? character->child(0) : nullptr;
    return body ? body->getComponent<engine::SkinnedMeshRenderer>() : nullptr;
}

void tintBody(engine::GameObject* character, const engine::Color& c) {
    if (engine::SkinnedMeshRenderer* body = bodyOf(character)) {
        body->material().setColor("Color_A5BA270C", c);
    }
}

void setBodyLayer(engine::GameObject* character, const char* layerName) {
    engine::GameObject* body = character ? character->child(0) : nullptr;
    const int layer = engine::layers::fromName(layerName);
    // A negative index means that the project has no layer of that name; the body then keeps the
    // layer it has.
    if (body && layer >= 0) {
        body->setLayer(layer);
    }
}

// Scales the character's child 1 evenly: toLabyrinth doubles it and toPlayer sets it back to 1.
void scaleMarker(engine::GameObject* character, float s) {
    if (engine::GameObject* marker = character ? character->child(1) : nullptr) {
        marker->setLocalScale(glm::vec3(s));
    }
}

} // namespace

void FadeController::start() {
    if (!instance) {
        instance = this;
    }
    alpha = 0.0f;
    if (Objects* hub = Objects::instance.get()) {
        c_Cam = hub->char_Cam;
        b_Cam = hub->bird_Cam;
        _bird = hub->_bird;
    }
    if (engine::GameObject* screen = gameObject().parent()) {
        pauseB = screen->child(6);
        engine::GameObject* buttons = screen->child(5);
        SwitchB = buttons ? buttons->child(0) : nullptr;
    }
}

void FadeController::update() {
    if (FadeState == "In") {
        FadeIn();
    } else if (FadeState == "Out") {
        FadeOut();
    }
}

// Writes only the alpha of the image's colour. A missing cover or image is skipped while alpha
// itself goes on changing, so the view change still happens.
void FadeController::setCoverOpacity() {
    engine::GameObject* cover = FadeIMG.get();
    if (!cover) {
        return;
    }
    if (auto* image = cover->getComponent<engine::Image>()) {
        image->color.a = alpha;
    }
}

void FadeController::FadeIn() {
    // Each frame covers a share of the remaining distance. At 60 frames a second t is about 0.083,
    // so from 0 the cover passes 0.99 after 53 frames, roughly 0.9 seconds. The cap at 1 keeps a
    // frame longer than 0.2 seconds from overshooting full cover.
    const float t = std::min(5.0f * engine::time().deltaTime, 1.0f);
    alpha += (1.0f - alpha) * t;
    setCoverOpacity();
    if (alpha > 0.99f) {
        // Leaving "In" here makes the change start once per fade; the next update already lowers
        // the cover.
        FadeState = "Out";
        startCoroutine(SetValues());
    }
}

void FadeController::FadeOut() {
    const float t = std::min(5.0f * engine::time().deltaTime, 1.0f);
    alpha -= alpha * t;
    setCoverOpacity();
    // The decay only nears zero, so the fade is cut off at 0.1. Alpha keeps that last value, and
    // the next fade in starts from it.
    if (alpha < 0.1f) {
        FadeState.clear();
        setActive(FadeIMG, false);
    }
}

// Has no suspension point, so the whole change is made in one go. An unknown name changes nothing
// and the cover simply falls again.
engine::Task FadeController::SetValues() {
    if (Fade_From_To == "PlayerToLabyrinth") {
        toLabyrinth();
    } else if (Fade_From_To == "LabyrinthToPlayer") {
        toPlayer();
    } else if (Fade_From_To == "EndLevel") {
        endLevel();
    } else if (Fade_From_To == "ShowLevelToPlayer") {
        showLevelToPlayer();
    }
    co_return;
}

void FadeController::toLabyrinth() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    engine::GameObject* screen = gameObject().parent();
    engine::GameObject* buttons = screen ? screen->child(5) : nullptr;

    setActive(c_Cam, false);
    setActive(b_Cam, true);
    costume_R = *engine::parseHtmlColor("#004DFF");
    tintBody(character, costume_R);
    scaleMarker(character, 2.0f);
    setBodyLayer(character, "OutChar");
    setBirdRim(1.0f);
    // Must come before the camera is turned below, where a count of 1 stands for the first switch
    // since the fly-over.
    ++count;
    setActive(_bird, true);

    if (hub) {
        setActive(hub->Joystick, false);
        if (engine::GameObject* controls = hub->birdController.get()) {
            controls->setActive(true);
            setActive(controls->child(0), true);
        }
    }
    setActive(buttons ? buttons->child(3) : nullptr, false);
    if (FloatingJoystick* stick = FloatingJoystick::_instance.get()) {
        stick->TouchUp();
    }

    engine::GameObject* birdCam = b_Cam.get();
    if (birdCam && character && hub) {
        // The first switch aims from the hub's stored bird position, later ones from where the
        // bird camera stands now.
        const glm::vec3 from = count == 1 ? hub->currentBirdPos : birdCam->position();
        const glm::vec3 d = character->position() - from;
        // A zero vector has no direction to look in, so the camera keeps its rotation when both
        // points coincide.
        if (glm::dot(d, d) > 0.0f) {
            birdCam->setRotation(engine::lookRotation(d));
        }
    }
    setActive(pauseB, true);
    setActive(SwitchB, true);
    AnalyticLogs::countBirdButton();
}

// Undoes toLabyrinth's cameras, layer, marker and controls, but leaves count alone, so the next
// switch counts as a later one.
void FadeController::toPlayer() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    engine::GameObject* screen = gameObject().parent();
    engine::GameObject* buttons = screen ? screen->child(5) : nullptr;

    setActive(c_Cam, true);
    setActive(b_Cam, false);
    setBirdRim(0.0f);
    setBodyLayer(character, "Ignore Raycast");
    if (ResetAll* reset = ResetAll::instance.get()) {
        reset->Joystick_Reset(1);
    }
    setActive(_bird, false);
    scaleMarker(character, 1.0f);
    costume_R = *engine::parseHtmlColor("#000000");
    tintBody(character, costume_R);
    if (hub) {
        setActive(hub->Joystick, true);
        setActive(hub->birdController, false);
    }
    setActive(buttons ? buttons->child(3) : nullptr, true);
    setActive(pauseB, true);
    setActive(SwitchB, true);
}

void FadeController::endLevel() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* door = EndDoor.get();
    if (hub) {
        setActive(hub->_character, false);
    }
    setActive(door ? door->child(2) : nullptr, true);
    if (hub) {
        setActive(hub->InGameCanvas, false);
    }
    if (!door) {
        return;
    }
    // The namespace is needed: inside this class plain EndDoor means the field, not the type.
    auto* behaviour = door->getComponent<game::EndDoor>();
    engine::GameObject* target = door->child(0);
    if (hub && target && behaviour) {
        if (engine::GameObject* cam = hub->char_Cam.get()) {
            // With the target at (2, 0, 5), forward (0, 0, 1) and a range of 3, the camera lands
            // at (2, 0, 8). It is placed before the door is triggered.
            cam->setPosition(target->position() + target->forward() * behaviour->range);
        }
    }
    if (behaviour) {
        behaviour->_Trigger();
    }
}

void FadeController::showLevelToPlayer() {
    engine::GameObject* screen = gameObject().parent();
    engine::GameObject* buttons = screen ? screen->child(5) : nullptr;
    if (Objects* hub = Objects::instance.get()) {
        hub->Showed_Level = true;
        hub->EndOfShowLevel();
    }
    setActive(buttons ? buttons->child(3) : nullptr, true);
    // Makes the next toLabyrinth count as the first again.
    count = 0;
}

} // namespace game
