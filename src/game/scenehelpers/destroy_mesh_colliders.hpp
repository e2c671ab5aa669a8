#pragma once
// Removes the mesh colliders on its object and on its active descendants each time
// the object becomes active.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <vector>

namespace engine {
class MeshCollider;
}

namespace game {

class DestroyMeshColliders : public engine::Behaviour {
public:
    // The colliders found at the last activation.
    std::vector<engine::Ref<engine::MeshCollider>> allColliders;

    void onEnable() override;
};

} // namespace game
