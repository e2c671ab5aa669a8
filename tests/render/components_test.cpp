// Renderer components without drawing: blend shapes, mesh parts of a skin, camera
// selection, quality levels, registration for scene files.

#include "engine/engine.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/content/models.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

namespace {

using namespace engine;

// Each test gets an engine of its own, and with it a world holding only what the test creates. The
// game's start-up runs first, since the tests look up its meshes, materials and component types by
// name.
class Components : public ::testing::Test {
protected:
    void SetUp() override {
        game::startUp();
        EngineOptions o;
        // Preferences stay in memory, so a test neither reads nor changes stored ones.
        o.memoryPrefs = true;
        eng = std::make_unique<Engine>(o);
    }
    World& world() { return eng->world(); }
    std::unique_ptr<Engine> eng;
};

TEST_F(Components, DoorBlendShapesSlideEachLeafAndClampTheirWeights) {
    auto& door = world().createObject("Door").addComponent<SkinnedMeshRenderer>();
    door.meshName = "door";
    ASSERT_EQ(door.blendShapeCount(), 2);

    std::vector<glm::vec3> closed, closedN, pos, nor;
    // Taken with both weights at zero, this is the rest pose that the moved vertices are compared
    // with, index by index.
    door.blendedVertices(closed, closedN);
    door.setBlendShapeWeight(0, 50.0f);
    EXPECT_FLOAT_EQ(door.blendShapeWeight(0), 50.0f);
    EXPECT_FLOAT_EQ(door.blendShapeWeight(1), 0.0f);
    door.blendedVertices(pos, nor);
    // Half way: the left leaf's vertices moved 0.45 to the left, the right ones stayed.
    int movedLeft = 0, movedRight = 0;
    for (std::size_t i = 0; i < pos.size(); ++i) {
        const float dx = pos[i].x - closed[i].x;
        // A full slide is 0.9 units, so weight 50 gives 0.45 towards negative x. A vertex has
        // either moved by exactly that, within the tolerance, or stayed put; nothing lies in
        // between.
        if (std::abs(dx + 0.45f) < 1e-4f) {
            ++movedLeft;
            // Only vertices that began on the left may move. The 0.05 leaves room for an edge
            // slightly past the middle.
            EXPECT_LT(closed[i].x, 0.05f);
        } else {
            EXPECT_NEAR(dx, 0.0f, 1e-5f);
        }
        movedRight += dx > 1e-4f;
    }
    EXPECT_GT(movedLeft, 0);
    EXPECT_EQ(movedRight, 0);

    // Weights are held to 0..100: 250 becomes 100 and, below, -3 becomes 0.
    door.setBlendShapeWeight(1, 250.0f);
    EXPECT_FLOAT_EQ(door.blendShapeWeight(1), 100.0f);
    door.setBlendShapeWeight(0, -3.0f);
    EXPECT_FLOAT_EQ(door.blendShapeWeight(0), 0.0f);

    // The version must stay the same when a write is ignored; a change would announce a new shape
    // although no vertex moved.
    const auto v = door.shapeVersion();
    door.setBlendShapeWeight(5, 10.0f); // no such shape: ignored
    EXPECT_FLOAT_EQ(door.blendShapeWeight(5), 0.0f);
    EXPECT_EQ(door.shapeVersion(), v);
}

TEST_F(Components, LimbsFollowTheSkinsMeshMaterialAndLayer) {
    const auto& bodies = game::content::characterBodies();
    // The test uses bodies 0, 1 and 2 below.
    ASSERT_GE(bodies.size(), 3u);
    for (const auto& variants : bodies) {
        EXPECT_GE(variants.size(), 2u);
    }
    auto& body = world().createObject("Body");
    auto& skin = body.addComponent<SkinnedMeshRenderer>();
    skin.meshName = bodies[0][0];
    skin.materialName = "Character";
    auto& arm = world().createObject("ArmL", &body);
    auto& limb = arm.addComponent<MeshRenderer>();
    // A mesh name beginning with a dot is completed with the mesh name of the skin that the limb
    // belongs to, so the same limb serves any body.
    limb.meshName = ".armL";
    // A limb belongs to a skin when it is among its bones and sits under its body; the next test
    // shows that being listed is not enough by itself.
    skin.bones.push_back(Ref<GameObject>(&arm));

    ASSERT_NE(limb.sharedMesh(), nullptr);
    EXPECT_EQ(limb.sharedMesh()->name, bodies[0][0] + ".armL");
    // A new body mesh brings its own limbs.
    skin.setSharedMesh(MeshLibrary::get().find(bodies[1][2]));
    EXPECT_EQ(limb.sharedMesh()->name, bodies[1][2] + ".armL");
    // Either name edited in place takes effect at the next asking.
    limb.meshName = ".armR";
    EXPECT_EQ(limb.sharedMesh()->name, bodies[1][2] + ".armR");
    skin.meshName = bodies[2][0];
    EXPECT_EQ(limb.sharedMesh()->name, bodies[2][0] + ".armR");
    limb.meshName = ".legR";
    EXPECT_EQ(limb.sharedMesh()->name, bodies[2][0] + ".legR");

    skin.material().setColor("Color_A5BA270C", Color::red());
    // The limb draws with the very material object of its skin, so a tint set once on the skin
    // colours the limbs too.
    EXPECT_EQ(limb.drawnMaterial().get(), &skin.material());
    body.setLayer(layers::fromName("OutChar"));
    // The layer was set on the body alone; the limb takes it over for drawing.
    EXPECT_EQ(limb.drawnLayer(), layers::fromName("OutChar"));
}

// Drawing asks every renderer for its skin each frame and a limb remembers when it has
// none: a skin made later, or a body it is moved under, must still be found.
TEST_F(Components, ALimbFindsASkinMadeAfterItAskedAndOneItIsMovedUnder) {
    const auto& bodies = game::content::characterBodies();
    ASSERT_FALSE(bodies.empty());
    auto& body = world().createObject("Body");
    auto& arm = world().createObject("ArmL", &body);
    auto& limb = arm.addComponent<MeshRenderer>();
    EXPECT_EQ(limb.skin(), nullptr);
    EXPECT_EQ(limb.skin(), nullptr); // asked again: still none
    auto& skin = body.addComponent<SkinnedMeshRenderer>();
    skin.meshName = bodies[0][0];
    skin.materialName = "Character";
    skin.bones.push_back(Ref<GameObject>(&arm));
    // Adding the skin must undo the remembered answer of none, or the limb would go on being drawn
    // without its body's mesh and material.
    EXPECT_EQ(limb.skin(), &skin);
    EXPECT_EQ(limb.drawnMaterial(), skin.drawnMaterial());

    auto& leg = world().createObject("LegL");
    auto& legLimb = leg.addComponent<MeshRenderer>();
    skin.bones.push_back(Ref<GameObject>(&leg));
    EXPECT_EQ(legLimb.skin(), nullptr); // not under the body yet
    leg.setParent(&body);
    // Nothing but the parent changed since the last question, so moving an object has to refresh
    // the remembered answer as well.
    EXPECT_EQ(legLimb.skin(), &skin);
}

TEST_F(Components, TheActiveCameraIsTheLiveOneWithTheHighestDepth) {
    // Cameras are created in the order of the calls, which decides between equal depths.
    auto cam = [&](const char* name, int depth) -> Camera& {
        auto& c = world().createObject(name).addComponent<Camera>();
        c.depth = depth;
        return c;
    };
    EXPECT_EQ(Camera::active(world()), nullptr);
    Camera& a = cam("A", 0);
    Camera& b = cam("B", 5);
    Camera& c = cam("C", 5);
    EXPECT_EQ(Camera::active(world()), &b); // the earliest among equals
    b.gameObject().setActive(false);
    EXPECT_EQ(Camera::active(world()), &c);
    // A camera drops out when its object is inactive or when the component itself is disabled; the
    // test uses one way for B and the other for C.
    c.setEnabled(false);
    EXPECT_EQ(Camera::active(world()), &a);
    b.gameObject().setActive(true);
    EXPECT_EQ(Camera::active(world()), &b);
    world().removeImmediately(b.gameObject());
    // C has the higher depth but is still disabled, so A is what remains.
    EXPECT_EQ(Camera::active(world()), &a);
}

TEST_F(Components, CameraProjectsPointsInFrontOfItOntoTheScreen) {
    auto& o = world().createObject("Cam");
    o.setPosition({0, 0, -10});
    auto& cam = o.addComponent<Camera>();
    // The camera stands at z = -10 and looks along +Z. The origin therefore falls on the middle of
    // the 200 by 100 screen, at (100, 50), with its distance of 10 as z.
    const glm::vec3 centre = cam.worldToScreenPoint({0, 0, 0}, 200, 100);
    EXPECT_NEAR(centre.x, 100.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 50.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-3f);
    // +X is to the right on screen and +Y up.
    EXPECT_GT(cam.worldToScreenPoint({1, 0, 0}, 200, 100).x, 100.0f);
    EXPECT_GT(cam.worldToScreenPoint({0, 1, 0}, 200, 100).y, 50.0f);
    // This point lies 10 units behind the camera. Its x and y mean nothing on screen, and the
    // negative z is how a caller can tell.
    EXPECT_LT(cam.worldToScreenPoint({0, 0, -20}, 200, 100).z, 0.0f);
}

TEST(Quality, SoftwareRasterisersAreToldByTheirRendererName) {
    // The AMD entry mentions LLVM without being a software renderer, so a match on that word alone
    // would be wrong. An empty name counts as hardware.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"Software Rasterizer", true},
        {"Mali-G78", false},
        {"Adreno (TM) 640", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
    }
}

TEST(Quality, LevelsClampAndGrowInDetail) {
    setQuality(7);
    EXPECT_EQ(quality(), 3);
    setQuality(-1);
    EXPECT_EQ(quality(), 0);
    // Neighbouring levels are compared with "not more than", so two levels may share a value but
    // detail must not drop as the level rises.
    for (int q = 1; q < kQualityLevels; ++q) {
        const auto lo = qualitySettings(q - 1), hi = qualitySettings(q);
        EXPECT_LE(lo.resolutionScale, hi.resolutionScale);
        EXPECT_LE(lo.msaaSamples, hi.msaaSamples);
        EXPECT_LE(lo.shadowMapSize, hi.shadowMapSize);
        EXPECT_LE(lo.maxPointLights, hi.maxPointLights);
    }
    EXPECT_EQ(qualitySettings(0).shadowMapSize, 0);
    EXPECT_GT(qualitySettings(2).shadowMapSize, 0);
    EXPECT_STREQ(qualitySettings(0).name, "VERY LOW");
    EXPECT_STREQ(qualitySettings(3).name, "HIGH");
    // The quality level is global and outlasts this test, so it is not left at the clamped 0.
    setQuality(2);
}

TEST_F(Components, SceneFilesSetRendererFields) {
    const char* text = R"({
      "format": "mazewing-scene", "version": 1,
      "objects": [
        {"name": "Door", "components": [
          {"type": "SkinnedMeshRenderer", "fields": {"mesh": "door", "material": "Door",
                                                    "blendShapeWeights": [100, 20]}}]},
        {"name": "Cam", "components": [
          {"type": "Camera", "fields": {"fieldOfView": 40, "depth": 3, "clearColor": "#102030"}}]},
        {"name": "Lamp", "components": [
          {"type": "Light", "fields": {"type": "Point", "range": 6.5, "intensity": 2}}]}
      ]})";
    auto parsed = parseSceneText(text, "inline.json");
    // The scene is dereferenced on the next line, so a parse error has to end the test here.
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    instantiateScene(world(), *parsed.scene, 1);
    auto* door = world().findObject("Door")->getComponent<SkinnedMeshRenderer>();
    ASSERT_NE(door, nullptr);
    // The weights in the file are taken in the order of the shapes: 100 for shape 0, 20 for shape
    // 1.
    EXPECT_FLOAT_EQ(door->blendShapeWeight(0), 100.0f);
    EXPECT_FLOAT_EQ(door->blendShapeWeight(1), 20.0f);
    EXPECT_EQ(door->drawnMaterial()->name(), "Door");
    auto* cam = world().findObject("Cam")->getComponent<Camera>();
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40.0f);
    EXPECT_EQ(cam->depth, 3);
    auto* lamp = world().findObject("Lamp")->getComponent<Light>();
    EXPECT_EQ(lamp->type, Light::Type::Point);
    EXPECT_FLOAT_EQ(lamp->range, 6.5f);
}

// A portrait screen widens the vertical field until the sides show at least the
// minimum; landscape keeps the set vertical field. Checked on the projection the
// drawing uses.
TEST_F(Components, NarrowScreensKeepTheMinimumHorizontalFieldOfView) {
    Camera& cam = world().createObject("Cam").addComponent<Camera>();
    cam.fieldOfView = 60.0f;
    cam.minHorizontalFieldOfView = 50.0f;
    auto horizontal = [&](float aspect) {
        const glm::mat4 p = cam.projectionMatrix(aspect);
        // In a perspective matrix this entry is 1 / tan(half the angle), so its inverse gives the
        // angle back. Entry [1][1] does the same for the vertical field.
        return glm::degrees(2.0f * std::atan(1.0f / p[0][0]));
    };
    auto vertical = [&](float aspect) {
        const glm::mat4 p = cam.projectionMatrix(aspect);
        return glm::degrees(2.0f * std::atan(1.0f / p[1][1]));
    };
    // At 540 by 960 a vertical field of 60 degrees would show only about 36 degrees across. To
    // reach 50 across, the vertical one has to grow to about 79.
    const float portrait = 540.0f / 960.0f;
    EXPECT_NEAR(horizontal(portrait), 50.0f, 0.01f);
    EXPECT_GT(vertical(portrait), 60.0f);
    EXPECT_NEAR(horizontal(1080.0f / 2400.0f), 50.0f, 0.01f);
    EXPECT_NEAR(vertical(1280.0f / 720.0f), 60.0f, 0.01f);
    // In landscape 60 degrees upright already gives about 91 across, so the minimum has no effect.
    EXPECT_GT(horizontal(1280.0f / 720.0f), 50.0f);
    // A minimum of zero turns the widening off, and the portrait screen keeps its set vertical
    // field.
    cam.minHorizontalFieldOfView = 0.0f;
    EXPECT_NEAR(vertical(portrait), 60.0f, 0.01f);
}

} // namespace
