// Which triangles of a mesh may lose their back faces.

#include "engine/render/internal/render_mesh.hpp"
#include "game/content/models_build.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace {

using game::content::MeshBuilder;

// Checks two steps of preparing meshes: sorting the triangles of closed surfaces to the front of
// an index list, and merging placed meshes while dropping faces hidden inside solid boxes. The
// first step returns how many leading indices are closed, and the second takes that count along
// with the reordered list. Before a merge, each placed mesh that solidBoxOf accepts is added to a
// BoxIndex, which the merge then consults. The expected counts come from the geometry, with two
// triangles to each box face.
const glm::vec4 kGrey{0.5f, 0.5f, 0.5f, 1.0f};

// The expectation is a function of the total, so a sphere or cylinder can demand that all its
// triangles are closed without stating how many the builder makes.
struct Shape {
    const char* name;
    std::function<void(MeshBuilder&)> build;
    // Triangles expected in the closed part.
    std::function<std::size_t(std::size_t total)> closed;
};

void PrintTo(const Shape& c, std::ostream* os) {
    *os << c.name;
}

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
    // A copy, because closedSurfacesFirst reorders the list in place and the original order is
    // needed for the comparison at the end.
    std::vector<std::uint32_t> indices = mesh->indices;
    // The result counts indices, not triangles, hence the division by 3 below.
    const std::size_t closed = engine::closedSurfacesFirst(mesh->positions, indices);
    const std::size_t triangles = mesh->indices.size() / 3;
    EXPECT_EQ(closed / 3, GetParam().closed(triangles)) << "of " << triangles;
    // The same triangles, only reordered.
    auto triangleSet = [](const std::vector<std::uint32_t>& ix) {
        // A multiset keeps repeated triangles apart, so a lost duplicate would show. Corners are
        // stored in their given order, so a triangle whose winding was flipped would fail as well.
        std::multiset<std::array<std::uint32_t, 3>> out;
        // Written as t + 2 < size so that an empty list ends the loop at once; size - 2 would wrap
        // around in unsigned arithmetic.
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
                              // The box ends at x = 0.5 and the sphere reaches 0.9, so the two cut
                              // through each other. Each is closed by itself, and that is enough.
                              b.sphere({0.4f, 0.4f, 0}, 0.5f, 4, 6, kGrey);
                          },
                          all},
                    Shape{"OneSidedQuad",
                          [](MeshBuilder& b) {
                              // The outer edges belong to one triangle each, so the surface is
                              // open and its back can be seen.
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
                              // The same four corners in reverse order, so this quad faces the
                              // other way. Every border edge is now met by a second triangle
                              // running along it in the opposite direction, which closes the
                              // sheet.
                              b.quad({0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, kGrey);
                          },
                          all},
                    // Turned inside out by a mirroring placement: faces look inward.
                    Shape{"InsideOutBox",
                          [](MeshBuilder& b) {
                              // Has to be set before the box is built. Its edges still meet in
                              // pairs, so matching edges alone would pass it; culling back faces
                              // would then remove the sides seen from outside.
                              b.setTransform(glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)));
                              b.box({0, 0, 0}, {1, 1, 1}, kGrey);
                          },
                          none},
                    // A box with a flat marker under it: only the box is closed.
                    Shape{"BoxAndADisc",
                          [](MeshBuilder& b) {
                              b.box({0, 1, 0}, {1, 1, 1}, kGrey);
                              // Adds open triangles to the box's 12 (6 faces of 2), so the
                              // expected count is fixed at 12 and ignores the total.
                              b.ring({0, 0, 0}, 0.3f, 0.6f, 8, kGrey);
                          },
                          [](std::size_t) { return std::size_t{12}; }}),
    [](const testing::TestParamInfo<Shape>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ClosedSurfaces, BadIndicesLeaveEverythingOpen) {
    std::vector<glm::vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Index 7 points past the three positions. The function must report nothing as closed and
    // leave the list as it was, rather than read out of range.
    std::vector<std::uint32_t> indices = {0, 1, 7};
    EXPECT_EQ(engine::closedSurfacesFirst(positions, indices), 0u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 7}));
}

// ---------------------------------------------------------------------------
// Static meshes merged without their hidden faces

struct Prepared {
    std::shared_ptr<engine::MeshData> mesh;
    std::vector<std::uint32_t> indices;
    std::size_t closed = 0;
};

Prepared unitBox() {
    MeshBuilder b("box");
    b.box({0, 0, 0}, {1, 1, 1}, kGrey);
    Prepared p;
    p.mesh = b.finish();
    p.indices = p.mesh->indices;
    p.closed = engine::closedSurfacesFirst(p.mesh->positions, p.indices);
    return p;
}

// Scales first and then moves, so the position is not scaled. As the unit box is centred on the
// origin, at is the centre and size the full extent: a centre of 1.25 and a height of 2.5 span y
// from 0 to 2.5.
glm::mat4 place(glm::vec3 at, glm::vec3 size) {
    return glm::scale(glm::translate(glm::mat4(1.0f), at), size);
}

// Merges unit boxes placed by `models`; all of them solid boxes.
engine::MergedMesh mergeBoxes(const Prepared& box, const std::vector<glm::mat4>& models) {
    // Filled completely by the loop before the merge runs, because a face may be covered by a box
    // that comes later in the list.
    engine::BoxIndex index;
    std::vector<engine::PlacedMesh> pieces;
    for (const glm::mat4& m : models) {
        engine::PlacedMesh p{box.mesh.get(), &box.indices, box.closed, m, std::nullopt};
        auto solid = engine::solidBoxOf(*box.mesh, box.closed, m);
        // ASSERT_TRUE would not compile here, as it returns without a value and this function
        // returns a mesh. The check below therefore guards the dereference.
        EXPECT_TRUE(solid.has_value());
        if (solid) {
            p.box = index.add(*solid);
        }
        pieces.push_back(p);
    }
    return engine::mergeStaticMeshes(pieces, index, "merged");
}

TEST(StaticMerge, BoxesEndToEndLoseTheFacesBetweenThem) {
    const Prepared box = unitBox();
    // The boxes span x from -0.5 to 0.5 and from 0.5 to 1.5, so they touch at x = 0.5. One face of
    // each is hidden, 4 triangles in all, which leaves 20 of 24, or 60 indices.
    const auto merged = mergeBoxes(box, {place({0, 0, 0}, {1, 1, 1}), place({1, 0, 0}, {1, 1, 1})});
    EXPECT_EQ(merged.hiddenTriangles, 4u);
    EXPECT_EQ(merged.data->indices.size(), (24u - 4u) * 3u);
    // Dropping the touching faces leaves open edges, yet the rest must still count as closed: the
    // gaps lie against the other box.
    EXPECT_EQ(merged.closedIndices, merged.data->indices.size());
    // Nothing is left on the plane between them.
    for (std::size_t t = 0; t < merged.data->indices.size(); t += 3) {
        bool onPlane = true;
        for (std::size_t k = 0; k < 3; ++k) {
            onPlane = onPlane && std::abs(merged.data->positions[merged.data->indices[t + k]].x -
                                          0.5f) < 1e-4f;
        }
        EXPECT_FALSE(onPlane) << "triangle " << t / 3 << " lies between the boxes";
    }
}

// The floor's top and the wall's bottom both lie at y = 0. The 2 by 0.3 bottom fits within the 10
// by 10 floor and goes, while the floor's top is covered only in part and has to stay whole.
TEST(StaticMerge, AWallOnTheFloorLosesItsBottomButNotTheFloorItsTop) {
    const Prepared box = unitBox();
    const auto merged = mergeBoxes(
        box, {place({0, -0.1f, 0}, {10, 0.2f, 10}), place({0, 1.25f, 0}, {2, 2.5f, 0.3f})});
    EXPECT_EQ(merged.hiddenTriangles, 2u); // the wall's bottom only
}

TEST(StaticMerge, AnEndFaceIsHiddenOnlyWhenCoveredWhole) {
    const Prepared box = unitBox();
    // A wall along x ending at x = 1 inside a crossing wall made of two pieces along z
    // that meet at z = 0: the end face straddles both pieces.
    const glm::mat4 along = place({0, 1, 0}, {2, 2, 0.3f});
    // This piece covers z from 0 to 2 and the southern one from -2 to 0, both with x from 0.85 to
    // 1.15. The end face at x = 1 runs from z = -0.15 to 0.15, so neither covers it alone and the
    // merge must combine them. With the northern piece only, its own face at z = 0 stays too, as
    // it reaches past x = 1.
    const glm::mat4 northHalf = place({1, 1, 1}, {0.3f, 2, 2});
    const glm::mat4 southHalf = place({1, 1, -1}, {0.3f, 2, 2});
    // Hidden: the end face and the faces where the two pieces meet.
    EXPECT_EQ(mergeBoxes(box, {along, northHalf, southHalf}).hiddenTriangles, 2u + 4u);
    // With one piece the end face is half open: it stays.
    EXPECT_EQ(mergeBoxes(box, {along, northHalf}).hiddenTriangles, 0u);
}

TEST(StaticMerge, MirroredAndTurnedPlacements) {
    const Prepared box = unitBox();
    // A mirror keeps faces looking outward once merged.
    const auto mirrored = mergeBoxes(box, {place({3, 0, 0}, {-1, 1, 1})});
    const auto& m = *mirrored.data;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        c = m.positions[m.indices[t + 2]];
        // The normal that follows from the corner order. Scaling by -1 reverses that order, so the
        // merge has to turn the triangles back; otherwise this vector would point into the box.
        const glm::vec3 n = glm::cross(b - a, c - a);
        // The box is centred on (3, 0, 0), so the vector from there to the triangle's middle
        // points outward.
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - glm::vec3(3, 0, 0)), 0.0f);
        // The stored normals have to agree with the corner order, or lighting and culling would
        // disagree about the front.
        EXPECT_GT(glm::dot(n, m.normals[m.indices[t]]), 0.0f);
    }
    // Quarter turns stay solid boxes; other turns do not.
    EXPECT_TRUE(engine::solidBoxOf(*box.mesh, box.closed,
                                   glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), {0, 1, 0})));
    // At 30 degrees the sides no longer run along the axes, so the placed mesh does not fill an
    // axis-aligned box.
    EXPECT_FALSE(engine::solidBoxOf(*box.mesh, box.closed,
                                    glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), {0, 1, 0})));
}

TEST(StaticMerge, OtherShapesKeepEveryFace) {
    MeshBuilder b("ball");
    b.sphere({0, 0, 0}, 0.5f, 4, 6, kGrey);
    auto ball = b.finish();
    std::vector<std::uint32_t> indices = ball->indices;
    const std::size_t closed = engine::closedSurfacesFirst(ball->positions, indices);
    // The ball is a closed surface, but that is not sufficient: only a box may hide the faces of
    // others.
    EXPECT_FALSE(engine::solidBoxOf(*ball, closed, glm::mat4(1.0f)));
    const Prepared box = unitBox();
    engine::BoxIndex index;
    // The box spans x from 0 to 1 and the ball reaches 0.5, so part of the ball lies inside it. No
    // ball triangle is dropped even so, and the ball hides nothing of the box, having no entry in
    // the index.
    const glm::mat4 boxAt = place({0.5f, 0, 0}, {1, 1, 1});
    std::vector<engine::PlacedMesh> pieces = {
        {ball.get(), &indices, closed, glm::mat4(1.0f), std::nullopt},
        {box.mesh.get(), &box.indices, box.closed, boxAt,
         index.add(*engine::solidBoxOf(*box.mesh, box.closed, boxAt))}};
    const auto merged = engine::mergeStaticMeshes(pieces, index, "merged");
    EXPECT_EQ(merged.hiddenTriangles, 0u);
    EXPECT_EQ(merged.data->indices.size(), ball->indices.size() + box.indices.size());
}

} // namespace
