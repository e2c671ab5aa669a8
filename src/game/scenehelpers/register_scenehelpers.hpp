#pragma once

namespace engine {
class Registry;
}

namespace game {
// MeshBake, DestroyMeshColliders, SetTag and Object_Anim_Move with their fields.
void registerSceneHelpers(engine::Registry& r);
} // namespace game
