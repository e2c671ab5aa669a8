/*
 * Registers four small scene behaviours under their class names, together with the fields that
 * configure them.
 */
#include "game/scenehelpers/register_scenehelpers.hpp"

#include "engine/physics/physics.hpp"
#include "engine/scene/registry.hpp"
#include "game/scenehelpers/destroy_mesh_colliders.hpp"
#include "game/scenehelpers/mesh_bake.hpp"
#include "game/scenehelpers/object_anim_move.hpp"
#include "game/scenehelpers/set_tag.hpp"

namespace game {

void registerSceneHelpers(engine::Registry& r) {
    r.add<MeshBake>("MeshBake")
        .field("obj", &MeshBake::obj)
        .field("meshes", &MeshBake::meshes)
        .field("meshesPerJob", &MeshBake::meshesPerJob);
    // onEnable clears and refills this list, so a value given in a scene does not survive
    // activation.
    r.add<DestroyMeshColliders>("DestroyMeshColliders")
        .field("allColliders", &DestroyMeshColliders::allColliders);
    r.add<SetTag>("SetTag")
        .field("whichOne", &SetTag::whichOne)
        .field("_tag", &SetTag::_tag)
        .field("changed_To_Tag", &SetTag::changed_To_Tag);
    // With _speedY 2 and _distanceY 0.01 the swing spans 2 x 0.01 x 60 / 2 = 0.6. A speed of 0
    // holds the height.
    r.add<Object_Anim_Move>("Object_Anim_Move")
        .field("_speedY", &Object_Anim_Move::_speedY)
        .field("_distanceY", &Object_Anim_Move::_distanceY);
}

} // namespace game
