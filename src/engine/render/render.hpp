#pragma once
// What the game sees of drawing: materials, mesh renderers, cameras, lights and the
// graphics quality. The drawing itself happens in the window (window.hpp); nothing
// here needs a graphics context, so headless runs use the same components.
//
// Materials
//   A material is a named set of float and colour properties read by its shader.
//   Shared materials come from assets/materials.json (MaterialLibrary); one object per
//   name, so an edit reaches every renderer that uses it. A renderer's own instance
//   (Renderer::material()) is made on first use: properties set on it are its own,
//   every other property reads through to the shared material it was made from, so
//   a later edit of the shared material still shows unless the instance overrides it.
//
//   Properties the shaders read (any other name is kept and ignored):
//     "_Color"            colour  base colour, multiplies the mesh's vertex colours
//     "_Emission"         colour  light the surface gives off itself
//     "_RimColor"         colour  colour of the edge light
//     "_DissolveEdge"     colour  the glowing rim along a dissolve's edge
//     "_Pulse"            float   glow shaders: pulses per second of the glow
//   and the renderer's features, each under the property name the materials file
//   gives it (RenderFeatures; a feature without a name is off):
//     tint                colour  mixed over the lit colour by its brightness
//                                 ("#000000" = no tint)
//     opacity             float   1 = solid; below 1 the surface turns see-through
//     edgeLight           float   0..1 lights the edges and tops in "_RimColor"
//     dissolve            float   0 whole .. 1 gone: noise-shaped holes eat the
//                                 surface (several names: the largest counts)
//   Shaders: "lit" (flat-shaded, lights and shadows), "unlit", "glow" (lit path
//   pieces: emissive and pulsing), "effect" (additive, no depth write: sparkles).
//
// Layers
//   Objects on the silhouette layer (RenderFeatures::silhouetteLayer) are drawn
//   normally and then again where something hides them, as a flat half-transparent
//   silhouette in their tint (or base) colour, so they stay visible behind walls.
//
// Quality (setQuality 0..3; stored key "Quality" picks it in the game)
//   0 "VERY LOW": 60% resolution, no anti-aliasing, no shadows, 2 point lights.
//   1 "LOW":      80% resolution, no anti-aliasing, no shadows, 4 point lights, fog.
//   2 "MEDIUM":   full resolution, no anti-aliasing, sun shadows (512 map, each
//                 comparison filtered over four texels), 4 point lights, fog.
//   3 "HIGH":     full resolution, 4x MSAA, soft sun shadows (2048 map), 8 point
//                 lights, all lighting per pixel, fog.
//   Below "HIGH" the sky and the sun are worked out per vertex (exact on the flat
//   faces); lamps and shadows always per pixel. Point lights used are the ones nearest
//   the camera whose reach touches the view, and each draw gets only those whose
//   reach touches it.
//
// Still meshes
//   Small solid meshes (up to 256 corners, opaque, not dissolving, not skinned) that
//   have kept their place, mesh and material for 10 frames are drawn merged with the
//   others of their material in the same 32 x 32 unit patch of ground, leaving out
//   the faces that lie flat against other such boxes (maze walls end to end, standing
//   on the floor). Moving, changing or switching one off takes it out at once.
//
// Far looks
//   A mesh "<name>.far" in the mesh library is the simpler look of "<name>": it is
//   drawn instead while the model is under 10 pixels in radius on screen.

#include "engine/core/color.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/world.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// ---------------------------------------------------------------------------
// Materials

class Material : public std::enable_shared_from_this<Material> {
public:
    explicit Material(std::string name, std::string shader = "lit");

    const std::string& name() const { return name_; }
    const std::string& shader() const { return shader_; }
    void setShader(std::string shader);

    void setFloat(std::string_view property, float value);
    void setColor(std::string_view property, const Color& value);
    // 0 / transparent black when neither this material nor its parent has it.
    float getFloat(std::string_view property) const;
    Color getColor(std::string_view property) const;
    bool hasFloat(std::string_view property) const;
    bool hasColor(std::string_view property) const;
    // Properties set on this material itself (not its parent's).
    const std::map<std::string, float, std::less<>>& ownFloats() const { return floats_; }
    const std::map<std::string, Color, std::less<>>& ownColors() const { return colors_; }

    // A renderer's own copy: unset properties read through to this material.
    std::shared_ptr<Material> makeInstance() const;
    // The shared material an instance was made from; null for shared materials.
    const std::shared_ptr<const Material>& parent() const { return parent_; }
    bool isInstance() const { return parent_ != nullptr; }

    // Rises on every change of this material (for drawing caches).
    std::uint64_t version() const { return version_; }

private:
    std::string name_;
    std::string shader_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::shared_ptr<const Material> parent_;
    std::uint64_t version_ = 1;
};

// The renderer's features and the names that turn them on (see Materials above),
// from a materials file's "features":
//   "features": { "tint": "Tint", "opacity": "Opacity", "edgeLight": "EdgeLight",
//                 "dissolve": ["Dissolve"], "silhouetteLayer": "Hero" }
struct RenderFeatures {
    std::string tint;
    std::string opacity;
    std::string edgeLight;
    std::vector<std::string> dissolve;
    std::string silhouetteLayer; // a layer name (see layers.json)
};

// The shared materials by name.
class MaterialLibrary {
public:
    static MaterialLibrary& get();

    // Reads a materials file (format "mazewing-materials", version 1):
    //   { "format": "mazewing-materials", "version": 1,
    //     "materials": { "Maze": { "shader": "lit",
    //                              "colors": { "_Color": "#D8CBB0" },
    //                              "floats": { "_Pulse": 1.2 } }, ... } }
    // The whole file is checked first; on any fault nothing changes and `error`
    // names the file, the material and the property. Materials already in the
    // library keep their objects (their properties are replaced), so renderers that
    // hold them see the new values.
    bool loadFile(const std::filesystem::path& file, std::string& error);
    bool loadText(const std::string& text, const std::string& fileName, std::string& error);

    // As last read from a file that has "features" (all off before).
    const RenderFeatures& features() const { return features_; }
    void setFeatures(RenderFeatures features) { features_ = std::move(features); }

    // nullptr when unknown.
    std::shared_ptr<Material> find(std::string_view name) const;
    // The named material; an unknown name gets a plain "lit" material (made once,
    // with one warning) so that property writes of the game never fall on nothing.
    std::shared_ptr<Material> findOrCreate(std::string_view name);
    void add(std::shared_ptr<Material> material);
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
    RenderFeatures features_;
};

// The shader names a materials file may use.
bool isKnownShader(std::string_view shader);

// Material fields in scene data are written as the material's name.
template <> struct FieldTraits<std::shared_ptr<Material>> {
    static FieldType type() { return FieldType(FieldKind::String); }
    static void assign(std::shared_ptr<Material>& m, const FieldValue& v) {
        m = MaterialLibrary::get().findOrCreate(std::get<std::string>(v.value));
    }
};

// ---------------------------------------------------------------------------
// Renderers

class SkinnedMeshRenderer;

// Draws one mesh from the MeshLibrary with one material. Switching the component off
// hides the mesh (the object stays).
class Renderer : public Component {
public:
    // Scene fields: "mesh" (MeshLibrary name) and "material" (MaterialLibrary name).
    // Changing either at run time takes effect in the next frame; a new material
    // name drops the renderer's own instance.
    std::string meshName;
    std::string materialName;

    // The mesh drawn; nullptr when the name is unknown. The reference holds until
    // the renderer's mesh changes.
    const std::shared_ptr<const MeshData>& sharedMesh() const;
    void setSharedMesh(std::shared_ptr<const MeshData> mesh);
    void setMesh(std::string_view name);

    // The shared material named by `materialName` (never null, see findOrCreate).
    const std::shared_ptr<Material>& sharedMaterial() const;
    // Replaces the shared material and drops this renderer's own instance.
    void setSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own instance, made from the shared material on first use.
    Material& material();
    std::shared_ptr<Material> materialInstance();
    bool hasMaterialInstance() const { return resolved_ && resolved_->instance; }
    // What is drawn: the instance when there is one, else the shared material (a
    // limb without a material of its own draws with its skin's).
    const std::shared_ptr<Material>& drawnMaterial() const;
    // The layer drawn on: the object's, or for a limb its skin's.
    int drawnLayer() const;

    // World-space bounds of the mesh (centre and radius of a sphere around it).
    std::pair<glm::vec3, float> worldBounds() const;

    // For limbs of a skinned body: the skin whose material and layer they take.
    SkinnedMeshRenderer* skin() const;
    // This renderer as a skinned body, or nullptr (without a cast: drawing asks for
    // every renderer, every frame).
    const SkinnedMeshRenderer* asSkin() const { return asSkin_; }

protected:
    Renderer() = default;
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class SkinnedMeshRenderer;
    // What the names were last resolved to, this renderer's own material and its skin.
    // It has room of its own, made at the first asking: a level scene holds thousands
    // of renderers in the levels not shown, which are never drawn.
    struct Resolved {
        std::shared_ptr<const MeshData> mesh;
        std::string meshName;
        std::shared_ptr<Material> shared;
        std::string materialName;
        std::shared_ptr<Material> instance;
        Ref<SkinnedMeshRenderer> skin;
        // skin() found none: while no skin has come or gone since (skinEpoch) and the
        // object stands where it stood in the tree (its transform version), it still
        // has none. Drawing asks every frame, for every renderer.
        std::uint64_t noSkinEpoch = 0;
        std::uint64_t noSkinTransform = 0;
    };
    Resolved& resolved() const {
        if (!resolved_) {
            resolved_ = std::make_unique<Resolved>();
        }
        return *resolved_;
    }
    mutable std::unique_ptr<Resolved> resolved_;
    const SkinnedMeshRenderer* asSkin_ = nullptr;
};

class MeshRenderer final : public Renderer {};

// A body that the animation system poses. Stand-in for a real skin: the body mesh is
// drawn whole with blend shapes applied, and its limbs are child objects (`bones`)
// with their own MeshRenderers that the animation moves rigidly. A limb renderer
// whose material name is empty takes the skin's material (its own instance
// included) and the skin's layer; a limb mesh name starting with '.' names a part
// of the skin's mesh ("<skin mesh>.arm"), so replacing the body mesh swaps the limbs
// that belong to it as well.
class SkinnedMeshRenderer final : public Renderer {
public:
    SkinnedMeshRenderer();
    ~SkinnedMeshRenderer() override;

    std::vector<Ref<GameObject>> bones;   // scene field "bones"
    std::vector<float> blendShapeWeights; // scene field "blendShapeWeights", 0..100

    int blendShapeCount() const;
    // Weights are kept between 0 and 100; an index outside the mesh's shapes is
    // ignored (with a warning) on write and reads 0.
    void setBlendShapeWeight(int index, float weight);
    float blendShapeWeight(int index) const;
    // Rises whenever a weight or the mesh changes.
    std::uint64_t shapeVersion() const { return shapeVersion_; }

    // Positions and normals with the current weights applied (CPU-side).
    void blendedVertices(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals) const;

private:
    friend class Renderer;
    std::uint64_t shapeVersion_ = 1;
};

// ---------------------------------------------------------------------------
// Cameras and lights

class Camera final : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    // On narrow screens the vertical field widens until the horizontal one is at
    // least this (degrees; 0 = no minimum), so a portrait phone sees as much to the
    // sides as it must.
    float minHorizontalFieldOfView = 0.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Color clearColor{0.49f, 0.69f, 0.84f, 1.0f};
    std::int32_t depth = 0;

    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
    // The vertical field of view (degrees) drawn at that width / height.
    float verticalFieldOfView(float aspect) const;
    // Screen pixels (bottom-left origin) and distance along the view; z < 0 when
    // the point is behind the camera.
    glm::vec3 worldToScreenPoint(const glm::vec3& world, float screenWidth,
                                 float screenHeight) const;

    // The camera the world is seen through: the live camera with the highest depth
    // (the earliest one among equals); nullptr when there is none.
    static Camera* active(const World& world);

protected:
    void becameLive() override;
    void stoppedLive() override;
};

class Light final : public Component {
public:
    enum class Type { Directional, Point };
    Type type = Type::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f; // point lights: distance at which the light has faded out

protected:
    void becameLive() override;
    void stoppedLive() override;
};

// Every live component of each kind in `world`, in the order they became live.
std::vector<Renderer*> liveRenderers(const World& world);
std::vector<Camera*> liveCameras(const World& world);
std::vector<Light*> liveLights(const World& world);
// The same lists without a copy, for the drawing's passes over them every frame: the
// view lasts while no component of that kind comes or goes live in `world`.
std::span<Renderer* const> liveRendererView(const World& world);
std::span<Light* const> liveLightView(const World& world);

// What the last drawn frame took (the window reports it).
struct RenderStats {
    int drawCalls = 0;     // instanced draws, all passes
    int drawnObjects = 0;  // renderer instances drawn in the main pass
    int culledObjects = 0; // outside the view
    int triangles = 0;     // handed to the driver, all passes
    int pointLights = 0;   // point lights used
    bool shadows = false;  // a shadow pass ran
    int sceneWidth = 0;    // size of the 3D view after the resolution scale
    int sceneHeight = 0;
    int msaaSamples = 0;
    bool softwareRasteriser = false; // the driver draws on the processor (see below)
    int handoffs = 0; // parts of the scene handed to the driver before the frame's end
};

// ---------------------------------------------------------------------------
// Quality

struct QualitySettings {
    const char* name;
    float resolutionScale; // of the window's pixels, for the 3D view (the interface is full)
    int msaaSamples;       // 0 = none
    int shadowMapSize;     // 0 = no shadows
    bool softShadows;
    int maxPointLights;
    bool fog;
    bool perPixelLighting; // else lit per vertex
};
constexpr int kQualityLevels = 4;

// True when a GL_RENDERER string names a driver that draws on the processor
// (llvmpipe, softpipe, SwiftShader and the like).
bool isSoftwareRasteriser(std::string_view renderer);

// Where the quality's resolution scale applies. A software rasteriser stretches the
// smaller view with a filtered read for every one of the window's pixels, which costs
// it more than the smaller view saves, so by default (WhereItPays) such a driver draws
// the view at the window's size; GPUs scale. Always scales on every driver.
enum class ViewScaling { WhereItPays, Always };
void setViewScaling(ViewScaling scaling);
ViewScaling viewScaling();

// A software rasteriser's drawing threads start on a part of the frame only once it
// is handed to them. So that they draw while the main thread still prepares the rest,
// the solid part of the scene is handed over after every `triangles` triangles
// (0: only at the frame's end). GPU drivers are never handed parts early: on a tiled
// GPU that would split the frame's pass in two.
constexpr int kDefaultHandoffTriangles = 5000;
void setSoftwareHandoff(int triangles);
int softwareHandoff();
// Clamped to 0..3. Ignored while the level is held.
void setQuality(int level);
// Sets the level and keeps it for the rest of the run, whatever the game stores or
// sets (the --quality flag).
void holdQuality(int level);
int quality();
QualitySettings qualitySettings(int level);

// Registers the components above and loads assets/materials.json (once).
void registerRenderTypes();

} // namespace engine
