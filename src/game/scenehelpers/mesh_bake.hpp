#pragma once
// Bakes the non-convex collision data of a list of meshes on the engine's worker
// threads, then hands the meshes to the mesh collider of `obj` (the last one stays).

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace game {

// One parallel job over mesh identifiers: index i bakes meshIds[i]. The array is
// shared with the workers, which only read it.
struct BakeJob {
    std::span<const std::int32_t> meshIds;

    void Execute(int index) const;
};

class MeshBake : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> obj; // carries the mesh collider
    std::vector<std::string> meshes;     // mesh library names
    std::int32_t meshesPerJob = 10;      // indices handed to one worker at a time

    void start() override;
    void update() override;
};

} // namespace game
