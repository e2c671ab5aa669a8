#pragma once
// Mesh preparation for drawing (internal to the engine): which triangles may have
// their back faces culled.

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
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

} // namespace engine
