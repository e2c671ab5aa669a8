#include "game/scenehelpers/destroy_mesh_colliders.hpp"

#include "engine/physics/physics.hpp"

namespace game {

namespace {

// The object's mesh colliders, then those of its active children, depth-first. The
// children's own activity is read from their switches: while this object's
// activation is going on, theirs is still to come.
void collect(engine::GameObject& o, std::vector<engine::Ref<engine::MeshCollider>>& out) {
    for (engine::MeshCollider* c : o.getComponents<engine::MeshCollider>()) {
        out.emplace_back(c);
    }
    for (engine::GameObject* child : o.children()) {
        if (child->activeSelf()) {
            collect(*child, out);
        }
    }
}

} // namespace

void DestroyMeshColliders::onEnable() {
    allColliders.clear();
    collect(gameObject(), allColliders);
    for (const engine::Ref<engine::MeshCollider>& ref : allColliders) {
        if (engine::MeshCollider* c = ref.get()) {
            world().removeImmediately(*c);
        }
    }
}

} // namespace game
