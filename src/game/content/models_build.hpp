#pragma once
// Building blocks for the generated models: flat-shaded primitives with vertex
// colours, placed by a transform, appended to one mesh.

#include "engine/scene/mesh.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>

namespace game::content {

using engine::MeshData;

// The game's palette (linear 0..1 RGBA).
namespace palette {
glm::vec4 hex(unsigned rgb);
} // namespace palette

class MeshBuilder {
public:
    explicit MeshBuilder(std::string name);

    // Placement applied to everything added until it is changed.
    void setTransform(const glm::mat4& m) { transform_ = m; }
    void resetTransform() { transform_ = glm::mat4(1.0f); }

    // One flat triangle / quad (corners counter-clockwise seen from the front).
    void triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color);
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color);
    // An axis box around `centre`; each face has its own 0..1 texture square.
    void box(glm::vec3 centre, glm::vec3 size, glm::vec4 color);
    void box(glm::vec3 centre, glm::vec3 size, glm::vec4 sides, glm::vec4 top);
    // A prism along +Y from `base` with `segments` sides (a cylinder at low poly).
    void cylinder(glm::vec3 base, float radius, float height, int segments, glm::vec4 color,
                  float topRadius = -1.0f);
    // A cone along +Y.
    void cone(glm::vec3 base, float radius, float height, int segments, glm::vec4 color);
    // A low-poly sphere (`rings` bands of `segments` faces).
    void sphere(glm::vec3 centre, float radius, int rings, int segments, glm::vec4 color);
    // Scaled sphere (an ellipsoid).
    void ellipsoid(glm::vec3 centre, glm::vec3 radii, int rings, int segments, glm::vec4 color);
    // A capsule along Y between centres a.y and a.y + length.
    void capsule(glm::vec3 bottomCentre, float radius, float length, int segments, glm::vec4 color);
    // A flat ring in the XZ plane (a disc when inner is 0), facing +Y.
    void ring(glm::vec3 centre, float inner, float outer, int segments, glm::vec4 color);
    // A flat star in the XY plane, facing +Z, with both faces.
    void star(glm::vec3 centre, float outer, float inner, int points, float depth, glm::vec4 color);
    // A torus around Y.
    void torus(glm::vec3 centre, float major, float minor, int segments, int sides,
               glm::vec4 color);

    std::size_t vertexCount() const { return mesh_->positions.size(); }
    MeshData& data() { return *mesh_; }
    // Adds a blend shape that moves vertices [from, to) by `delta` at weight 100.
    void addBlendShape(const std::string& name, std::size_t from, std::size_t to, glm::vec3 delta);
    std::shared_ptr<MeshData> finish();

private:
    void vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv, glm::vec4 c);
    std::shared_ptr<MeshData> mesh_;
    glm::mat4 transform_{1.0f};
};

} // namespace game::content
