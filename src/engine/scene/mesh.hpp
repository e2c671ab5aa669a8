#pragma once
// Mesh data shared by drawing, physics (mesh colliders) and animation (blend
// shapes). Meshes are kept in one library, by name and by a numeric identifier;
// the data is immutable once added, so worker threads may read it.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct BlendShape {
    std::string name;
    std::vector<glm::vec3> positionDeltas; // one per vertex, at weight 100
    std::vector<glm::vec3> normalDeltas;   // empty or one per vertex
};

struct MeshData {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colors; // per-vertex colours (flat-shaded low-poly look)
    std::vector<std::uint32_t> indices; // triangles
    std::vector<BlendShape> blendShapes;
};

class MeshLibrary {
public:
    static MeshLibrary& get();

    // Adds or replaces a mesh; returns its identifier (stable for the name).
    int add(std::shared_ptr<const MeshData> mesh);
    std::shared_ptr<const MeshData> find(std::string_view name) const;
    std::shared_ptr<const MeshData> find(int id) const;
    int idOf(std::string_view name) const; // -1 when unknown
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const MeshData>> meshes_;
    std::unordered_map<std::string, int> ids_;
};

} // namespace engine
