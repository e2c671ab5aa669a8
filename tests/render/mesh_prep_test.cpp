// Which triangles of a mesh may lose their back faces.

#include "engine/models_build.hpp"
#include "engine/render_mesh.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace {

using engine::models::MeshBuilder;

const glm::vec4 kGrey{0.5f, 0.5f, 0.5f, 1.0f};

struct Shape {
    const char* name;
    std::function<void(MeshBuilder&)> build;
    // Triangles expected in the closed part.
    std::function<std::size_t(std::size_t total)> closed;
};

std::size_t all(std::size_t total) {
    return total;
}
std::size_t none(std::size_t) {
    return 0;
}

class ClosedSurfaces : public testing::TestWithParam<Shape> {};

TEST_P(ClosedSurfaces, AreFoundAndComeFirst) {
    MeshBuilder b("shape");
    GetParam().build(b);
    auto mesh = b.finish();
    std::vector<std::uint32_t> indices = mesh->indices;
    const std::size_t closed = engine::closedSurfacesFirst(mesh->positions, indices);
    const std::size_t triangles = mesh->indices.size() / 3;
    EXPECT_EQ(closed / 3, GetParam().closed(triangles)) << "of " << triangles;
    // The same triangles, only reordered.
    auto triangleSet = [](const std::vector<std::uint32_t>& ix) {
        std::multiset<std::array<std::uint32_t, 3>> out;
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            out.insert({ix[t], ix[t + 1], ix[t + 2]});
        }
        return out;
    };
    EXPECT_EQ(triangleSet(indices), triangleSet(mesh->indices));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosedSurfaces,
    testing::Values(Shape{"Box",
                          [](MeshBuilder& b) {
                              b.box({0, 0, 0}, {1, 2, 3}, kGrey);
                          },
                          all},
                    Shape{"Sphere",
                          [](MeshBuilder& b) {
                              b.sphere({1, 2, 3}, 0.5f, 6, 8, kGrey);
                          },
                          all},
                    Shape{"Cylinder",
                          [](MeshBuilder& b) {
                              b.cylinder({0, 0, 0}, 0.5f, 2, 7, kGrey);
                          },
                          all},
                    Shape{"OverlappingParts",
                          [](MeshBuilder& b) {
                              b.box({0, 0, 0}, {1, 1, 1}, kGrey);
                              b.sphere({0.4f, 0.4f, 0}, 0.5f, 4, 6, kGrey);
                          },
                          all},
                    Shape{"OneSidedQuad",
                          [](MeshBuilder& b) {
                              b.quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, kGrey);
                          },
                          none},
                    // A disc of many triangles: its inner edges meet, its rim does not.
                    Shape{"OneSidedDisc",
                          [](MeshBuilder& b) {
                              b.ring({0, 0, 0}, 0.0f, 1.0f, 9, kGrey);
                          },
                          none},
                    Shape{"SheetWithBothFaces",
                          [](MeshBuilder& b) {
                              b.quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, kGrey);
                              b.quad({0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, kGrey);
                          },
                          all},
                    // Turned inside out by a mirroring placement: faces look inward.
                    Shape{"InsideOutBox",
                          [](MeshBuilder& b) {
                              b.setTransform(glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)));
                              b.box({0, 0, 0}, {1, 1, 1}, kGrey);
                          },
                          none},
                    // A box with a flat marker under it: only the box is closed.
                    Shape{"BoxAndADisc",
                          [](MeshBuilder& b) {
                              b.box({0, 1, 0}, {1, 1, 1}, kGrey);
                              b.ring({0, 0, 0}, 0.3f, 0.6f, 8, kGrey);
                          },
                          [](std::size_t) { return std::size_t{12}; }}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(ClosedSurfaces, BadIndicesLeaveEverythingOpen) {
    std::vector<glm::vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::uint32_t> indices = {0, 1, 7};
    EXPECT_EQ(engine::closedSurfacesFirst(positions, indices), 0u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 7}));
}

} // namespace
