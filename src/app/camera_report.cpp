/*
 * Tallies how the character camera fared while the bot played and turns the tallies into rounded
 * percentages. Each sample reaches the camera through the shared game objects and gives up when
 * any link is missing. It then makes two independent tests, distance first and line of sight
 * second. Both shares are divided by the same frame count.
 */
#include "app/camera_report.hpp"

#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/world.hpp"
#include "game/character/camera_controller.hpp"
#include "game/level/objects.hpp"

#include <glm/geometric.hpp>

#include <cmath>

namespace app {

namespace {

int percentOf(std::uint64_t part, std::uint64_t whole) {
    // Before the first counted frame the divisor is 0, and the report then reads 0%.
    if (whole == 0) {
        return 0;
    }
    // Halves round away from zero: 1 of 8 is 12.5 and gives 13.
    return static_cast<int>(
        std::lround(100.0 * static_cast<double>(part) / static_cast<double>(whole)));
}

} // namespace

void CameraReport::sample(engine::Engine& eng) {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* cam = hub ? hub->char_Cam.get() : nullptr;
    if (!cam || !cam->activeInHierarchy()) {
        return;
    }
    auto* follow = cam->getComponent<game::CameraController>();
    if (!follow || !follow->isActiveAndEnabled()) {
        return;
    }
    engine::GameObject* target = follow->target.get();
    engine::GameObject* chest = follow->playerChestPosition.get();
    if (!target || !chest) {
        return;
    }
    // Counted only past the guards above, so frames without a working character camera don't
    // dilute the shares.
    ++frames_;
    const glm::vec3 eye = cam->position();
    if (glm::distance(eye, target->position()) < 0.5f * follow->distance) {
        ++near_;
    }
    // Hidden: something that would pull the camera in (a wall, not a coin or the
    // character's own limbs) lies on the line of sight to the chest.
    engine::PhysicsWorld* physics = engine::PhysicsWorld::of(eng.world());
    if (!physics) {
        return;
    }
    const glm::vec3 towards = chest->position() - eye;
    const float length = glm::length(towards);
    std::uint32_t notTheCharacter = engine::kDefaultRaycastLayers;
    // A negative index means no such layer, and shifting by it would be undefined.
    if (const int limbs = engine::layers::fromName("Ragdoll"); limbs >= 0) {
        notTheCharacter &= ~(1u << static_cast<unsigned>(limbs));
    }
    engine::RaycastHit hit;
    // The length test comes first because the direction is divided by it.
    if (length > 1e-4f &&
        physics->raycast(eye, towards / length, length, hit, {.layerMask = notTheCharacter}) &&
        hit.gameObject && game::pullsCameraIn(hit.gameObject->name())) {
        ++hidden_;
    }
}

std::string CameraReport::line() const {
    return "camera: near " + std::to_string(percentOf(near_, frames_)) + "%, hidden " +
           std::to_string(percentOf(hidden_, frames_)) + "%";
}

} // namespace app
