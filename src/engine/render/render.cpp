/*
 * Holds the run-time side of materials, mesh renderers, cameras, lights and graphics quality,
 * without making a graphics call. Materials read from JSON are checked and then written into a
 * library keyed by name; renderers store names and resolve them lazily to meshes and materials,
 * caching the result until the name changes. Components enter a per-world list when they become
 * live and leave it when they stop, and Camera::active picks from that list. Two counters drive
 * the caches: a material's version, and skinEpoch, which tells limbs when to search for their skin
 * again. Quality and scaling settings are process-wide atomics.
 */
#include "engine/render/render.hpp"

#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/pictures.hpp"

#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace engine {

// ---------------------------------------------------------------------------
// Material

Material::Material(std::string name, std::string shader)
    : name_(std::move(name)), shader_(std::move(shader)) {}

// Raises the version even when the shader stays the same, unlike setFloat and setColor, which
// return early on an equal value.
void Material::setShader(std::string shader) {
    shader_ = std::move(shader);
    ++version_;
}

// Only this material's own map is consulted, so an instance stores a value even when it equals the
// parent's, and from then on later edits of the parent no longer show through for that property.
// Writing the value already stored returns before the version rises, so caches keyed on version
// stay valid.
void Material::setFloat(std::string_view property, float value) {
    auto it = floats_.find(property);
    if (it == floats_.end()) {
        floats_.emplace(std::string(property), value);
    } else if (it->second == value) {
        return;
    } else {
        it->second = value;
    }
    ++version_;
}

void Material::setColor(std::string_view property, const Color& value) {
    auto it = colors_.find(property);
    if (it == colors_.end()) {
        colors_.emplace(std::string(property), value);
    } else if (it->second == value) {
        return;
    } else {
        it->second = value;
    }
    ++version_;
}

// Walks from this material to its parent and takes the first hit, so an instance's own value hides
// the shared one. The walk has at most two steps, because makeInstance never gives an instance
// another instance as parent. A stored 0 and a missing property both read 0; hasFloat tells them
// apart.
float Material::getFloat(std::string_view property) const {
    for (const Material* m = this; m; m = m->parent_.get()) {
        if (auto it = m->floats_.find(property); it != m->floats_.end()) {
            return it->second;
        }
    }
    return 0.0f;
}

Color Material::getColor(std::string_view property) const {
    for (const Material* m = this; m; m = m->parent_.get()) {
        if (auto it = m->colors_.find(property); it != m->colors_.end()) {
            return it->second;
        }
    }
    return Color{0, 0, 0, 0};
}

bool Material::hasFloat(std::string_view property) const {
    for (const Material* m = this; m; m = m->parent_.get()) {
        if (m->floats_.contains(property)) {
            return true;
        }
    }
    return false;
}

bool Material::hasColor(std::string_view property) const {
    for (const Material* m = this; m; m = m->parent_.get()) {
        if (m->colors_.contains(property)) {
            return true;
        }
    }
    return false;
}

// The first instance of a shared material starts with empty maps and reads through to it. The
// shader is copied rather than read through, so a later setShader on the shared material does not
// reach existing instances. For a material without a parent, shared_from_this needs the object to
// be owned by a shared_ptr already; on a plain local Material it throws.
std::shared_ptr<Material> Material::makeInstance() const {
    auto inst = std::make_shared<Material>(name_ + " (Instance)", shader_);
    // An instance of an instance reads through to the same shared material.
    inst->parent_ = parent_ ? parent_ : shared_from_this();
    // The new instance hangs directly under the shared material and so would miss the overrides of
    // the instance it was made from; they are copied across here. Later edits of either instance
    // do not reach the other.
    if (parent_) {
        inst->floats_ = floats_;
        inst->colors_ = colors_;
    }
    return inst;
}

// ---------------------------------------------------------------------------
// MaterialLibrary

namespace {
constexpr const char* kShaders[] = {"lit", "unlit", "glow", "effect"};

// Properties the shaders read, with the kind each must have.
struct KnownProperty {
    std::string name;
    bool isColor;
};

// Lists property names with the kind a shader expects: five fixed ones, then those the features
// name. With tint set to "Tint", "Tint" joins the list as a colour. A feature with an empty name
// is off and adds nothing, which keeps an empty string from being treated as a property.
std::vector<KnownProperty> knownProperties(const RenderFeatures& f) {
    std::vector<KnownProperty> known{{"_Color", true},
                                     {"_Emission", true},
                                     {"_RimColor", true},
                                     {"_DissolveEdge", true},
                                     {"_Pulse", false}};
    auto add = [&](const std::string& name, bool isColor) {
        if (!name.empty()) {
            known.push_back({name, isColor});
        }
    };
    add(f.tint, true);
    add(f.opacity, false);
    add(f.edgeLight, false);
    for (const std::string& name : f.dissolve) {
        add(name, false);
    }
    return known;
}

// A materials file's "features"; false with `error` set on a fault.
bool readFeatures(const nlohmann::json& j, const std::string& fileName, RenderFeatures& out,
                  std::string& error) {
    // Only the keys present overwrite fields of out, so a feature the file leaves out keeps the
    // value the caller passed in. On a fault out may already be partly changed, which is why
    // loadText hands in a copy.
    const std::string where = fileName + ": features";
    if (!j.is_object()) {
        error = where + " must be an object of feature: property name";
        return false;
    }
    for (const auto& [key, value] : j.items()) {
        if (key == "dissolve") {
            if (!value.is_array()) {
                error = where + ".dissolve must be a list of property names";
                return false;
            }
            // A new list replaces the earlier names instead of adding to them; an empty list
            // therefore turns the feature off.
            out.dissolve.clear();
            for (const auto& name : value) {
                if (!name.is_string() || name.get<std::string>().empty()) {
                    error = where + ".dissolve: " + name.dump() + " is not a property name";
                    return false;
                }
                out.dissolve.push_back(name.get<std::string>());
            }
            continue;
        }
        // Maps the key to the field it fills; null marks a key that is no feature, so a misspelt
        // one is reported rather than dropped. An empty string is accepted here and switches the
        // feature off, whereas an empty name inside the dissolve list is an error.
        std::string* target = key == "tint"              ? &out.tint
                              : key == "opacity"         ? &out.opacity
                              : key == "edgeLight"       ? &out.edgeLight
                              : key == "silhouetteLayer" ? &out.silhouetteLayer
                                                         : nullptr;
        if (!target) {
            error = where + ": unknown feature '" + key +
                    "' (expected \"tint\", \"opacity\", \"edgeLight\", \"dissolve\", "
                    "\"silhouetteLayer\")";
            return false;
        }
        if (!value.is_string()) {
            error = where + "." + key + " must be a name, got " + value.dump();
            return false;
        }
        *target = value.get<std::string>();
    }
    return true;
}
} // namespace

bool isKnownShader(std::string_view shader) {
    return std::find(std::begin(kShaders), std::end(kShaders), shader) != std::end(kShaders);
}

// Built on the first call and shared by the whole process, so materials with the same name are the
// same object for every renderer that looks them up here.
MaterialLibrary& MaterialLibrary::get() {
    static MaterialLibrary lib;
    return lib;
}

bool MaterialLibrary::loadFile(const std::filesystem::path& file, std::string& error) {
    const auto text = readTextFile(file, error);
    return text && loadText(*text, file.string(), error);
}

// Works in two phases. The load lambda first reads the document into local features and a local
// list of materials, returning false at the first fault; only after the last check does it touch
// features_ and materials_. Any new check belongs in the first phase, or a bad file could leave
// the library half changed.
bool MaterialLibrary::loadText(const std::string& text, const std::string& fileName,
                               std::string& error) {
    const auto parsedDoc = parseJsonText(text, fileName, error);
    if (!parsedDoc) {
        return false;
    }
    const nlohmann::json& doc = *parsedDoc;
    // Every value is checked before use; an exception of the JSON library would be a
    // check missed here, and still ends as the file's error.
    auto load = [&]() -> bool {
        if (auto problem = checkJsonHeader(doc, "mazewing-materials", 1); !problem.empty()) {
            error = fileName + ": " + problem;
            return false;
        }
        if (!doc.contains("materials") || !doc["materials"].is_object()) {
            error = fileName + ": \"materials\" must be an object of named materials";
            return false;
        }
        // Starts from the current features, so a second file without a "features" object keeps
        // those of the first, and its materials are still checked against them.
        RenderFeatures features = features_;
        if (doc.contains("features") && !readFeatures(doc["features"], fileName, features, error)) {
            return false;
        }
        const std::vector<KnownProperty> known = knownProperties(features);
        std::vector<Material> parsed;
        for (const auto& [name, entry] : doc["materials"].items()) {
            const std::string where = fileName + ": material '" + name + "'";
            if (name.empty()) {
                error = fileName + ": a material has an empty name";
                return false;
            }
            if (!entry.is_object()) {
                error = where + ": must be an object";
                return false;
            }
            for (const auto& [key, value] : entry.items()) {
                (void)value;
                // Unknown keys are errors, so a typo such as "color" for "colors" does not pass
                // unnoticed. "comment" is let through and its value is not read.
                if (key != "shader" && key != "colors" && key != "floats" && key != "comment") {
                    error = where + ": unknown entry '" + key +
                            "' (expected \"shader\", \"colors\", \"floats\")";
                    return false;
                }
            }
            // An entry without "shader" means "lit", also on a reload: a material that was "glow"
            // goes back to "lit" if the new file leaves the key out.
            std::string shader = "lit";
            if (entry.contains("shader")) {
                if (!entry["shader"].is_string() ||
                    !isKnownShader(entry["shader"].get<std::string>())) {
                    error =
                        where +
                        ": shader must be one of \"lit\", \"unlit\", \"glow\", \"effect\", got " +
                        entry["shader"].dump();
                    return false;
                }
                shader = entry["shader"].get<std::string>();
            }
            Material m(name, shader);
            if (entry.contains("colors")) {
                if (!entry["colors"].is_object()) {
                    error = where + ": \"colors\" must be an object of property: \"#RRGGBB\"";
                    return false;
                }
                for (const auto& [prop, value] : entry["colors"].items()) {
                    // Stays empty both for a value that is not a string and for text that
                    // parseHtmlColor cannot read, so one check reports both faults.
                    std::optional<Color> c;
                    if (value.is_string()) {
                        c = parseHtmlColor(value.get<std::string>());
                    }
                    if (!c) {
                        error = where + ": colour '" + prop +
                                "' must be \"#RRGGBB\" or \"#RRGGBBAA\", got " + value.dump();
                        return false;
                    }
                    m.setColor(prop, *c);
                }
            }
            if (entry.contains("floats")) {
                if (!entry["floats"].is_object()) {
                    error = where + ": \"floats\" must be an object of property: number";
                    return false;
                }
                for (const auto& [prop, value] : entry["floats"].items()) {
                    const auto x = jsonFloat(value);
                    if (!x) {
                        error =
                            where + ": float '" + prop + "' must be a number, got " + value.dump();
                        return false;
                    }
                    m.setFloat(prop, *x);
                }
            }
            // Floats and colours live in separate maps, so "_Color" given under "floats" would be
            // stored where getColor does not look and the material would silently ignore it. Names
            // outside the known list pass under either kind.
            for (const KnownProperty& k : known) {
                if (k.isColor && m.ownFloats().contains(k.name)) {
                    error = where + ": '" + k.name + "' is a colour and belongs under \"colors\"";
                    return false;
                }
                if (!k.isColor && m.ownColors().contains(k.name)) {
                    error = where + ": '" + k.name + "' is a float and belongs under \"floats\"";
                    return false;
                }
            }
            parsed.push_back(std::move(m));
        }
        // The commit starts here: no path below returns false, so features and materials change
        // together.
        features_ = std::move(features);
        for (Material& m : parsed) {
            auto it = materials_.find(m.name());
            if (it == materials_.end()) {
                materials_.emplace(m.name(), std::make_shared<Material>(m));
            } else {
                // Writes into the existing object instead of swapping the pointer, because
                // renderers and instances hold that object and would otherwise go on using the old
                // one. The setters raise its version, which tells drawing caches to refresh.
                Material& target = *it->second;
                target.setShader(m.shader());
                for (const auto& [k, v] : m.ownFloats()) {
                    target.setFloat(k, v);
                }
                for (const auto& [k, v] : m.ownColors()) {
                    target.setColor(k, v);
                }
            }
        }
        return true;
    };
    bool ok = false;
    // The lambda's own verdict travels in ok, apart from the result of readJsonChecked; both must
    // be good for the file to count as loaded.
    if (!readJsonChecked(fileName, error, [&] { ok = load(); })) {
        return false;
    }
    return ok;
}

std::shared_ptr<Material> MaterialLibrary::find(std::string_view name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : it->second;
}

// The new material is stored under the asked name, so the next call finds it and does not warn
// again. If a file that defines the name is loaded later, loadText fills this same object and
// renderers already using it pick up the values. An empty name gets its material without a
// warning.
std::shared_ptr<Material> MaterialLibrary::findOrCreate(std::string_view name) {
    if (auto m = find(name)) {
        return m;
    }
    if (!name.empty()) {
        log::warning("material '" + std::string(name) + "' is not in assets/materials.json");
    }
    auto m = std::make_shared<Material>(std::string(name));
    materials_.emplace(std::string(name), m);
    return m;
}

// Replaces whatever had the name. Renderers that have already resolved the name keep the earlier
// object, since they look it up again only when their material name changes. The pointer must not
// be null, as its name is read first.
void MaterialLibrary::add(std::shared_ptr<Material> material) {
    const std::string name = material->name();
    materials_[name] = std::move(material);
}

std::vector<std::string> MaterialLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : materials_) {
        out.push_back(k);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Live component lists

namespace {
struct LiveLists {
    std::vector<Renderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
};
// Keyed by the world's address and made on first use. References to an entry survive the adding of
// other worlds, because an unordered_map does not move its elements when it grows.
std::unordered_map<const World*, LiveLists>& liveLists() {
    static std::unordered_map<const World*, LiveLists> lists;
    return lists;
}
template <class T> void addLive(std::vector<T*>& list, T* c) {
    // A component added twice is kept once, so it cannot be drawn or counted double.
    if (std::find(list.begin(), list.end(), c) == list.end()) {
        list.push_back(c);
    }
}
// The member pointer chooses which of the three lists to edit, so one function serves renderers,
// cameras and lights. Removing what is not listed does nothing.
template <class T> void removeLive(const World* w, std::vector<T*> LiveLists::*member, T* c) {
    auto it = liveLists().find(w);
    if (it == liveLists().end()) {
        return;
    }
    auto& list = it->second.*member;
    // std::remove keeps the order of the rest. Camera::active relies on that order to settle equal
    // depths, so swapping with the last element would not do here.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    // The world's entry goes with its last live component. Without this the map would keep an
    // entry for a world that is gone, and another world placed at the same address would find it.
    if (it->second.renderers.empty() && it->second.cameras.empty() && it->second.lights.empty()) {
        liveLists().erase(it);
    }
}
} // namespace

// Returns a copy, so a caller may switch components on or off while looping over it. The pointers
// themselves are not owned and do not keep a component alive.
std::vector<Renderer*> liveRenderers(const World& world) {
    auto it = liveLists().find(&world);
    return it == liveLists().end() ? std::vector<Renderer*>{} : it->second.renderers;
}
std::vector<Camera*> liveCameras(const World& world) {
    auto it = liveLists().find(&world);
    return it == liveLists().end() ? std::vector<Camera*>{} : it->second.cameras;
}
std::vector<Light*> liveLights(const World& world) {
    auto it = liveLists().find(&world);
    return it == liveLists().end() ? std::vector<Light*>{} : it->second.lights;
}
// Points straight into the stored vector: a renderer coming live can reallocate it, and one going
// can shift or free it. Code that may do either in its loop should use liveRenderers.
std::span<Renderer* const> liveRendererView(const World& world) {
    auto it = liveLists().find(&world);
    return it == liveLists().end() ? std::span<Renderer* const>{} : it->second.renderers;
}
std::span<Light* const> liveLightView(const World& world) {
    auto it = liveLists().find(&world);
    return it == liveLists().end() ? std::span<Light* const>{} : it->second.lights;
}

// ---------------------------------------------------------------------------
// Renderer

namespace {
// Rises whenever a skin is made, goes or comes live (its bones are scene data, set
// before that), so that a renderer that found no skin knows when to look again.
std::uint64_t skinEpoch = 1;
} // namespace

void Renderer::becameLive() {
    // The index operator creates the world's entry when this is its first live component.
    addLive(liveLists()[&world()].renderers, this);
    // Limbs that found no skin remember the epoch of that search; raising it makes them search
    // again now that this skin is in place.
    if (dynamic_cast<const SkinnedMeshRenderer*>(this)) {
        ++skinEpoch;
    }
}
void Renderer::stoppedLive() {
    removeLive(&world(), &LiveLists::renderers, this);
    if (dynamic_cast<const SkinnedMeshRenderer*>(this)) {
        ++skinEpoch;
    }
}

namespace {
// Whether two names are the same, without a call out of line: drawing compares every
// renderer's names with what they were resolved to, every frame, and they are short.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t i = 0;
    // Compares eight bytes at a time and the remainder singly: an 11-character name takes one word
    // and three single characters. memcpy is used because string data need not be aligned for a
    // 64-bit read. The equal sizes checked above keep both reads in bounds.
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            return false;
        }
    }
    for (; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
} // namespace

const std::shared_ptr<const MeshData>& Renderer::sharedMesh() const {
    Resolved& r = resolved();
    // An ordinary name is looked up only when it differs from the one last resolved. A name the
    // library does not know is remembered as well, with a null mesh, so it costs no lookup per
    // frame.
    if (meshName.empty() || meshName.front() != '.') {
        if (!sameName(r.meshName, meshName)) {
            r.mesh = meshName.empty() ? nullptr : MeshLibrary::get().find(meshName);
            r.meshName = meshName;
        }
        return r.mesh;
    }
    // A part of the skin's mesh: follows the skin's current mesh.
    SkinnedMeshRenderer* s = skin();
    const MeshData* body = s ? s->sharedMesh().get() : nullptr;
    const std::string_view bodyName = body ? std::string_view(body->name) : std::string_view();
    // Checks the cached name against skin name plus part name without building the joined string
    // each frame. With a body mesh "Hero" and the part ".arm", the cached "Hero.arm" matches: 8
    // characters are 4 + 4, and both halves agree. Without a body the cache is right only when it
    // is empty.
    const std::string_view had = r.meshName;
    const bool same = body ? had.size() == bodyName.size() + meshName.size() &&
                                 sameName(had.substr(0, bodyName.size()), bodyName) &&
                                 sameName(had.substr(bodyName.size()), meshName)
                           : had.empty();
    if (!same) {
        // Reached when the body mesh or the part name has changed. With no body the name is empty
        // and the limb has no mesh, until a later call finds a body and resolves again.
        const std::string name = body ? body->name + meshName : std::string();
        r.mesh = name.empty() ? nullptr : MeshLibrary::get().find(name);
        r.meshName = name;
    }
    return r.mesh;
}

// Stores the pointer together with its name, so sharedMesh returns exactly this mesh without a
// lookup while meshName stays as set. Null clears both.
void Renderer::setSharedMesh(std::shared_ptr<const MeshData> mesh) {
    meshName = mesh ? mesh->name : std::string();
    Resolved& r = resolved();
    r.meshName = meshName;
    r.mesh = std::move(mesh);
    if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(this)) {
        // Blended vertices depend on the base mesh, so results cached under the old shape version
        // must be worked out again.
        ++s->shapeVersion_;
    }
}

void Renderer::setMesh(std::string_view name) {
    // An unknown name leaves the current mesh in place, unlike writing meshName directly, which
    // makes sharedMesh return null.
    auto m = MeshLibrary::get().find(name);
    if (!m) {
        log::warning("mesh '" + std::string(name) + "' is not in the mesh library");
        return;
    }
    setSharedMesh(std::move(m));
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    Resolved& r = resolved();
    // The null test is needed besides the name test: a fresh cache holds an empty name, which
    // equals an empty materialName, and without it the first call would return null.
    if (!r.shared || !sameName(r.materialName, materialName)) {
        // A changed name means another shared material, so the instance made from the old one is
        // dropped together with its overrides.
        if (r.shared) {
            r.instance.reset();
        }
        r.shared = MaterialLibrary::get().findOrCreate(materialName);
        r.materialName = materialName;
    }
    return r.shared;
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (!material) {
        // Null stands for the material with the empty name. It also empties materialName, so a
        // limb given null goes back to drawing with its skin's material.
        material = MaterialLibrary::get().findOrCreate("");
    }
    materialName = material->name();
    Resolved& r = resolved();
    r.materialName = materialName;
    r.shared = std::move(material);
    r.instance.reset();
}

std::shared_ptr<Material> Renderer::materialInstance() {
    // Must come before the instance test: it resolves the name and discards an instance made from
    // a previous material, which would otherwise be returned here.
    auto shared = sharedMaterial(); // drops a stale instance first
    Resolved& r = resolved();
    if (!r.instance) {
        r.instance = shared->makeInstance();
    }
    return r.instance;
}

Material& Renderer::material() {
    return *materialInstance();
}

const std::shared_ptr<Material>& Renderer::drawnMaterial() const {
    // A limb follows its skin only while it has neither a material name nor an instance of its
    // own; once material() has been called on it, it draws with its own. The s != this test rules
    // out endless recursion.
    if (materialName.empty() && !hasMaterialInstance()) {
        if (SkinnedMeshRenderer* s = skin(); s && s != this) {
            return s->drawnMaterial();
        }
    }
    const std::shared_ptr<Material>& shared = sharedMaterial(); // drops a stale instance
    const Resolved& r = resolved();
    return r.instance ? r.instance : shared;
}

int Renderer::drawnLayer() const {
    // Unlike drawnMaterial this ignores the limb's own instance: tinting a limb through material()
    // changes its look but leaves it on the skin's layer.
    if (materialName.empty()) {
        if (SkinnedMeshRenderer* s = skin(); s && s != this) {
            return s->gameObject().layer();
        }
    }
    return gameObject().layer();
}

// Takes the box around the mesh's positions, moves its centre to world space and uses half the
// diagonal times the largest axis scale as radius. A box from -1 to 1 on each axis, scaled by 2,
// has a diagonal of about 3.46 and so a radius of about 3.46. Without a mesh or positions the
// result is the object's position with radius 0.
std::pair<glm::vec3, float> Renderer::worldBounds() const {
    auto mesh = sharedMesh();
    const glm::mat4 m = gameObject().localToWorld();
    if (!mesh || mesh->positions.empty()) {
        return {glm::vec3(m[3]), 0.0f};
    }
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const auto& p : mesh->positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const glm::vec3 centre = glm::vec3(m * glm::vec4((lo + hi) * 0.5f, 1.0f));
    const float scale = std::max(
        {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
    return {centre, glm::length(hi - lo) * 0.5f * scale};
}

SkinnedMeshRenderer::SkinnedMeshRenderer() {
    // Lets asSkin answer without a cast. Raising the epoch also makes limbs that found no skin
    // look again.
    asSkin_ = this;
    ++skinEpoch;
}
SkinnedMeshRenderer::~SkinnedMeshRenderer() {
    ++skinEpoch;
}

// Finds the skin this object is a limb of. A hit is kept and returned without checking the tree
// again; a miss is remembered together with the epoch and transform version it was found under,
// and holds while both are unchanged. The first call does search, because skinEpoch starts at 1
// and the remembered epoch at 0.
SkinnedMeshRenderer* Renderer::skin() const {
    Resolved& r = resolved();
    if (SkinnedMeshRenderer* s = r.skin.get()) {
        return s;
    }
    const std::uint64_t placed = gameObject().transformVersion();
    if (r.noSkinEpoch == skinEpoch && r.noSkinTransform == placed) {
        return nullptr;
    }
    // A limb finds its skin among its ancestors.
    for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
        if (auto* s = o->getComponent<SkinnedMeshRenderer>()) {
            // Having a skin as ancestor is not enough: the object must be listed among its bones.
            // A hat hung on a limb is no limb, so the search goes on upwards and may end with
            // nothing.
            for (const auto& b : s->bones) {
                if (b.get() == &gameObject()) {
                    r.skin = Ref<SkinnedMeshRenderer>(s);
                    return s;
                }
            }
        }
    }
    r.noSkinEpoch = skinEpoch;
    r.noSkinTransform = placed;
    return nullptr;
}

// ---------------------------------------------------------------------------
// SkinnedMeshRenderer

int SkinnedMeshRenderer::blendShapeCount() const {
    auto m = sharedMesh();
    return m ? static_cast<int>(m->blendShapes.size()) : 0;
}

void SkinnedMeshRenderer::setBlendShapeWeight(int index, float weight) {
    // The range comes from the current mesh, so without a mesh every index is refused with the
    // warning.
    if (index < 0 || index >= blendShapeCount()) {
        log::warning("blend shape " + std::to_string(index) + " does not exist on mesh '" +
                     meshName + "' of '" + gameObject().name() + "'");
        return;
    }
    weight = std::clamp(weight, 0.0f, 100.0f);
    const auto i = static_cast<std::size_t>(index);
    // The list grows only as far as needed, filled with zeros. Setting shape 3 to 0 on an empty
    // list makes it four long but does not raise the shape version, since an unset weight already
    // counts as 0.
    if (blendShapeWeights.size() <= i) {
        blendShapeWeights.resize(i + 1, 0.0f);
    }
    if (blendShapeWeights[i] != weight) {
        blendShapeWeights[i] = weight;
        ++shapeVersion_;
    }
}

float SkinnedMeshRenderer::blendShapeWeight(int index) const {
    // The weight list can be shorter than the mesh's shapes, when later ones were never set, or
    // longer after a change to a mesh with fewer shapes; both cases read 0.
    if (index < 0 || static_cast<std::size_t>(index) >= blendShapeWeights.size() ||
        index >= blendShapeCount()) {
        return 0.0f;
    }
    return blendShapeWeights[static_cast<std::size_t>(index)];
}

// Starts from a copy of the mesh's vertices and adds the deltas of each weighted shape, so the
// shared mesh stays untouched and several shapes add up. The output vectors are overwritten, and
// left empty when there is no mesh.
void SkinnedMeshRenderer::blendedVertices(std::vector<glm::vec3>& positions,
                                          std::vector<glm::vec3>& normals) const {
    auto m = sharedMesh();
    positions.clear();
    normals.clear();
    if (!m) {
        return;
    }
    positions = m->positions;
    normals = m->normals;
    // Gives one normal per position; missing ones point up.
    normals.resize(positions.size(), glm::vec3(0, 1, 0));
    bool normalsMoved = false;
    for (std::size_t s = 0; s < m->blendShapes.size() && s < blendShapeWeights.size(); ++s) {
        // Clamped again because scene data fills blendShapeWeights without going through the
        // setter. A weight of 25 adds a quarter of the shape's deltas.
        const float w = std::clamp(blendShapeWeights[s], 0.0f, 100.0f) / 100.0f;
        if (w == 0.0f) {
            continue;
        }
        const BlendShape& shape = m->blendShapes[s];
        for (std::size_t v = 0; v < positions.size() && v < shape.positionDeltas.size(); ++v) {
            positions[v] += shape.positionDeltas[v] * w;
        }
        for (std::size_t v = 0; v < normals.size() && v < shape.normalDeltas.size(); ++v) {
            normals[v] += shape.normalDeltas[v] * w;
            normalsMoved = true;
        }
    }
    // Adding deltas changes the length of normals, so they are brought back to unit length, but
    // only if a shape moved some. One that has shrunk to almost nothing has no usable direction
    // and points up instead, which avoids a division by zero.
    if (normalsMoved) {
        for (auto& n : normals) {
            const float len = glm::length(n);
            n = len > 1e-6f ? n / len : glm::vec3(0, 1, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Camera and Light

void Camera::becameLive() {
    addLive(liveLists()[&world()].cameras, this);
}
void Camera::stoppedLive() {
    removeLive(&world(), &LiveLists::cameras, this);
}

glm::mat4 Camera::viewMatrix() const {
    // The scene's axes are +X right, +Y up, +Z forward; the view space has +X right
    // and looks down -Z, so the camera's Z axis is mirrored (and the drawing turns its
    // front-face winding around to match).
    const glm::mat4 world = gameObject().localToWorld();
    // Keeps only the directions of the axes and the position, so a scaled parent does not stretch
    // the view. Each axis must have a length above zero, since normalize divides by it.
    glm::mat4 noScale(1.0f);
    noScale[0] = glm::vec4(glm::normalize(glm::vec3(world[0])), 0.0f);
    noScale[1] = glm::vec4(glm::normalize(glm::vec3(world[1])), 0.0f);
    noScale[2] = glm::vec4(glm::normalize(glm::vec3(world[2])), 0.0f);
    noScale[3] = world[3];
    // Mirrors Z on the camera's side before inverting: a point 5 units ahead of the camera along
    // its +Z ends up at view z = -5, as glm::perspective expects.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    return glm::inverse(noScale * flip);
}

float Camera::verticalFieldOfView(float aspect) const {
    float vertical = std::clamp(fieldOfView, 1.0f, 179.0f);
    if (minHorizontalFieldOfView > 0.0f) {
        const float a = std::max(aspect, 1e-4f);
        const float minHalf =
            glm::radians(std::clamp(minHorizontalFieldOfView, 1.0f, 179.0f)) * 0.5f;
        // Turns the horizontal minimum into the vertical angle that yields it at this aspect. For
        // a minimum of 60 degrees on a screen half as wide as high, tan(30) / 0.5 is about 1.155,
        // which gives about 98.2 degrees, so a field of 60 widens to that. At aspect 2 only about
        // 32.2 would be needed and 60 stays.
        const float needed = glm::degrees(2.0f * std::atan(std::tan(minHalf) / a));
        vertical = std::clamp(std::max(vertical, needed), 1.0f, 179.0f);
    }
    return vertical;
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    // Keeps the near plane above zero and the far plane beyond it, as the projection divides by
    // their difference. With near 0.3 and far 0.1, far becomes 0.3003.
    const float nearP = std::max(nearClip, 1e-4f);
    const float farP = std::max(farClip, nearP * 1.001f);
    return glm::perspective(glm::radians(verticalFieldOfView(aspect)), std::max(aspect, 1e-4f),
                            nearP, farP);
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& p, float screenWidth,
                                     float screenHeight) const {
    const glm::vec4 view = viewMatrix() * glm::vec4(p, 1.0f);
    const glm::vec4 clip = projectionMatrix(screenWidth / std::max(screenHeight, 1.0f)) * view;
    // A point level with the camera has w near 0; the small substitute keeps the division finite.
    // Behind the camera w is negative, which mirrors x and y, so callers should look at the sign
    // of z before using them.
    const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    const glm::vec3 ndc = glm::vec3(clip) / w;
    // Maps -1..1 to pixels: a point on the view axis lands at (400, 300) on an 800 x 600 screen.
    // The negated view z is the distance ahead.
    return {(ndc.x * 0.5f + 0.5f) * screenWidth, (ndc.y * 0.5f + 0.5f) * screenHeight, -view.z};
}

Camera* Camera::active(const World& world) {
    Camera* best = nullptr;
    for (Camera* c : liveCameras(world)) {
        // The strict comparison keeps the first of equals: with depths 0, 5, 5 the second camera
        // wins.
        if (!best || c->depth > best->depth) {
            best = c;
        }
    }
    return best;
}

void Light::becameLive() {
    addLive(liveLists()[&world()].lights, this);
}
void Light::stoppedLive() {
    removeLive(&world(), &LiveLists::lights, this);
}

// ---------------------------------------------------------------------------
// Quality

namespace {
// Starts at level 2, "MEDIUM", until something sets it.
std::atomic<int> currentQuality{2};
}

namespace {
std::atomic<bool> qualityHeld{false};
}
void setQuality(int level) {
    // Once a level is held, calls are dropped silently, so a caller that needs the level in force
    // must read quality() afterwards.
    if (!qualityHeld) {
        currentQuality = std::clamp(level, 0, kQualityLevels - 1);
    }
}
// Ignores the hold itself, so a second call still changes the level. Out-of-range values are
// clamped: 7 becomes 3 and -1 becomes 0.
void holdQuality(int level) {
    currentQuality = std::clamp(level, 0, kQualityLevels - 1);
    qualityHeld = true;
}
int quality() {
    return currentQuality.load();
}

bool isSoftwareRasteriser(std::string_view renderer) {
    // Must be written in lower case, since they are searched for in a lower-cased copy. A match
    // anywhere counts, so "llvmpipe (LLVM, 256 bits)" is recognised.
    static constexpr std::string_view kNames[] = {"llvmpipe", "softpipe", "swiftshader", "swrast",
                                                  "software"};
    std::string lower(renderer);
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kNames), std::end(kNames), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

namespace {
std::atomic<ViewScaling> scalingRule{ViewScaling::WhereItPays};
std::atomic<int> handoffTriangles{kDefaultHandoffTriangles};
} // namespace
void setViewScaling(ViewScaling scaling) {
    scalingRule = scaling;
}
ViewScaling viewScaling() {
    return scalingRule.load();
}
void setSoftwareHandoff(int triangles) {
    // A negative count becomes 0, which switches the early handing over off.
    handoffTriangles = std::max(triangles, 0);
}
int softwareHandoff() {
    return handoffTriangles.load();
}

QualitySettings qualitySettings(int level) {
    // Row order is the level number, and values follow the order of the fields in QualitySettings.
    // If kQualityLevels is raised without adding a row, the last entry is filled with zeros and
    // its name is null.
    static const QualitySettings table[kQualityLevels] = {
        {"VERY LOW", 0.6f, 0, 0, false, 2, false, false},
        {"LOW", 0.8f, 0, 0, false, 4, true, false},
        {"MEDIUM", 1.0f, 0, 512, false, 4, true, false},
        {"HIGH", 1.0f, 4, 2048, true, 8, true, true},
    };
    return table[std::clamp(level, 0, kQualityLevels - 1)];
}

// ---------------------------------------------------------------------------
// Registration

void registerRenderTypes() {
    // Once: registering again would replace the type records that parsed scenes and
    // cached templates point at.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // The quoted names are the keys used in scene data, so renaming one breaks scenes that use it,
    // while the C++ members may be renamed freely. Shared fields such as "mesh" are listed again
    // for SkinnedMeshRenderer, as it is registered as a type of its own.
    Registry& r = Registry::get();
    r.add<MeshRenderer>("MeshRenderer")
        .field<std::string>("mesh", &MeshRenderer::meshName)
        .field<std::string>("material", &MeshRenderer::materialName);
    r.add<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .field<std::string>("mesh", &SkinnedMeshRenderer::meshName)
        .field<std::string>("material", &SkinnedMeshRenderer::materialName)
        .field("bones", &SkinnedMeshRenderer::bones)
        .field("blendShapeWeights", &SkinnedMeshRenderer::blendShapeWeights);
    r.add<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("minHorizontalFieldOfView", &Camera::minHorizontalFieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("clearColor", &Camera::clearColor)
        .field("depth", &Camera::depth);
    // The type names stand in the order of Light::Type's enumerators; keep the two in step when
    // adding a kind of light.
    r.add<Light>("Light")
        .enumField("type", &Light::type, {"Directional", "Point"})
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range);
}

} // namespace engine
