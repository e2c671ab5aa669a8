#pragma once
// Mesh preparation for drawing (internal to the engine): which triangles may have
// their back faces culled, and static meshes merged into one without the faces that
// lie against other solid boxes.

#include "engine/scene/mesh.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Reorders the triangles of `indices` so that those of closed surfaces whose faces
// look outward come first, and returns how many indices they take. Their back faces
// are always hidden behind their front faces, so they may be culled; the others
// (open sheets, inward-facing shells) must be drawn from both sides.
//
// A surface is the set of triangles joined through shared edges (corners within
// 1/1024 of a unit count as the same point, as flat-shaded meshes repeat them); it
// is closed when every edge of it is met by exactly as many edges running the other
// way, and looks outward when the volume it encloses is not negative. A sheet drawn
// with both of its faces counts as closed.
std::size_t closedSurfacesFirst(const std::vector<glm::vec3>& positions,
                                std::vector<std::uint32_t>& indices);

// An axis-aligned box in the world.
struct WorldBox {
    glm::vec3 lo{0.0f}, hi{0.0f};
};

// When `mesh` is a solid box (its corners at the eight corners of its bounds, closed,
// with the surface area of that box) placed by `model` without turning it off the
// axes (quarter turns, scales and mirrors are fine): where the box lies.
std::optional<WorldBox> solidBoxOf(const MeshData& mesh, std::size_t closedIndices,
                                   const glm::mat4& model);

// Solid boxes looked up by place.
class BoxIndex {
public:
    // Returns the box's number (from 0, in the order added).
    std::size_t add(const WorldBox& box);
    const WorldBox& box(std::size_t id) const { return boxes_[id]; }
    std::size_t size() const { return boxes_.size(); }
    // The boxes that overlap or touch `region`.
    std::vector<std::size_t> near(const WorldBox& region) const;
    void clear();

private:
    static constexpr float kCell = 4.0f;
    std::vector<WorldBox> boxes_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// True when the axis-aligned triangle lies flat against solid boxes other than
// `self`: the thin layer just outside it, over the rectangle around it, is inside
// their union. Such a face can never be seen.
bool coveredFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                 const glm::vec3& outward, const BoxIndex& boxes, std::size_t self);

// One static mesh placed in the world, with its triangles ordered as
// closedSurfacesFirst leaves them.
struct PlacedMesh {
    const MeshData* mesh = nullptr;
    const std::vector<std::uint32_t>* indices = nullptr;
    std::size_t closedIndices = 0;
    glm::mat4 model{1.0f};
    // Its number in the box index when it is a solid box (its hidden faces are left
    // out); none otherwise.
    std::optional<std::size_t> box;
};

// The placed meshes as one mesh in world space, without the faces that lie against
// other solid boxes. Triangles of closed surfaces come first (`closedIndices` of
// them): the faces left of solid shapes that touch still hide their back faces.
struct MergedMesh {
    std::shared_ptr<MeshData> data;
    std::size_t closedIndices = 0;
    std::size_t hiddenTriangles = 0; // left out
};
MergedMesh mergeStaticMeshes(const std::vector<PlacedMesh>& pieces, const BoxIndex& boxes,
                             const std::string& name);

} // namespace engine
