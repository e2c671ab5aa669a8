// Drawing real frames offscreen and checking what lands where.

#include "engine/render/screenshot.hpp"
#include "engine/ui/ui.hpp"
#include "game/content/models.hpp"
#include "game/startup.hpp"
#include "render_fixture.hpp"

#include <cmath>
#include <string>

namespace {

using namespace engine;
using rendertest::Drawing;

// Channels run from 0 to 1, as at() and count() divide the bitmap's bytes by 255; alpha is
// dropped.
struct Rgb {
    float r, g, b;
};

// Draws into a small window and reads the picture back. Without a window cam stays null and draw()
// has nothing to read from, so each test returns early in that case before touching either.
class Frames : public Drawing {
protected:
    static constexpr int kW = 320, kH = 240;
    void SetUp() override {
        open(kW, kH);
        if (!window) {
            return;
        }
        cam = &camera({0, 5, -8}, {0, 1, 0});
    }
    // Runs one whole engine frame per call. Tests that need time to pass for the renderer, such as
    // those with still walls, get it by calling this repeatedly.
    Bitmap draw() {
        eng->frame();
        return window->readPixels();
    }
    // Mean colour of a (2r+1)^2 patch around a screen point (bottom-left origin).
    static Rgb at(const Bitmap& img, glm::vec2 p, int r = 2) {
        Rgb sum{0, 0, 0};
        int n = 0;
        // Screen points count y from the bottom while bitmap rows count from the top: in a picture
        // 240 high, y = 10 is row 229.
        const int cx = static_cast<int>(p.x), cy = img.height - 1 - static_cast<int>(p.y);
        for (int y = cy - r; y <= cy + r; ++y) {
            for (int x = cx - r; x <= cx + r; ++x) {
                // The part of the patch outside the picture is left out of the mean. A patch
                // wholly outside leaves n at 0 and comes back black.
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
                    continue;
                }
                const auto* px = img.pixel(x, y);
                sum.r += px[0] / 255.0f;
                sum.g += px[1] / 255.0f;
                sum.b += px[2] / 255.0f;
                ++n;
            }
        }
        const auto count = static_cast<float>(n);
        return n ? Rgb{sum.r / count, sum.g / count, sum.b / count} : sum;
    }
    // Projects with the window's own size, so the result can go straight into at(). The depth is
    // dropped, so the point must be in front of the camera.
    glm::vec2 screen(glm::vec3 world) const {
        const glm::vec3 s = cam->worldToScreenPoint(world, kW, kH);
        return {s.x, s.y};
    }
    // Straight-line distance between two colours: 0 for equal ones, about 1.73 between black and
    // white. Limits such as 0.05 therefore allow only slight shading differences.
    static float distance(Rgb a, Rgb b) {
        return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                         (a.b - b.b) * (a.b - b.b));
    }
    template <class Pred> static int count(const Bitmap& img, Pred pred) {
        int n = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const auto* p = img.pixel(x, y);
                n += pred(Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}) ? 1 : 0;
            }
        }
        return n;
    }
    // A character rigged like the game's models: a skin (the torso) with limbs.
    SkinnedMeshRenderer& character(glm::vec3 pos, int model = 0, int variant = 0) {
        auto& root = object("Character", pos);
        root.setLocalEulerAngles({0, 180, 0});
        auto& body = object("Body", {0, 0.85f, 0}, &root);
        auto& skin = body.addComponent<SkinnedMeshRenderer>();
        skin.meshName = game::content::characterBodies()[static_cast<std::size_t>(model)]
                                                        [static_cast<std::size_t>(variant)];
        skin.materialName = "Character";
        const struct {
            const char* name;
            const char* mesh;
            glm::vec3 joint;
        } parts[] = {{"Head", ".head", {0, 0.6f, 0}},
                     {"ArmL", ".armL", {-0.32f, 0.53f, 0}},
                     {"ArmR", ".armR", {0.32f, 0.53f, 0}},
                     {"LegL", ".legL", {-0.13f, 0, 0}},
                     {"LegR", ".legR", {0.13f, 0, 0}}};
        for (const auto& p : parts) {
            auto& limb = object(p.name, p.joint, &body);
            limb.addComponent<MeshRenderer>().meshName = p.mesh;
            // Being listed as a bone and standing under the body is what gives the limb the skin's
            // mesh variant, material and layer.
            skin.bones.push_back(Ref<GameObject>(&limb));
        }
        // The lower limbs below the elbows and knees.
        const struct {
            const char* upper;
            const char* name;
            const char* mesh;
            glm::vec3 joint;
        } lower[] = {{"ArmL", "ForeArmL", ".foreArmL", {0, -0.27f, 0}},
                     {"ArmR", "ForeArmR", ".foreArmR", {0, -0.27f, 0}},
                     {"LegL", "ShinL", ".shinL", {0, -0.42f, 0}},
                     {"LegR", "ShinR", ".shinR", {0, -0.42f, 0}}};
        for (const auto& p : lower) {
            // The joint is measured from the upper limb, which must exist by now because it is
            // looked up by name. The left elbow ends up 0.85 + 0.53 - 0.27 = 1.11 above the
            // character's root.
            auto& limb = object(p.name, p.joint, body.find(p.upper));
            limb.addComponent<MeshRenderer>().meshName = p.mesh;
            skin.bones.push_back(Ref<GameObject>(&limb));
        }
        return skin;
    }
    Camera* cam = nullptr;
};

// Compares channels with each other instead of with a fixed colour, so light and shade may change
// the brightness. A grey surface fails however bright it is.
bool greenish(Rgb c) {
    return c.g > c.r + 0.12f && c.g > c.b + 0.12f;
}
bool reddish(Rgb c) {
    return c.r > c.g + 0.3f && c.r > c.b + 0.3f;
}
// The margin over green is smaller than over red because the blue tint tested with it, #004DFF,
// has about 0.3 of green itself.
bool bluish(Rgb c) {
    return c.b > c.r + 0.25f && c.b > c.g + 0.1f;
}

TEST_F(Frames, WallsAndAHurtCharacterLandWhereTheyStand) {
    if (!window) {
        return;
    }
    sun();
    meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {14, 0.2f, 14});
    // Seven walls, each 2 wide and 2 apart, make an unbroken row from x = -7 to 7.
    for (int i = -3; i <= 3; ++i) {
        meshObject("Wall", "cube", "MazeWall-meadow", {static_cast<float>(i) * 2.0f, 1.25f, 4},
                   {2, 2.5f, 0.4f});
    }
    SkinnedMeshRenderer& hurt = character({-2, 0, 0}, 0, 1);
    character({2, 0, 0}, 0, 1);
    // The material belongs to this skin alone. Were the shared one tinted, the second character
    // would turn red too and the comparison below would fail.
    hurt.material().setColor("Color_A5BA270C", *parseHtmlColor("#FF0000"));
    // A counter picture of the interface in the top left corner.
    auto& canvas = object("Canvas", {0, 0, 0});
    canvas.addComponent<Canvas>();
    auto& badge = object("Badge", {0, 0, 0}, &canvas);
    auto& rect = badge.addComponent<RectTransform>();
    rect.anchorMin = {0.05f, 0.8f};
    rect.anchorMax = {0.3f, 0.95f};
    // With no extra size the rectangle is just the span between its anchors: of 320 by 240 pixels,
    // x from 16 to 96 and y from 192 to 228, counted from the bottom.
    rect.sizeDelta = {0, 0};
    badge.addComponent<engine::Image>().color = *parseHtmlColor("#FF00FF");

    const Bitmap img = draw();
    std::string error;
    writePng(testing::TempDir() + "walls.png", img, error);
    // The points lie on the front faces, at z = 4 - 0.2 = 3.8.
    for (float x : {-5.0f, -1.0f, 3.0f, 5.0f}) {
        EXPECT_TRUE(greenish(at(img, screen({x, 2.0f, 3.8f})))) << "wall at x " << x;
    }
    const Rgb hurtTorso = at(img, screen({-2, 1.15f, 0}));
    const Rgb plainTorso = at(img, screen({2, 1.15f, 0}));
    EXPECT_TRUE(reddish(hurtTorso)) << hurtTorso.r << " " << hurtTorso.g << " " << hurtTorso.b;
    // The same model without the tint is not red: the tint made it so.
    EXPECT_FALSE(reddish(plainTorso)) << plainTorso.r << " " << plainTorso.g << " " << plainTorso.b;
    // The interface picture covers its rectangle, over the 3D view.
    const ScreenRect r = rect.screenRect();
    for (glm::vec2 f : {glm::vec2(0.1f, 0.1f), glm::vec2(0.5f, 0.5f), glm::vec2(0.9f, 0.9f)}) {
        const Rgb c = at(img, r.min + (r.max - r.min) * f, 1);
        EXPECT_LT(distance(c, {1, 0, 1}), 0.03f) << f.x << " " << f.y;
    }
    // Four pixels right of and below the lower right corner. With a radius of 1 the patch stays
    // clear of the picture, so the magenta must have ended.
    EXPECT_GT(distance(at(img, {r.max.x + 4, r.min.y - 4}, 1), {1, 0, 1}), 0.3f);
    // The sky above the walls is the camera's clear colour.
    const Rgb sky = at(img, {kW / 2.0f, kH - 4.0f});
    EXPECT_LT(distance(sky, {cam->clearColor.r, cam->clearColor.g, cam->clearColor.b}), 0.05f);
}

TEST_F(Frames, SwitchedOffRendererDrawsNothing) {
    if (!window) {
        return;
    }
    sun();
    auto& wall = meshObject("Wall", "cube", "MazeWall-meadow", {0, 1, 0}, {3, 3, 0.4f});
    const glm::vec2 p = screen({0, 1, 0});
    EXPECT_TRUE(greenish(at(draw(), p)));
    // Everything else stays as it was between the two draws, so the clear colour at the same point
    // can only come from the missing wall.
    wall.setEnabled(false);
    const Rgb off = at(draw(), p);
    EXPECT_LT(distance(off, {cam->clearColor.r, cam->clearColor.g, cam->clearColor.b}), 0.05f);
}

TEST_F(Frames, GhostValueBelowOneLetsTheWallBehindShowThrough) {
    if (!window) {
        return;
    }
    sun();
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1, 3}, {6, 4, 0.4f});
    auto& body = meshObject("Body", "cube", "GhostProbe", {0, 1, 0}, {1.5f, 1.5f, 1.5f});
    auto probe = std::make_shared<Material>("GhostProbe");
    probe->setColor("_Color", Color{0.9f, 0.2f, 0.9f, 1.0f});
    probe->setFloat("GhostValue", 1.0f);
    // The body was already given this name when it was created; the material has to be in the
    // library under it before the first draw.
    MaterialLibrary::get().add(probe);
    const glm::vec2 p = screen({0, 1, -0.75f});
    const Rgb solid = at(draw(), p);
    body.sharedMaterial()->setFloat("GhostValue", 0.7f);
    // The same pixel is sampled three times: body solid, body see-through, body gone. The
    // see-through colour must move towards the wall's without reaching it, which tells blending
    // from not drawing the body.
    const Rgb ghost = at(draw(), p);
    body.setEnabled(false);
    const Rgb wall = at(draw(), p);
    // See-through: the wall's green comes through the purple body.
    EXPECT_GT(ghost.g, solid.g + 0.1f);
    EXPECT_LT(distance(ghost, wall), distance(solid, wall) - 0.1f);
    EXPECT_GT(distance(ghost, wall), 0.05f);
}

TEST_F(Frames, OutCharBodiesShowThroughWallsInTheirTint) {
    if (!window) {
        return;
    }
    sun();
    // The wall hides the torso: the line from the camera at (0, 5, -8) to (0, 1.15, 0) crosses z =
    // -2 at a height of about 2.1, below the wall's top at 3.
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1, -2}, {6, 4, 0.4f});
    SkinnedMeshRenderer& skin = character({0, 0, 0});
    skin.material().setColor("Color_A5BA270C", *parseHtmlColor("#004DFF"));
    const glm::vec2 p = screen({0, 1.15f, 0});
    // The tint is already set here, so green at this point shows that tinting alone does not bring
    // the body through the wall.
    const Rgb hidden = at(draw(), p);
    EXPECT_TRUE(greenish(hidden));
    // Only the skin's object changes layer; the limbs are drawn in the layer of their skin.
    skin.gameObject().setLayer(layers::fromName("OutChar"));
    const Rgb shown = at(draw(), p);
    EXPECT_TRUE(bluish(shown)) << shown.r << " " << shown.g << " " << shown.b;
}

TEST_F(Frames, BirdRimLightsTheEdgesOfMazePieces) {
    if (!window) {
        return;
    }
    sun();
    // The small offset in z keeps the view from being exactly vertical, where its direction would
    // be parallel to the up axis and leave the camera's sideways direction undefined.
    cam->gameObject().setPosition({0, 12, -0.01f});
    cam->gameObject().lookAt({0, 0, 0});
    for (int x = -2; x <= 2; ++x) {
        meshObject("Floor", "cube", "RimProbe", {static_cast<float>(x) * 2.0f, 0, 0}, {2, 0.2f, 2});
    }
    auto probe = std::make_shared<Material>("RimProbe");
    probe->setColor("_Color", Color{0.6f, 0.5f, 0.35f, 1.0f});
    probe->setColor("_RimColor", Color{0.2f, 1.0f, 1.0f, 1.0f});
    MaterialLibrary::get().add(probe);
    // The pieces' own colour cannot pass for cyan, since red is its strongest channel. What is
    // counted can therefore only come from the rim colour.
    auto cyan = [](Rgb c) { return c.b > c.r + 0.3f && c.g > c.r + 0.3f; };
    const int off = count(draw(), cyan);
    probe->setFloat("BirdRim", 1.0f);
    const int on = count(draw(), cyan);
    // The bounds are far apart, so a few stray pixels decide nothing.
    EXPECT_LT(off, 5);
    EXPECT_GT(on, 200);
}

TEST_F(Frames, DissolveEatsTheKeyAway) {
    if (!window) {
        return;
    }
    sun();
    cam->gameObject().setPosition({0, 1, -3});
    cam->gameObject().lookAt({0, 1, 0});
    auto& key = meshObject("Key", "bigkey", "Key", {0, 1, 0});
    key.gameObject().setLocalEulerAngles({0, 180, 0});
    // Any pixel clearly off the clear colour counts as key. The key is the only object in the
    // scene, so the count is its visible area.
    auto notSky = [&](Rgb c) {
        return distance(c, {cam->clearColor.r, cam->clearColor.g, cam->clearColor.b}) > 0.1f;
    };
    const int whole = count(draw(), notSky);
    key.material().setFloat("Vector1_FEFF47F1", 0.5f);
    const int half = count(draw(), notSky);
    key.material().setFloat("Vector1_FEFF47F1", 1.0f);
    const int gone = count(draw(), notSky);
    EXPECT_GT(whole, 1000);
    EXPECT_LT(half, whole * 0.85);
    // Half dissolved only has to mean between a tenth and 85 percent of the key's pixels, as the
    // pattern does not remove exactly half. Fully dissolved must leave none.
    EXPECT_GT(half, whole * 0.1);
    EXPECT_EQ(gone, 0);
    // The other name works the same way on a pickup's taken effect.
    key.material().setFloat("Vector1_FEFF47F1", 0.0f);
    // The first value was just set back to 0, so an empty picture here is the work of this one
    // alone.
    key.material().setFloat("dissolve", 1.0f);
    EXPECT_EQ(count(draw(), notSky), 0);
}

TEST_F(Frames, HintMaterialGlowsBrighterThanTheNormalOne) {
    if (!window) {
        return;
    }
    sun();
    auto& tile = meshObject("Floor", "cube", "Maze", {0, 0, 0}, {3, 0.2f, 3});
    // The sum of the channels runs from 0 to 3, so the difference of 0.2 asked for below is a
    // modest part of the range.
    auto lum = [](Rgb c) { return c.r + c.g + c.b; };
    const glm::vec2 p = screen({0, 0.1f, 0});
    const float plain = lum(at(draw(), p));
    tile.setSharedMaterial(MaterialLibrary::get().findOrCreate("MazeHint"));
    const float lit = lum(at(draw(), p));
    EXPECT_GT(lit, plain + 0.2f);
}

TEST_F(Frames, PointLightRangeGrowsTheLitArea) {
    if (!window) {
        return;
    }
    // No sun: only the ambient light and the lamp.
    cam->gameObject().setPosition({0, 10, -0.01f});
    cam->gameObject().lookAt({0, 0, 0});
    meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {16, 0.2f, 16});
    auto& lampObject = object("Lamp", {0, 1, 0});
    auto& lamp = lampObject.addComponent<Light>();
    lamp.type = Light::Type::Point;
    lamp.color = *parseHtmlColor("#FFD27A");
    lamp.intensity = 2.0f;
    auto lum = [](Rgb c) { return c.r + c.g + c.b; };
    const glm::vec2 p = screen({3, 0, 0});
    // Below any real brightness, so the first range passes and only sets the starting value.
    float previous = -1.0f;
    for (float range : {0.5f, 5.0f, 7.0f, 9.0f}) {
        // The lamp hangs 1 above the floor and the sample lies 3 to the side, about 3.16 away. A
        // range of 0.5 does not reach it and leaves the ambient light; the longer ones do, each
        // brighter than the last.
        lamp.range = range;
        const float now = lum(at(draw(), p));
        EXPECT_GT(now, previous + 0.05f) << "range " << range;
        previous = now;
    }
}

TEST_F(Frames, DoorLeavesOpenWithTheirBlendShapes) {
    if (!window) {
        return;
    }
    sun({30, 200, 0});
    // The door is seen from the +Z side, where +X points to the left of the picture. The left
    // leaf, at negative x, therefore appears on the right; the names follow the door and not the
    // screen.
    cam->gameObject().setPosition({0, 1.2f, 4});
    cam->gameObject().lookAt({0, 1.2f, 0});
    auto& door = object("Door", {0, 0, 0}).addComponent<SkinnedMeshRenderer>();
    door.meshName = "door";
    door.materialName = "Door";
    const Rgb sky{cam->clearColor.r, cam->clearColor.g, cam->clearColor.b};
    const glm::vec2 left = screen({-0.45f, 1.2f, 0.1f}), right = screen({0.45f, 1.2f, 0.1f});
    Bitmap img = draw();
    EXPECT_GT(distance(at(img, left), sky), 0.2f);
    EXPECT_GT(distance(at(img, right), sky), 0.2f);
    // At full weight the leaf slides 0.9 along x, twice what weight 50 gives, which uncovers the
    // sample at x = -0.45.
    door.setBlendShapeWeight(0, 100.0f);
    img = draw();
    EXPECT_LT(distance(at(img, left), sky), 0.05f); // the left leaf slid away
    EXPECT_GT(distance(at(img, right), sky), 0.2f);
    door.setBlendShapeWeight(1, 100.0f);
    img = draw();
    EXPECT_LT(distance(at(img, right), sky), 0.05f);
}

TEST_F(Frames, QualityLevelsChangeResolutionSamplesAndShadows) {
    if (!window) {
        return;
    }
    setViewScaling(ViewScaling::Always); // whatever the driver
    sun();
    meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {10, 0.2f, 10});
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1.25f, 2}, {4, 2.5f, 0.4f});
    for (int q = 0; q < kQualityLevels; ++q) {
        setQuality(q);
        const Bitmap img = draw();
        const RenderStats& s = window->renderStats();
        const QualitySettings qs = qualitySettings(q);
        // The view is drawn at the scaled size, rounded to whole pixels; a scale of 0.5 would give
        // 160 of the 320.
        EXPECT_EQ(s.sceneWidth, static_cast<int>(std::lround(kW * qs.resolutionScale))) << q;
        EXPECT_EQ(s.shadows, qs.shadowMapSize > 0) << q;
        // Only whether there is multisampling is compared, because a driver may provide a
        // different number of samples than was asked for.
        EXPECT_EQ(s.msaaSamples > 0, qs.msaaSamples > 0) << q;
        // Whatever the level, the picture is whole and the wall is where it is.
        EXPECT_EQ(img.width, kW);
        EXPECT_TRUE(greenish(at(img, screen({0, 1.5f, 1.8f})))) << q;
    }
}

TEST_F(Frames, ASoftwareRasteriserDrawsTheViewAtTheWindowsSize) {
    if (!window) {
        return;
    }
    sun();
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1.25f, 2}, {4, 2.5f, 0.4f});
    setQuality(0);
    draw();
    // The stats describe a drawn frame, so the question about the driver has to come after draw().
    if (!window->renderStats().softwareRasteriser) {
        GTEST_SKIP() << "the driver draws on a GPU, which scales the view";
    }
    // Even at the lowest quality the view keeps the full 320 by 240 on such a driver; only the
    // forced scaling below makes it smaller.
    EXPECT_EQ(window->renderStats().sceneWidth, kW);
    EXPECT_EQ(window->renderStats().sceneHeight, kH);
    setViewScaling(ViewScaling::Always);
    draw();
    EXPECT_EQ(window->renderStats().sceneWidth,
              static_cast<int>(std::lround(kW * qualitySettings(0).resolutionScale)));
}

// Handing parts of the scene to the drawing threads early changes when they draw,
// never what: the picture is the same to the byte.
TEST_F(Frames, ASceneHandedOverInPartsLooksTheSame) {
    if (!window) {
        return;
    }
    sun();
    meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {10, 0.2f, 10});
    const char* materials[] = {"MazeWall-meadow", "Coin", "Character"};
    for (int i = 0; i < 9; ++i) {
        // Columns at x = -1, 0 and 1 each take one material and rows rise by 0.3. Each cube also
        // stands 0.4 nearer than the one before and is 0.5 tall, so the rows overlap and a wrong
        // drawing order would show.
        meshObject("Wall" + std::to_string(i), "cube", materials[i % 3],
                   {static_cast<float>(i % 3) - 1.0f, 0.6f + 0.3f * static_cast<float>(i / 3),
                    1.5f - 0.4f * static_cast<float>(i)},
                   {0.9f, 0.5f, 0.3f});
    }
    // Zero switches the early handing over off; this picture is the reference for the second one.
    setSoftwareHandoff(0);
    const Bitmap whole = draw();
    EXPECT_EQ(window->renderStats().handoffs, 0);
    setSoftwareHandoff(12); // a cube's triangles
    const Bitmap parts = draw();
    const int handoffs = window->renderStats().handoffs;
    if (!window->renderStats().softwareRasteriser) {
        EXPECT_EQ(handoffs, 0) << "a GPU driver is handed the frame whole";
        return;
    }
    // Nine cubes and the floor make 120 triangles in the view, ten times the size of a part, so
    // several handovers must have taken place. Without this check the equal pictures could both
    // have been drawn whole.
    EXPECT_GE(handoffs, 3);
    ASSERT_EQ(whole.rgba.size(), parts.rgba.size());
    EXPECT_TRUE(whole.rgba == parts.rgba);
}

TEST_F(Frames, ShadowsDarkenTheFloorBehindAWall) {
    if (!window) {
        return;
    }
    // The sun shines from behind the camera's left, over the wall towards +Z.
    auto& s = sun({40, 0, 0});
    (void)s;
    meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {14, 0.2f, 14});
    // With the sun 40 degrees above the ground, a wall 2.5 high throws a shadow of 2.5 / tan 40,
    // about 2.98 units. The sample at z = 1.5 falls inside it and the one at z = 5 outside.
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1.25f, 0}, {6, 2.5f, 0.4f});
    cam->gameObject().setPosition({5, 9, 10});
    cam->gameObject().lookAt({0, 0, 2});
    auto lum = [](Rgb c) { return c.r + c.g + c.b; };
    // The wall's shadow reaches about 3 units behind it.
    const glm::vec2 behind = screen({0, 0, 1.5f}), open = screen({0, 0, 5.0f});
    setQuality(0);
    Bitmap img = draw();
    // Taking the difference of two floor points cancels the general brightness. Quality 0 has no
    // shadow map, so the two match; quality 2 must darken only the near one.
    const float flat = lum(at(img, behind)) - lum(at(img, open));
    setQuality(2);
    img = draw();
    const float shadowed = lum(at(img, behind)) - lum(at(img, open));
    EXPECT_NEAR(flat, 0.0f, 0.08f);
    EXPECT_LT(shadowed, -0.25f);
}

// Built on Drawing and not on Frames, because Frames already opens its own window in SetUp and
// this test needs one with an OpenGL ES context.
TEST_F(Drawing, ShadersAlsoRunOnOpenGlEs) {
    open(160, 120, true);
    if (!window) {
        return;
    }
    camera({0, 2, -6}, {0, 1, 0});
    sun();
    meshObject("Wall", "cube", "MazeWall-meadow", {0, 1, 0}, {3, 2, 0.4f});
    eng->frame();
    const Bitmap img = window->readPixels();
    const auto* p = img.pixel(80, 60);
    // Bytes are compared here, and 30 of 255 is about the 0.12 that greenish() asks for. The pixel
    // is the middle of the 160 by 120 picture.
    EXPECT_GT(p[1], p[0] + 30) << window->contextDescription();
    RecordProperty("context", window->contextDescription());
}

// Walls that keep still are drawn merged with their neighbours; they still land
// where they stand, and a wall that moves, goes or turns see-through shows that at
// once, opening the faces of its neighbours that it hid.
class StillWalls : public Frames {
protected:
    // The walls are stored from left to right, so index i stands at x = 2i - 6: walls[3] is the
    // middle one at x = 0, and walls[6] is the last, at x = 6.
    void SetUp() override {
        Frames::SetUp();
        if (!window) {
            return;
        }
        sun();
        meshObject("Floor", "cube", "Maze", {0, -0.1f, 0}, {14, 0.2f, 14});
        // A row of walls end to end along x, seen from the front.
        for (int i = -3; i <= 3; ++i) {
            walls.push_back(&meshObject("Wall", "cube", "MazeWall-meadow",
                                        {static_cast<float>(i) * 2.0f, 1.25f, 4}, {2, 2.5f, 0.4f}));
        }
        // Walls are merged only after they have kept still for some frames. These draws bring the
        // row into that state, so that each test starts from merged walls.
        for (int i = 0; i < 15; ++i) {
            draw();
        }
    }
    std::vector<MeshRenderer*> walls;
};

TEST_F(StillWalls, AreDrawnTogetherWhereTheyStand) {
    if (!window) {
        return;
    }
    const Bitmap img = draw();
    // A few draws for the row and the floor (a group per material and patch of
    // ground, in the shadow pass and the view), instead of one per wall.
    EXPECT_LE(window->renderStats().drawCalls, 6);
    // Merging lowers the number of draw calls but not of objects: seven walls and the floor still
    // count as eight.
    EXPECT_EQ(window->renderStats().drawnObjects, 8);
    for (float x : {-5.0f, -1.0f, 3.0f, 5.0f}) {
        EXPECT_TRUE(greenish(at(img, screen({x, 2.0f, 3.8f})))) << "wall at x " << x;
    }
    EXPECT_FALSE(greenish(at(img, screen({0, 0, 1})))) << "the floor in front";
}

TEST_F(StillWalls, AMovedWallShowsWhereItWentAtOnce) {
    if (!window) {
        return;
    }
    GameObject& moved = walls[3]->gameObject(); // the middle one, at x = 0
    moved.setLocalPosition({0, 1.25f, 10});     // far behind the row
    // A single frame is drawn after the move, so a group still holding the old position would be
    // seen. The line to the wall's new place passes above the row, at a height of about 3.2 over
    // walls 2.5 high.
    const Bitmap img = draw();
    // Its top over the row, and the floor through the gap it left.
    EXPECT_TRUE(greenish(at(img, screen({0, 2.3f, 9.8f})))) << "at its new place";
    // The sample lies behind the row. The line to it crosses z = 4 at a height of about 0.5, where
    // the middle wall would block it with green.
    EXPECT_FALSE(greenish(at(img, screen({0, 0.3f, 4.5f})))) << "still at its old place";
    EXPECT_TRUE(greenish(at(img, screen({2.5f, 2.0f, 3.8f})))) << "its neighbour";
}

TEST_F(StillWalls, AWallThatGoesOpensTheFacesItHid) {
    if (!window) {
        return;
    }
    // Seen from the side along the row: the end faces between the walls are hidden.
    cam->gameObject().setPosition({12, 1.25f, 4});
    cam->gameObject().lookAt({0, 1.25f, 4});
    const glm::vec2 middle{kW / 2.0f, kH / 2.0f};
    const Rgb lastEnd = at(draw(), middle); // the end face of the wall at x = 6
    // The walls from x = 0 on go (a patch of ground of their own).
    for (MeshRenderer* w : walls) {
        // Takes away the walls at x = 0, 2, 4 and 6 and leaves those at -2, -4 and -6. The nearest
        // end face is then the one at x = -1, which the wall at x = 0 covered.
        if (w->gameObject().position().x > -1.0f) {
            w->setEnabled(false);
        }
    }
    const Rgb c = at(draw(), middle);
    // The wall at x = -2 shows its own end face there now, alike; not a hole through
    // to what lies beyond.
    EXPECT_LT(distance(c, lastEnd), 0.08f) << c.r << " " << c.g << " " << c.b;
    // The clear colour here would mean that the newly exposed end face had been left out of the
    // merged walls.
    EXPECT_GT(distance(c, {cam->clearColor.r, cam->clearColor.g, cam->clearColor.b}), 0.2f);
}

TEST_F(StillWalls, AWallTurningSeeThroughLeavesItsGroup) {
    if (!window) {
        return;
    }
    // Behind the middle wall, a red box.
    meshObject("Box", "cube", "Coin", {0, 1, 6}, {1, 1, 1})
        .material()
        .setColor("_Color", *parseHtmlColor("#FF0000"));
    draw();
    // The change goes to this wall's own material, so the neighbours keep theirs and stay solid.
    walls[3]->material().setFloat("GhostValue", 0.3f);
    const Bitmap img = draw();
    const Rgb c = at(img, screen({0, 1.0f, 3.8f}));
    EXPECT_GT(c.r, c.b + 0.1f) << "the red box shows through the see-through wall";
    EXPECT_TRUE(greenish(at(img, screen({2.5f, 2.0f, 3.8f})))) << "its neighbour";
}

TEST_F(StillWalls, AWallGivenAnotherMeshOrMaterialShowsItAtOnce) {
    if (!window) {
        return;
    }
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*change)(MeshRenderer&);
    };
    const Case cases[] = {
        {"a round mesh", [](MeshRenderer& r) { r.meshName = "coin"; }},
        {"the white coin material", [](MeshRenderer& r) { r.materialName = "Coin"; }},
    };
    // The middle wall's upper corner, which a round mesh leaves open.
    const glm::vec2 corner = screen({-0.8f, 2.35f, 3.8f});
    for (const Case& c : cases) {
        MeshRenderer& wall = *walls[3];
        const std::string mesh = wall.meshName, material = wall.materialName;
        // Confirms that the wall is back to its full shape and colour before each change. The
        // sample lies 0.2 from the wall's side and 0.15 below its top, where a square face covers
        // it and a round one does not.
        ASSERT_TRUE(greenish(at(draw(), corner))) << c.what;
        c.change(wall);
        // One frame only: the renderer has to notice the edited name by itself and take the wall
        // out of its group at once.
        const Rgb now = at(draw(), corner);
        EXPECT_FALSE(greenish(now)) << c.what << ": " << now.r << " " << now.g << " " << now.b;
        EXPECT_TRUE(greenish(at(draw(), screen({2.5f, 2.0f, 3.8f}))))
            << c.what << ": its neighbour";
        // Both names go back, whichever the case changed, and the draws after that let the wall
        // join its group again so the next case also starts from a merged one.
        wall.meshName = mesh;
        wall.materialName = material;
        for (int i = 0; i < 15; ++i) {
            draw(); // back in its group
        }
    }
}

// Models with a far look ("<name>.far"): the same size and colours in fewer
// triangles.
TEST(FarLooks, MatchTheirModelInFewerTriangles) {
    game::startUp();
    int found = 0;
    for (const std::string& name : MeshLibrary::get().names()) {
        // The length check comes first: it keeps size() - 4 from wrapping round for short names
        // and demands at least one character before the ending.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".far") != 0) {
            continue;
        }
        ++found;
        auto far = MeshLibrary::get().find(name);
        auto full = MeshLibrary::get().find(name.substr(0, name.size() - 4));
        ASSERT_NE(full, nullptr) << name << " has no model it stands for";
        EXPECT_LT(far->indices.size(), full->indices.size()) << name;
        auto bounds = [](const MeshData& m) {
            // The limits start reversed, so the first vertex replaces both.
            glm::vec3 lo(1e9f), hi(-1e9f);
            for (const auto& p : m.positions) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            return std::pair{lo, hi};
        };
        const auto [flo, fhi] = bounds(*far);
        const auto [lo, hi] = bounds(*full);
        for (int i = 0; i < 3; ++i) {
            // Each side may differ by 8 percent of the full model's plus 0.01: 0.09 for a side of
            // length 1. The fixed part keeps the limit above zero for a model that is flat along
            // an axis.
            EXPECT_NEAR(fhi[i] - flo[i], hi[i] - lo[i], 0.08f * (hi[i] - lo[i]) + 0.01f) << name;
        }
    }
    // Without a minimum the test would pass when no name with that ending was found and nothing
    // had been compared.
    EXPECT_GE(found, 2);
}

TEST_F(Frames, ACoinFarOffIsDrawnInItsFarLook) {
    if (!window) {
        return;
    }
    setQuality(0); // no shadow pass: the triangles counted are the view's
    sun();
    auto coin = MeshLibrary::get().find("coin");
    auto far = MeshLibrary::get().find("coin.far");
    ASSERT_NE(coin, nullptr);
    ASSERT_NE(far, nullptr);
    auto& r = meshObject("Coin", "coin", "Coin", {0, 1, 0});
    cam->gameObject().setPosition({0, 1, -3});
    cam->gameObject().lookAt({0, 1, 0});
    draw();
    // The coin is the only mesh in the scene and there is no shadow pass, so the count has to
    // match its own triangles exactly, three indices to each.
    EXPECT_EQ(window->renderStats().triangles, static_cast<int>(coin->indices.size() / 3));
    // A dozen units away it is a few pixels across: its far look, still gold there.
    r.gameObject().setPosition({0, 1, 12});
    cam->gameObject().lookAt({0, 1, 12});
    // The camera has not moved from z = -3, so the coin is now 15 units away instead of 3. The
    // triangle count tells which mesh was drawn, and the colour tells that it was really visible.
    const Bitmap img = draw();
    EXPECT_EQ(window->renderStats().triangles, static_cast<int>(far->indices.size() / 3));
    const Rgb c = at(img, screen({0, 1, 12}), 1);
    EXPECT_GT(c.r, c.b + 0.3f) << c.r << " " << c.g << " " << c.b;
    EXPECT_GT(c.g, c.b + 0.2f);
}

// Each draw uses the shader variant of its features; every one of them builds on
// desktop OpenGL and on OpenGL ES.
class ShaderVariants : public Drawing, public testing::WithParamInterface<bool> {};

// The parameter picks the context, true for OpenGL ES. Building the variants up front reports a
// broken one here with its message, whether or not a scene in the tests happens to use it.
TEST_P(ShaderVariants, EveryVariantBuilds) {
    open(32, 32, GetParam());
    if (!window) {
        return;
    }
    std::string error;
    EXPECT_TRUE(window->prepareShaders(error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Contexts, ShaderVariants, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& caseInfo) {
                             return caseInfo.param ? "OpenGlEs" : "OpenGl";
                         });

} // namespace
