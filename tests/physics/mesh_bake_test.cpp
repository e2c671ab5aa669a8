// Baking non-convex mesh collision by mesh identifier, in parallel and serially,
// and mesh colliders built from the bakes.

#include "physics_test_util.hpp"

#include "engine/core/jobs.hpp"
#include "engine/scene/mesh.hpp"

#include <cmath>
#include <memory>

namespace {

using engine::GameObject;
using engine::MeshData;
using engine::MeshLibrary;
using engine::PhysicsWorld;
using physics_test::PhysicsTest;

// A bumpy grid of (n+1)^2 vertices and 2n^2 triangles, different for every seed.
std::shared_ptr<MeshData> terrain(const std::string& name, int n, int seed) {
    // The grid is centred on the origin, so n = 10 spans -5 to 5 in x and z. Heights stay within
    // 0.3 of zero, which the collider tests below rely on. The seed shifts the wave along x and
    // changes its frequency along z.
    auto m = std::make_shared<MeshData>();
    m->name = name;
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            const float h = 0.3f * std::sin(0.7f * static_cast<float>(x + seed)) *
                            std::cos(0.45f * static_cast<float>(z * (seed % 5 + 1)));
            m->positions.emplace_back(static_cast<float>(x) - static_cast<float>(n) * 0.5f, h,
                                      static_cast<float>(z) - static_cast<float>(n) * 0.5f);
        }
    }
    // Vertices were added row by row along x, so with n = 4 the vertex at x = 1, z = 2 has index 2
    // * 5 + 1 = 11.
    const auto at = [n](int x, int z) { return static_cast<std::uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            // Both triangles of a cell are wound so that their normals point up, towards +y.
            m->indices.insert(m->indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z)});
            m->indices.insert(m->indices.end(), {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    }
    return m;
}

std::vector<int> addTerrains(const std::string& prefix, int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        // Grid sizes run from 4 to 16 and then repeat, but the seed goes on rising, so meshes 0
        // and 13 have the same size and different heights.
        ids.push_back(MeshLibrary::get().add(terrain(prefix + std::to_string(i), 4 + i % 13, i)));
    }
    return ids;
}

// Bounds are compared exactly, without a tolerance: a parallel bake has to reproduce the serial
// one bit for bit, not just closely.
bool sameInfo(const engine::BakedMeshInfo& a, const engine::BakedMeshInfo& b) {
    return a.vertices == b.vertices && a.triangles == b.triangles && a.bvhNodes == b.bvhNodes &&
           a.min == b.min && a.max == b.max && a.checksum == b.checksum;
}

TEST(MeshBake, ParallelBakeOfManyIdsMatchesASerialBake) {
    const std::vector<int> ids = addTerrains("bake-parallel-", 64);
    PhysicsWorld::clearBakedMeshes();
    std::vector<engine::BakedMeshInfo> serial;
    for (int id : ids) {
        ASSERT_TRUE(PhysicsWorld::bakeMesh(id));
        serial.push_back(*PhysicsWorld::bakedMeshInfo(id));
    }
    PhysicsWorld::clearBakedMeshes();
    // With the serial bakes shown to be gone, the results read further down must come from the
    // parallel run.
    EXPECT_FALSE(PhysicsWorld::bakedMeshInfo(ids[0]));

    engine::TempIntArray meshIds(static_cast<int>(ids.size()));
    for (int i = 0; i < meshIds.length(); ++i) {
        meshIds[i] = ids[static_cast<std::size_t>(i)];
    }
    // Chars rather than bools, because std::vector<bool> packs its elements into shared words and
    // jobs writing neighbouring flags would race.
    std::vector<char> ok(ids.size(), 0);
    // Every mesh twice, so equal ids also race.
    engine::parallelFor(meshIds.length() * 2, 10, [&](int index) {
        // The 64 ids give 128 indices, so index 70 bakes mesh 6 again while index 6 may still be
        // in progress.
        const int i = index % meshIds.length();
        // Results of the second pass are not recorded, so no two jobs write the same flag.
        if (PhysicsWorld::bakeMesh(meshIds[i]) && index < meshIds.length()) {
            ok[static_cast<std::size_t>(i)] = 1;
        }
    });
    // The jobs read this array, so it is released after parallelFor has returned; the checks below
    // use ids instead.
    meshIds.dispose();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(ok[i]) << "mesh " << i;
        const auto info = PhysicsWorld::bakedMeshInfo(ids[i]);
        ASSERT_TRUE(info) << "mesh " << i;
        EXPECT_TRUE(sameInfo(*info, serial[i])) << "mesh " << i;
        EXPECT_GT(info->bvhNodes, 0);
        // The size formula repeats the one in addTerrains: mesh 15 has n = 4 + 2 = 6 and so 2 * 6
        // * 6 = 72 triangles.
        EXPECT_EQ(info->triangles,
                  2 * (4 + static_cast<int>(i) % 13) * (4 + static_cast<int>(i) % 13));
    }
    // Different meshes bake differently.
    EXPECT_NE(serial[0].checksum, serial[1].checksum);
}

TEST(MeshBake, BrokenAndUnknownMeshesAreRefusedWithTheReason) {
    auto broken = std::make_shared<MeshData>();
    broken->name = "bake-broken";
    broken->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The second triangle names vertex 7 of a mesh with three vertices. The message is expected to
    // count triangles from zero, hence "triangle 1" below.
    broken->indices = {0, 1, 2, 0, 2, 7};
    const int id = MeshLibrary::get().add(broken);
    std::string error;
    EXPECT_FALSE(PhysicsWorld::bakeMesh(id, &error));
    EXPECT_NE(error.find("bake-broken"), std::string::npos) << error;
    EXPECT_NE(error.find("triangle 1"), std::string::npos) << error;
    EXPECT_NE(error.find("vertex 7"), std::string::npos) << error;

    auto ragged = std::make_shared<MeshData>(*broken);
    // The library keys meshes by name, so the copy needs its own name to avoid replacing the
    // broken mesh.
    ragged->name = "bake-ragged";
    ragged->indices = {0, 1};
    EXPECT_FALSE(PhysicsWorld::bakeMesh(MeshLibrary::get().add(ragged), &error));
    EXPECT_NE(error.find("whole triangles"), std::string::npos) << error;

    EXPECT_FALSE(PhysicsWorld::bakeMesh(1 << 28, &error));
    EXPECT_NE(error.find("no mesh"), std::string::npos) << error;
}

TEST(MeshBake, AMeshReplacedInTheLibraryIsBakedAnew) {
    const int id = MeshLibrary::get().add(terrain("bake-replaced", 4, 1));
    ASSERT_TRUE(PhysicsWorld::bakeMesh(id));
    const auto before = *PhysicsWorld::bakedMeshInfo(id);
    // Adding under an existing name keeps the id, so a bake cached by id alone would still
    // describe the old 4 by 4 grid. The counts below tell them apart: 2 * 4 * 4 = 32 against 2 * 6
    // * 6 = 72.
    EXPECT_EQ(MeshLibrary::get().add(terrain("bake-replaced", 6, 1)), id);
    ASSERT_TRUE(PhysicsWorld::bakeMesh(id));
    const auto after = *PhysicsWorld::bakedMeshInfo(id);
    EXPECT_EQ(before.triangles, 32);
    EXPECT_EQ(after.triangles, 72);
}

TEST_F(PhysicsTest, MeshCollidersCollideWithTheirTriangles) {
    MeshLibrary::get().add(terrain("bake-ground", 10, 3));
    GameObject& ground = world.createObject("Ground");
    ground.setLocalScale({2.0f, 1.0f, 2.0f});
    auto& mc = ground.addComponent<engine::MeshCollider>();
    mc.mesh = "bake-ground";
    steps(1);
    engine::RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));
    EXPECT_EQ(hit.gameObject.get(), &ground);
    // The y scale is 1, so the hit must lie within the terrain's height range of 0.3, plus a
    // little slack.
    EXPECT_LT(std::abs(hit.point.y), 0.31f);
    // Scaled by 2 in x: the mesh spans -10 ... 10.
    EXPECT_TRUE(physics.raycast({9.5f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));
    EXPECT_FALSE(physics.raycast({10.5f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));

    GameObject& ball = sphere("Ball", {1.0f, 3.0f, 1.0f}, 0.25f);
    body(ball);
    steps(150);
    EXPECT_GT(ball.position().y, -0.31f) << "rests on the triangles";
    EXPECT_LT(ball.position().y, 0.6f);

    // Assigning another mesh is picked up on the next step.
    MeshLibrary::get().add(terrain("bake-small", 2, 0));
    mc.mesh = "bake-small";
    steps(1);
    // The small grid spans -1 to 1, or -2 to 2 after scaling. A ray at x = 3 would still hit the
    // old ground, so a miss here proves the swap, and the one at 1.5 proves the new mesh is there.
    EXPECT_FALSE(physics.raycast({3.0f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));
    EXPECT_TRUE(physics.raycast({1.5f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f, hit));
}

TEST_F(PhysicsTest, ConvexMeshCollidersUseTheHull) {
    auto tetra = std::make_shared<MeshData>();
    tetra->name = "bake-tetra";
    // The base lies at local y = 0, so once the rock rests upright on the floor, whose top is at y
    // = 0, its own position is at height 0 too.
    tetra->positions = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, 2, 0}};
    tetra->indices = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
    MeshLibrary::get().add(tetra);
    GameObject& rock = world.createObject("Rock");
    rock.setPosition({0.0f, 5.0f, 0.0f});
    auto& mc = rock.addComponent<engine::MeshCollider>();
    mc.mesh = "bake-tetra";
    mc.convex = true;
    body(rock);
    box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
    steps(150);
    EXPECT_NEAR(rock.position().y, 0.0f, 0.05f) << "the hull's flat base rests on the floor";
}

} // namespace
