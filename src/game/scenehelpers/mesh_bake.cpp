#include "game/scenehelpers/mesh_bake.hpp"

#include "engine/core/jobs.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/physics/physics.hpp"

namespace game {

void BakeJob::Execute(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= meshIds.size()) {
        return;
    }
    // A mesh that cannot be baked leaves its collider out of the simulation; the
    // collider says so when it takes the mesh.
    engine::PhysicsWorld::bakeMesh(meshIds[static_cast<std::size_t>(index)]);
}

void MeshBake::start() {
    // Names that match no mesh are scene mistakes: say which, once.
    for (const std::string& name : meshes) {
        if (engine::MeshLibrary::get().idOf(name) < 0) {
            engine::log::warning("MeshBake on '" + gameObject().name() + "': no mesh '" + name +
                                 "' in the mesh library");
        }
    }
}

void MeshBake::update() {
    engine::TempIntArray meshIds(static_cast<int>(meshes.size()));
    for (int i = 0; i < meshIds.length(); ++i) {
        meshIds[i] = engine::MeshLibrary::get().idOf(meshes[static_cast<std::size_t>(i)]);
    }
    const BakeJob job{
        std::span<const std::int32_t>(meshIds.data(), static_cast<std::size_t>(meshIds.length()))};
    engine::parallelFor(meshIds.length(), meshesPerJob, [&job](int i) { job.Execute(i); });
    meshIds.dispose();

    engine::GameObject* target = obj.get();
    auto* collider = target ? target->getComponent<engine::MeshCollider>() : nullptr;
    if (!collider) {
        return;
    }
    for (const std::string& name : meshes) {
        collider->mesh = name;
    }
}

} // namespace game
