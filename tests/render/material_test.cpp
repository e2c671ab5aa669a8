// Materials: shared versus own instances, property lookups, the materials file.

#include "engine/core/paths.hpp"
#include "engine/engine.hpp"
#include "engine/render/render.hpp"
#include "game/startup.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using engine::Color;
using engine::Material;
using engine::MaterialLibrary;
using engine::MeshRenderer;

// Checks how renderers share a material or hold their own instance of it, and how the library
// loads materials from JSON. The fixture cases register TestBody and give each renderer that name,
// so a shared material is found by name through MaterialLibrary::get(). The suites further down
// use no fixture and call the library's loaders directly. The library is reached the same way from
// every suite, so what one case adds or changes there can be visible to a later one; the case that
// changes the features puts the former ones back.
class Materials : public ::testing::Test {
protected:
    void SetUp() override {
        game::startUp();
        engine::EngineOptions o;
        o.memoryPrefs = true;
        eng = std::make_unique<engine::Engine>(o);
        auto m = std::make_shared<Material>("TestBody");
        // Black and 1.0 are the starting values the cases compare with, so a red or a 0.7 read
        // later shows that an edit came through.
        m->setColor("Color_A5BA270C", Color::black());
        m->setFloat("GhostValue", 1.0f);
        MaterialLibrary::get().add(m);
    }
    // Two calls give two objects that resolve to the same shared material, because both carry the
    // name TestBody. The cases go on using the first reference after calling this again, so a
    // component must not move when more objects are added.
    MeshRenderer& renderer(const std::string& name) {
        auto& r = eng->world().createObject(name).addComponent<MeshRenderer>();
        r.meshName = "cube";
        r.materialName = "TestBody";
        return r;
    }
    std::unique_ptr<engine::Engine> eng;
};

TEST_F(Materials, OwnInstanceKeepsItsEditsToItself) {
    MeshRenderer& a = renderer("A");
    MeshRenderer& b = renderer("B");
    // The call to material() is what gives a its own instance; the red goes there and not into
    // TestBody.
    a.material().setColor("Color_A5BA270C", Color::red());

    EXPECT_EQ(a.drawnMaterial()->getColor("Color_A5BA270C"), Color::red());
    // b never calls material(), so it draws the shared object and must still see black.
    EXPECT_EQ(b.drawnMaterial()->getColor("Color_A5BA270C"), Color::black());
    EXPECT_EQ(a.sharedMaterial()->getColor("Color_A5BA270C"), Color::black());
    // Compares pointers: both renderers must hold one object, not two equal ones.
    EXPECT_EQ(a.sharedMaterial(), b.sharedMaterial());
    EXPECT_TRUE(a.hasMaterialInstance());
    // Asked after b's drawn and shared materials were read, so this also shows that those reads
    // create no instance.
    EXPECT_FALSE(b.hasMaterialInstance());
    // The same instance on every later call.
    EXPECT_EQ(&a.material(), &a.material());
}

TEST_F(Materials, SharedEditsReachEveryUserUnlessTheInstanceOverrides) {
    MeshRenderer& a = renderer("A");
    MeshRenderer& b = renderer("B");
    a.material().setColor("Color_A5BA270C", Color::red()); // a has its own instance now

    b.sharedMaterial()->setFloat("GhostValue", 0.7f);
    EXPECT_FLOAT_EQ(a.drawnMaterial()->getFloat("GhostValue"), 0.7f);
    EXPECT_FLOAT_EQ(b.drawnMaterial()->getFloat("GhostValue"), 0.7f);

    // From this write on, GhostValue is overridden in a as well, which cuts it off from the shared
    // value for that one property.
    a.material().setFloat("GhostValue", 0.3f);
    b.sharedMaterial()->setFloat("GhostValue", 1.0f);
    EXPECT_FLOAT_EQ(a.drawnMaterial()->getFloat("GhostValue"), 0.3f);
    EXPECT_FLOAT_EQ(b.drawnMaterial()->getFloat("GhostValue"), 1.0f);
}

TEST_F(Materials, SwitchingTheSharedMaterialDropsTheInstance) {
    MeshRenderer& a = renderer("A");
    auto other = std::make_shared<Material>("TestOther", "glow");
    MaterialLibrary::get().add(other);
    a.material().setColor("Color_A5BA270C", Color::red());

    // The red instance was built over TestBody, so it must go when the base changes. The call also
    // writes the new name into materialName, keeping field and pointer in step.
    a.setSharedMaterial(other);
    EXPECT_FALSE(a.hasMaterialInstance());
    EXPECT_EQ(a.drawnMaterial(), other);
    EXPECT_EQ(a.materialName, "TestOther");

    // Renaming the material in the field works the same way.
    a.material().setFloat("x", 1.0f);
    // The float set just above gave a a new instance over TestOther, so there is one to drop
    // again. The drawn material is looked up before hasMaterialInstance() is asked; the case does
    // not settle what the latter returns in between.
    a.materialName = "TestBody";
    EXPECT_EQ(a.drawnMaterial(), MaterialLibrary::get().find("TestBody"));
    EXPECT_FALSE(a.hasMaterialInstance());
}

TEST_F(Materials, MissingPropertiesReadAsZeroAndUnknownMaterialsStillTakeWrites) {
    Material m("Plain");
    EXPECT_FLOAT_EQ(m.getFloat("BirdRim"), 0.0f);
    // The default has zero alpha too, so a missing colour differs from one that was set to an
    // opaque black.
    EXPECT_EQ(m.getColor("_Color"), (Color{0, 0, 0, 0}));
    // Comes after getFloat on the same name: reading a missing property must not create it.
    EXPECT_FALSE(m.hasFloat("BirdRim"));
    m.setFloat("BirdRim", 1.0f);
    EXPECT_TRUE(m.hasFloat("BirdRim"));
    // Floats and colours are kept apart, so a name set as a float does not count as a colour.
    EXPECT_FALSE(m.hasColor("BirdRim"));

    MeshRenderer& r = renderer("R");
    r.materialName = "NoSuchMaterialAnywhere";
    // An assertion that ends the case, since the next line dereferences the pointer.
    ASSERT_NE(r.sharedMaterial(), nullptr);
    r.sharedMaterial()->setFloat("GhostValue", 0.5f);
    // Reads the value back by name: the material handed out for an unknown name has to be the one
    // the library finds afterwards, or the write would be lost.
    EXPECT_FLOAT_EQ(MaterialLibrary::get().find("NoSuchMaterialAnywhere")->getFloat("GhostValue"),
                    0.5f);
}

TEST_F(Materials, VersionRisesOnlyOnRealChanges) {
    Material m("V");
    const auto v0 = m.version();
    m.setFloat("dissolve", 0.5f);
    const auto v1 = m.version();
    // Writes the value already stored, so the version must stay at v1. The first write only has to
    // raise it; the size of the step is left open.
    m.setFloat("dissolve", 0.5f);
    EXPECT_GT(v1, v0);
    EXPECT_EQ(m.version(), v1);
}

// The fragment in mentions serves three purposes: it is searched for in the error, printed for a
// failing case and turned into the case's name. It must therefore stay distinct between cases, as
// GoogleTest rejects duplicate names.
struct BadFile {
    const char* text;
    const char* mentions;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of two pointers.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.mentions;
}

class MaterialsFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(MaterialsFile, FaultsAreNamedAndChangeNothing) {
    auto keep = std::make_shared<Material>("KeptMaterial");
    // One of the faulty files sets this same property to 1 before its bad entry. Still reading
    // 0.25 at the end shows that the load applied nothing, not even the valid part.
    keep->setFloat("BirdRim", 0.25f);
    MaterialLibrary::get().add(keep);
    std::string error;
    EXPECT_FALSE(MaterialLibrary::get().loadText(GetParam().text, "broken.json", error));
    EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
    EXPECT_FLOAT_EQ(MaterialLibrary::get().find("KeptMaterial")->getFloat("BirdRim"), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialsFile,
    ::testing::Values(
        BadFile{"{", "1:2: syntax error"},
        BadFile{R"({"format": "other", "version": 1, "materials": {}})", "mazewing-materials"},
        BadFile{R"({"format": "mazewing-materials", "version": 2, "materials": {}})", "version"},
        BadFile{R"({"format": "mazewing-materials", "version": 1, "materials": []})", "materials"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "materials": {"KeptMaterial": {"floats": {"BirdRim": 1}}, "A": {"shader": "toon"}}})",
                "material 'A': shader"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "materials": {"B": {"colors": {"_Color": "#12345"}}}})",
                "colour '_Color'"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "materials": {"C": {"floats": {"GhostValue": "high"}}}})",
                "float 'GhostValue'"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "features": {"tint": "Color_A5BA270C"},
                   "materials": {"D": {"floats": {"Color_A5BA270C": 1}}}})",
                "'Color_A5BA270C' is a colour"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "features": {"opacity": "Fade"},
                   "materials": {"D": {"colors": {"Fade": "#FFFFFF"}}}})",
                "'Fade' is a float"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "features": {"glow": "Glow"}, "materials": {}})",
                "unknown feature 'glow'"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "features": {"dissolve": "Gone"}, "materials": {}})",
                "features.dissolve"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "features": {"silhouetteLayer": 3}, "materials": {}})",
                "features.silhouetteLayer"},
        BadFile{R"({"format": "mazewing-materials", "version": 1,
                   "materials": {"E": {"colours": {}}}})",
                "unknown entry 'colours'"}),
    [](const auto& param) {
        const auto& c = param.param;
        // GoogleTest allows only letters, digits and underscores here, while the fragments contain
        // spaces, quotes and colons.
        return testsupport::caseName(c.mentions);
    });

TEST(MaterialsFileLoad, ReloadUpdatesTheSharedObjectsInPlace) {
    std::string error;
    ASSERT_TRUE(MaterialLibrary::get().loadText(
        R"({"format": "mazewing-materials", "version": 1,
            "materials": {"Reloaded": {"shader": "unlit", "colors": {"_Color": "#FF8000"}}}})",
        "a.json", error))
        << error;
    auto first = MaterialLibrary::get().find("Reloaded");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->shader(), "unlit");
    ASSERT_TRUE(MaterialLibrary::get().loadText(
        R"({"format": "mazewing-materials", "version": 1,
            "materials": {"Reloaded": {"shader": "lit", "floats": {"BirdRim": 1}}}})",
        "b.json", error))
        << error;
    // Pointer equality matters because whoever already holds the material must see the new shader
    // and floats without looking it up again. Whether the first file's _Color survives is not
    // checked.
    EXPECT_EQ(MaterialLibrary::get().find("Reloaded"), first);
    EXPECT_EQ(first->shader(), "lit");
    EXPECT_FLOAT_EQ(first->getFloat("BirdRim"), 1.0f);
}

TEST(MaterialsFileLoad, FeaturesNameTheRenderersPropertiesAndLastUntilAFileNamesThemAgain) {
    // Taken by value, since the loads below change the library's own features and this copy is
    // needed to restore them.
    const engine::RenderFeatures before = MaterialLibrary::get().features();
    std::string error;
    ASSERT_TRUE(MaterialLibrary::get().loadText(
        R"({"format": "mazewing-materials", "version": 1,
            "features": {"tint": "Tint", "opacity": "Fade", "edgeLight": "Edge",
                         "dissolve": ["Gone", "AlsoGone"], "silhouetteLayer": "Hero"},
            "materials": {}})",
        "f.json", error))
        << error;
    // This file has no features block, so the names from f.json must still be in force afterwards.
    ASSERT_TRUE(MaterialLibrary::get().loadText(
        R"({"format": "mazewing-materials", "version": 1, "materials": {}})", "g.json", error))
        << error;
    const engine::RenderFeatures& f = MaterialLibrary::get().features();
    EXPECT_EQ(f.tint, "Tint");
    EXPECT_EQ(f.opacity, "Fade");
    EXPECT_EQ(f.edgeLight, "Edge");
    EXPECT_EQ(f.dissolve, (std::vector<std::string>{"Gone", "AlsoGone"}));
    EXPECT_EQ(f.silhouetteLayer, "Hero");
    // Later cases use the same library and would otherwise run with names such as Tint and Fade.
    MaterialLibrary::get().setFeatures(before);
}

TEST(MaterialsFileLoad, TheShippedFileLoads) {
    std::string error;
    // Does not end the case on failure, so the missing names below are reported as well.
    EXPECT_TRUE(MaterialLibrary::get().loadFile(engine::paths::assets() / "materials.json", error))
        << error;
    for (const char* name : {"Maze", "MazeHint", "Character", "Key", "Sparkle"}) {
        EXPECT_NE(MaterialLibrary::get().find(name), nullptr) << name;
    }
    // The character's body tint, see-through skill and silhouette behind walls.
    const engine::RenderFeatures& f = MaterialLibrary::get().features();
    EXPECT_EQ(f.tint, "Color_A5BA270C");
    EXPECT_EQ(f.opacity, "GhostValue");
    EXPECT_EQ(f.silhouetteLayer, "OutChar");
}

} // namespace
