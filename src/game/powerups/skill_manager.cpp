/*
 * Keeps the skill flags of one attempt and, on reset, also undoes their effects on wall
 * collisions, body material and gauge.
 */
#include "game/powerups/skill_manager.hpp"

#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "game/level/objects.hpp"
#include "game/powerups/canvas_controller.hpp"

namespace game {

engine::Ref<SkillManager> SkillManager::instance;

void setWallsPassable(bool passable) {
    if (engine::PhysicsWorld* physics = engine::physics()) {
        physics->ignoreLayerCollision(kCharacterLayer, kGhostWallLayer, passable);
    }
}

void setGhostLook(bool seeThrough) {
    Objects* hub = Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    engine::GameObject* body = character ? character->child(0) : nullptr;
    // Each link may be missing, and then the look stays unchanged. The value is written to the
    // shared material, so it lasts until setGhostLook(false) restores 1.
    if (auto* skin = body ? body->getComponent<engine::SkinnedMeshRenderer>() : nullptr) {
        skin->sharedMaterial()->setFloat("GhostValue", seeThrough ? 0.7f : 1.0f);
    }
}

void SkillManager::awake() {
    // The first manager to wake is kept; a later one does not replace it while the reference is
    // set.
    if (!instance) {
        instance = this;
    }
}

void SkillManager::ResetSkills() {
    countDoubleDash = 0;
    doubleDash = false;
    Ghost = false;
    setGhostLook(false);
    healthBarBig = false;
    setWallsPassable(false);
    if (CanvasController* canvas = CanvasController::_canvasController.get()) {
        canvas->cancelInvoke(); // the Ghost gauge's step
    }
}

} // namespace game
