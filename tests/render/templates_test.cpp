// The model templates: every mesh and material they name exists, and the character
// and bird templates have the child layout the game relies on.

#include "engine/core/paths.hpp"
#include "engine/engine.hpp"
#include "engine/physics/joints.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/content/models.hpp"
#include "game/startup.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Values put in place of "{theme}" in material names; a themed material has to exist for each of
// them.
const char* kThemes[] = {"meadow", "desert", "snow", "night"};

// Walks the whole JSON tree and copies out the nodes whose type is one of the two renderers. A
// match is still searched further down, so renderers nested inside it are found too; plain values
// end the recursion.
void collect(const nlohmann::json& j, std::vector<nlohmann::json>& renderers) {
    if (j.is_object()) {
        if (j.contains("type") && j["type"].is_string() &&
            (j["type"] == "MeshRenderer" || j["type"] == "SkinnedMeshRenderer")) {
            renderers.push_back(j);
        }
        for (const auto& [k, v] : j.items()) {
            collect(v, renderers);
        }
    } else if (j.is_array()) {
        for (const auto& v : j) {
            collect(v, renderers);
        }
    }
}

// Flattens the character and bird lists, which hold several body meshes per model, into one list
// of mesh names.
std::vector<std::string> allBodies() {
    std::vector<std::string> out;
    for (const auto* list : {&game::content::characterBodies(), &game::content::birdBodies()}) {
        for (const auto& model : *list) {
            out.insert(out.end(), model.begin(), model.end());
        }
    }
    return out;
}

TEST(Templates, EveryMeshAndMaterialTheyNameExists) {
    // The templates carry the game's behaviours too.
    game::startUp();
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(paths::assets() / "templates")) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream in(entry.path());
        // Broken JSON makes parse throw, which fails the test rather than passing over the file.
        const auto doc = nlohmann::json::parse(in);
        std::vector<nlohmann::json> renderers;
        collect(doc, renderers);
        for (const auto& r : renderers) {
            // Missing fields read as empty strings, so the emptiness test below has to come before
            // front().
            const auto fields = r.value("fields", nlohmann::json::object());
            const std::string mesh = fields.value("mesh", "");
            const std::string material = fields.value("material", "");
            const std::string where = entry.path().filename().string();
            if (!mesh.empty() && mesh.front() == '.') {
                // A part of the skin: every body mesh must have it.
                for (const auto& body : allBodies()) {
                    // Wings and tail are looked up for bodies starting with "bird_" only, arms and
                    // legs for the others only. A part in neither list, such as a misspelt one, is
                    // required of every body and so gets reported.
                    const bool bird = body.rfind("bird_", 0) == 0;
                    const bool birdPart = mesh == ".wingL" || mesh == ".wingR" || mesh == ".tail";
                    const bool charPart = mesh == ".armL" || mesh == ".armR" || mesh == ".legL" ||
                                          mesh == ".legR" || mesh == ".foreArmL" ||
                                          mesh == ".foreArmR" || mesh == ".shinL" ||
                                          mesh == ".shinR";
                    if ((bird && charPart) || (!bird && birdPart)) {
                        continue;
                    }
                    EXPECT_NE(MeshLibrary::get().find(body + mesh), nullptr)
                        << where << ": " << body << mesh;
                }
            } else {
                EXPECT_NE(MeshLibrary::get().find(mesh), nullptr) << where << ": mesh " << mesh;
            }
            // A renderer may leave its material out; it is then not counted in checked.
            if (material.empty()) {
                continue;
            }
            std::vector<std::string> names{material};
            if (const auto at = material.find("{theme}"); at != std::string::npos) {
                names.clear();
                for (const char* t : kThemes) {
                    // "{theme}" is 7 characters long, hence at + 7. With "x-{theme}-y", at is 2
                    // and the night name becomes "x-" + "night" + "-y".
                    names.push_back(material.substr(0, at) + t + material.substr(at + 7));
                }
            }
            for (const auto& n : names) {
                EXPECT_NE(MaterialLibrary::get().find(n), nullptr) << where << ": material " << n;
            }
            ++checked;
        }
    }
    // Without this, a folder holding no templates, or a collect() that finds nothing, would pass
    // with nothing checked.
    EXPECT_GT(checked, 10);
}

class ModelTemplates : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The templates carry the game's behaviours too.
        game::startUp();
        // Types registered again replace the ones cached templates point at.
        clearTemplateCache();
        EngineOptions o;
        o.memoryPrefs = true;
        eng = std::make_unique<Engine>(o);
    }
    std::unique_ptr<Engine> eng;
};

// Looks a component up by its registered type name, so a test can ask for one whose class it does
// not include. Returns the first match or null; the object keeps ownership.
const Component* componentNamed(const GameObject& o, const std::string& type) {
    for (const auto& c : o.components()) {
        if (c->typeName() == type) {
            return c.get();
        }
    }
    return nullptr;
}

TEST_P(ModelTemplates, CharactersHaveTheirBodyLimbsAndPoints) {
    const std::string name = GetParam();
    // Template names start with "bird-" where mesh names start with "bird_"; the shorter prefix is
    // enough here.
    const bool bird = name.rfind("bird", 0) == 0;
    ASSERT_EQ(checkTemplate(name), "");
    GameObject* o = instantiateTemplate(eng->world(), name);
    ASSERT_NE(o, nullptr);
    // The children are reached by index from here on, up to child(5), so a wrong count has to stop
    // the test.
    ASSERT_EQ(o->childCount(), 6u);
    auto* skin = o->child(0)->getComponent<SkinnedMeshRenderer>();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(skin->sharedMesh(), nullptr);
    // A character's arms and legs come in two parts, the lower one below the upper.
    EXPECT_EQ(skin->bones.size(), bird ? 4u : 9u);
    for (const auto& b : skin->bones) {
        ASSERT_TRUE(b);
        // An upper part hangs directly from the skin's object. A bone with another parent is taken
        // for a lower part, and then its grandparent must be the skin's object: shin, leg, skin.
        const bool lowerLimb = b->parent() != o->child(0);
        EXPECT_EQ(lowerLimb ? b->parent()->parent() : b->parent(), o->child(0)) << b->name();
        auto* limb = b->getComponent<MeshRenderer>();
        ASSERT_NE(limb, nullptr);
        EXPECT_NE(limb->sharedMesh(), nullptr) << b->name();
        // Limbs are drawn by renderers of their own, so they have to resolve to the very material
        // the skin uses or they would not match the body.
        EXPECT_EQ(limb->drawnMaterial(), skin->drawnMaterial());
    }
    EXPECT_EQ(o->child(bird ? 4 : 2)->name(), "FollowPoint");
    EXPECT_EQ(o->child(5)->name(), "Chest");
    // Birds end here; the marker, dash effect and ragdoll checks below apply to characters.
    if (bird) {
        EXPECT_NE(componentNamed(*o, "CharacterMover"), nullptr);
        return;
    }
    EXPECT_EQ(o->child(1)->name(), "Marker");
    EXPECT_FALSE(o->child(4)->activeSelf()); // the dash effect waits hidden
    EXPECT_NE(componentNamed(*o, "CapsuleCollider"), nullptr);
    EXPECT_NE(componentNamed(*o, "Rigidbody"), nullptr);
    // Ragdoll limbs: capsules and the torso box start off, the head's sphere on;
    // every limb has its own body.
    int capsules = 0;
    for (const auto& b : skin->bones) {
        EXPECT_NE(componentNamed(*b, "Rigidbody"), nullptr) << b->name();
        if (const Component* c = componentNamed(*b, "CapsuleCollider")) {
            ++capsules;
            EXPECT_FALSE(c->enabled());
        }
        if (const Component* c = componentNamed(*b, "SphereCollider")) {
            EXPECT_TRUE(c->enabled());
        }
    }
    // Eight of the nine bones, the two-part arms and legs; the head has a sphere instead.
    EXPECT_EQ(capsules, 8);
    // Each lower limb hangs from its upper one on a hinge.
    for (const auto& b : skin->bones) {
        if (b->parent() == o->child(0)) {
            continue;
        }
        // The lookup returns the base class, and the cast passes a null on, so the assert covers
        // both a missing joint and one of another class.
        const auto* hinge = dynamic_cast<const HingeJoint*>(componentNamed(*b, "HingeJoint"));
        ASSERT_NE(hinge, nullptr) << b->name();
        EXPECT_EQ(hinge->connectedBody.get(), b->parent()->getComponent<Rigidbody>()) << b->name();
        EXPECT_LT(hinge->minAngle, hinge->maxAngle) << b->name();
        // The range may touch zero but not cross it, so the joint bends one way: 0 to 120 passes,
        // -10 to 120 fails.
        EXPECT_TRUE(hinge->minAngle >= 0.0f || hinge->maxAngle <= 0.0f)
            << b->name() << " bends both ways";
    }
    const Component* box = componentNamed(*o->child(0), "BoxCollider");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->enabled());

    // Every body mesh fits the rig: replacing it brings that body's own limbs.
    for (const auto& model : game::content::characterBodies()) {
        for (const auto& body : model) {
            // Comes last because it changes the skin the checks above looked at. The bones stay
            // and their meshes must follow the new body.
            skin->setMesh(body);
            for (const auto& b : skin->bones) {
                auto mesh = b->getComponent<MeshRenderer>()->sharedMesh();
                ASSERT_NE(mesh, nullptr) << body << " " << b->name();
                // The dot is part of the prefix, so a body whose name merely begins with this
                // one's does not match.
                EXPECT_EQ(mesh->name.rfind(body + ".", 0), 0u) << mesh->name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ModelTemplates,
                         ::testing::Values("character-runner", "character-knight",
                                           "character-robot", "bird-sparrow", "bird-parrot"),
                         [](const auto& param) {
                             // GoogleTest allows no hyphens in case names, so the template name is
                             // converted first.
                             const auto& c = param.param;
                             return testsupport::caseName(c);
                         });

} // namespace
