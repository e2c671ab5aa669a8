// Scene and template files: what they build, and the errors a broken file gives.

#include "engine/core/paths.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/scene/screen_switch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using engine::GameObject;
using engine::Ref;

// Counts its awake calls, so a test can tell whether an object's components have woken. It also
// serves as the component type that Probe's target field refers to.
class Target : public engine::Behaviour {
public:
    int woke = 0;
    void awake() override { ++woke; }
};

// Offers scene data fields of many kinds to fill and two methods to call by name. The methods
// append to heard, so a test sees which calls arrived, in which order and with what argument.
class Probe : public engine::Behaviour {
public:
    std::vector<std::string> heard;
    void Pressed() { heard.push_back("pressed"); }
    void Say(std::string what) { heard.push_back(what); }
    // Scene data fills this with a target object, a component name, a method name and, where the
    // method takes one, an argument. Nothing runs until a test hands it to invokeMethod.
    engine::MethodCall onPress;
    // The order matters: registerProbe passes the names as a bare list, so each name stands for
    // the value at the same place. "Vertical" is third in both.
    enum class Axis { Both, Horizontal, Vertical };
    bool flag = false;
    std::int32_t count = 0;
    float speed = 0.0f;
    std::string label;
    glm::vec3 offset{0.0f};
    engine::Color tint;
    engine::AnimationCurve curve;
    Ref<GameObject> other;
    Ref<Target> target;
    std::vector<std::int32_t> numbers;
    std::vector<Ref<GameObject>> objects;
    Axis axis = Axis::Both;
    // What the creation call-back saw: fields are set before it runs.
    std::int32_t countAtAwake = -1;
    bool targetAtAwake = false;
    // Copies what is visible at wake time. If awake never ran, countAtAwake would still be -1, and
    // targetAtAwake shows whether references, and not just plain values, were already in place.
    void awake() override {
        countAtAwake = count;
        targetAtAwake = static_cast<bool>(target);
    }
};

// Ties the names used in scene text to the types and members. A member left out here, such as
// heard or countAtAwake, cannot be set from a file. The fixtures run this before each test, so
// within one process the same names are added again and again, and that has to keep working.
void registerProbe() {
    engine::Registry::get().add<Target>("Target");
    engine::Registry::get()
        .add<Probe>("Probe")
        .field("flag", &Probe::flag)
        .field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("label", &Probe::label)
        .field("offset", &Probe::offset)
        .field("tint", &Probe::tint)
        .field("curve", &Probe::curve)
        .field("other", &Probe::other)
        .field("target", &Probe::target)
        .field("numbers", &Probe::numbers)
        .field("objects", &Probe::objects)
        .field("onPress", &Probe::onPress)
        .enumField("axis", &Probe::axis, {"Both", "Horizontal", "Vertical"})
        .method("Pressed", &Probe::Pressed)
        .method("Say", &Probe::Say);
}

// Puts the text inside the objects list of a file with a valid header, so a case shows only what
// it is about. The text may hold several objects separated by commas, as the duplicate id case
// does.
std::string scene(const std::string& objects) {
    return R"({"format": "mazewing-scene", "version": 1, "objects": [)" + objects + "]}";
}

// Registers the behaviours before each test. gtest builds a new fixture for every test, so each
// one starts with its own World and objects do not carry over.
class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override { registerProbe(); }

    // Returns the message for text that must not parse. It uses EXPECT because gtest's ASSERT
    // macros need a function that returns void; an unexpected success is recorded and the test
    // goes on with whatever error holds. The file name given here is the one the error cases look
    // for.
    std::string errorOf(const std::string& text) {
        auto r = engine::parseSceneText(text, "broken.json");
        EXPECT_EQ(r.scene, nullptr);
        return r.error;
    }

    engine::World world;
};

TEST_F(SceneFileTest, BuildsObjectsComponentsFieldsAndReferences) {
    // The Probe refers to "#kid" before the child with that id appears in the text, so a reference
    // may point forward.
    auto r = engine::parseSceneText(scene(R"(
        {"name": "Root", "tag": "Level", "layer": "Ignore Raycast", "position": [1, 2, 3],
         "rotation": [0, 90, 0],
         "components": [{"type": "Probe", "fields": {
             "flag": true, "count": 7, "speed": 2.5, "label": "hi", "offset": [1, 0, -1],
             "tint": "#FF0000", "curve": [[0, 0], [1, 2]], "other": "#kid",
             "target": "#kid", "numbers": [5, 2, 9], "objects": ["#kid", null],
             "axis": "Vertical"}}],
         "children": [
             {"name": "Kid", "id": "kid", "active": false, "position": [0, 0, 1],
              "components": [{"type": "Target"}]}
         ]}
    )"),
                                    "good.json");
    ASSERT_NE(r.scene, nullptr) << r.error;
    auto roots = engine::instantiateScene(world, *r.scene, 1);
    // Has to be an ASSERT, since the next line indexes the list.
    ASSERT_EQ(roots.size(), 1u);
    GameObject& root = *roots[0];
    EXPECT_EQ(root.tag(), "Level");
    // The file gives the layer by name and the object reports it as a number: "Ignore Raycast" is
    // layer 2.
    EXPECT_EQ(root.layer(), 2);
    Probe* p = root.getComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, 7);
    EXPECT_EQ(p->countAtAwake, 7);
    EXPECT_TRUE(p->targetAtAwake);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "hi");
    EXPECT_EQ(p->offset, glm::vec3(1, 0, -1));
    EXPECT_EQ(p->tint, engine::Color::red());
    // The curve's keys are (0, 0) and (1, 2), so halfway between them it gives 1.
    EXPECT_FLOAT_EQ(p->curve.evaluate(0.5f), 1.0f);
    EXPECT_EQ(p->numbers, (std::vector<std::int32_t>{5, 2, 9}));
    EXPECT_EQ(p->axis, Probe::Axis::Vertical);
    GameObject* kid = root.child(0);
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(p->other.get(), kid);
    // The same "#kid" text yields the object itself for a Ref<GameObject> field and its Target
    // component for a Ref<Target> field: the field's type decides.
    EXPECT_EQ(p->target.get(), kid->getComponent<Target>());
    ASSERT_EQ(p->objects.size(), 2u);
    EXPECT_EQ(p->objects[0].get(), kid);
    // A null entry becomes an empty reference but keeps its place, which is why the size above is
    // 2.
    EXPECT_FALSE(p->objects[1]);
    EXPECT_FALSE(kid->activeInHierarchy());
    // An inactive object's behaviours have not woken.
    EXPECT_EQ(kid->getComponent<Target>()->woke, 0);
    // The child's world position follows the parent's turn of 90 degrees.
    const glm::vec3 wp = kid->position();
    // Turning by 90 degrees about y takes the child's local (0, 0, 1) to (1, 0, 0), and adding the
    // parent's (1, 2, 3) gives (2, 2, 3). The tolerance covers rounding in the rotation.
    EXPECT_NEAR(wp.x, 2.0f, 1e-5f);
    EXPECT_NEAR(wp.y, 2.0f, 1e-5f);
    EXPECT_NEAR(wp.z, 3.0f, 1e-5f);
}

// One faulty input. The name becomes the end of the test's name, text is the whole file, and each
// string in mustMention has to occur somewhere in the error.
struct BrokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> mustMention;
};

// gtest finds this through the namespace of BrokenCase, so it must stay beside the struct. It
// keeps failure output to the short name instead of the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// SceneFileTest takes no parameter, so the parameter interface is mixed in here; the tests still
// get errorOf and the registered behaviours.
class SceneFileErrors : public SceneFileTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(SceneFileErrors, NamesFileObjectAndField) {
    const BrokenCase& c = GetParam();
    const std::string error = errorOf(c.text);
    EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    // Only fragments are compared, so the wording around them is free to change. EXPECT lets one
    // run report every fragment that is absent.
    for (const auto& m : c.mustMention) {
        EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
    }
}

// The fragments hold more than the kind of fault. In Syntax the stray brace is on the third line,
// hence "3:". UnknownType expects the path /A/B, from the root down to the faulty object. List
// entries count from 0, so 2.5 in [1, 2.5] is entry 1. UnknownEnumName looks for Horizontal, which
// its input lacks, so the message has to offer the accepted names. The function at the end uses
// each case's name as the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Broken, SceneFileErrors,
    ::testing::Values(
        BrokenCase{"Syntax",
                   "{\"format\": \"mazewing-scene\",\n \"version\": 1,\n \"objects\": [}",
                   {"3:", "syntax error"}},
        BrokenCase{"Version",
                   R"({"format": "mazewing-scene", "version": 7, "objects": []})",
                   {"version: 7 is not supported"}},
        BrokenCase{"Format", R"({"format": "something", "version": 1, "objects": []})", {"format"}},
        BrokenCase{
            "UnknownType",
            scene(
                R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]})"),
            {"/A/B", "Nope", "unknown component type"}},
        BrokenCase{
            "UnknownField",
            scene(R"({"name": "A", "components": [{"type": "Probe", "fields": {"spead": 1}}]})"),
            {"/A", "spead", "no such field"}},
        BrokenCase{
            "WrongValueType",
            scene(
                R"({"name": "A", "components": [{"type": "Probe", "fields": {"speed": "fast"}}]})"),
            {"/A", "speed", "expected a number"}},
        BrokenCase{
            "WrongListEntry",
            scene(
                R"({"name": "A", "components": [{"type": "Probe", "fields": {"numbers": [1, 2.5]}}]})"),
            {"numbers", "entry 1"}},
        BrokenCase{
            "DanglingReference",
            scene(
                R"({"name": "A", "components": [{"type": "Probe", "fields": {"other": "#ghost"}}]})"),
            {"/A", "other", "ghost"}},
        BrokenCase{
            "ReferenceWithoutTheComponent",
            scene(
                R"({"name": "A", "id": "a", "components": [{"type": "Probe", "fields": {"target": "#a"}}]})"),
            {"target", "no component"}},
        BrokenCase{"DuplicateId",
                   scene(R"({"name": "A", "id": "x"}, {"name": "B", "id": "x"})"),
                   {"/B", "used twice"}},
        BrokenCase{"BadLayer", scene(R"({"name": "A", "layer": "Nowhere"})"), {"/A", "layer"}},
        BrokenCase{
            "UnknownEnumName",
            scene(
                R"({"name": "A", "components": [{"type": "Probe", "fields": {"axis": "Diagonal"}}]})"),
            {"axis", "Diagonal", "Horizontal"}},
        BrokenCase{"MissingTemplate",
                   scene(R"({"name": "A", "template": "no-such-thing"})"),
                   {"/A", "template", "no-such-thing"}},
        BrokenCase{"ObjectWithoutName", scene(R"({"tag": "x"})"), {"name"}},
        BrokenCase{
            "CallToUnknownOperation",
            scene(
                R"({"name": "A", "id": "a", "components": [{"type": "Probe", "fields": {"onPress": {"target": "#a", "component": "Probe", "method": "Explode"}}}]})"),
            {"onPress", "Explode"}},
        BrokenCase{
            "CallWithoutItsArgument",
            scene(
                R"({"name": "A", "id": "a", "components": [{"type": "Probe", "fields": {"onPress": {"target": "#a", "component": "Probe", "method": "Say"}}}]})"),
            {"onPress", "Say", "arg"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SceneFileTest, CallsWrittenInSceneDataReachTheNamedOperation) {
    // The button stands before the menu it calls, so the call's target is a forward reference as
    // well.
    auto r = engine::parseSceneText(scene(R"(
        {"name": "Button", "components": [{"type": "Probe", "fields": {
            "onPress": {"target": "#menu", "component": "Probe", "method": "Say", "arg": "Restart"}}}]},
        {"name": "Menu", "id": "menu", "components": [{"type": "Probe"}]})"),
                                    "calls.json");
    ASSERT_NE(r.scene, nullptr) << r.error;
    auto roots = engine::instantiateScene(world, *r.scene, 1);
    Probe* button = roots[0]->getComponent<Probe>();
    Probe* menu = roots[1]->getComponent<Probe>();
    EXPECT_TRUE(engine::invokeMethod(button->onPress));
    EXPECT_EQ(menu->heard, (std::vector<std::string>{"Restart"}));
    EXPECT_TRUE(engine::invokeMethod(*menu, "Pressed"));
    // An unknown method name is answered with false, and the list checked next shows that nothing
    // was called.
    EXPECT_FALSE(engine::invokeMethod(*menu, "Nothing"));
    EXPECT_EQ(menu->heard, (std::vector<std::string>{"Restart", "pressed"}));
    // From here on neither menu nor roots[1] may be used. Only the reference inside the button's
    // call is tried, and it has to notice that its object is gone.
    world.removeImmediately(*roots[1]);
    EXPECT_FALSE(engine::invokeMethod(button->onPress)); // its target is gone: no call
}

TEST_F(SceneFileTest, BrokenFileBuildsNothing) {
    // The first object in the text is valid, so a parser that built objects while reading would
    // leave "Fine" in the world and raise this count.
    const std::size_t before = world.objectCount();
    auto r = engine::parseSceneText(
        scene(
            R"({"name": "Fine"}, {"name": "Bad", "components": [{"type": "Probe", "fields": {"count": "x"}}]})"),
        "broken.json");
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_EQ(world.objectCount(), before);
}

// Adds a scratch assets folder, because a template is looked up by name in the templates folder
// under the assets path. The process id in the folder's name keeps test processes that run at the
// same time apart. The assets path and the template cache outlive a test, so both are set up and
// put back around each one.
class TemplateTest : public SceneFileTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so without the explicit call Probe would not be
        // registered and the templates could not be parsed.
        SceneFileTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("mazewing-templates-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "templates");
        // Has to be read before setAssets replaces it, since TearDown restores the path from here.
        previous = engine::paths::assets();
        engine::paths::setAssets(dir);
        // A template of the same name kept from an earlier test could otherwise be used in place
        // of the file written below.
        engine::clearTemplateCache();
        // The tests below rely on this content: a count of 1, a reference to the template's own
        // Body, and two children, with Body at index 0 and Taken at index 1.
        write("pickup", R"({"format": "mazewing-template", "version": 1, "object":
            {"name": "Pickup", "tag": "Coin", "id": "self",
             "components": [{"type": "Probe", "fields": {"count": 1, "other": "#body"}}],
             "children": [{"name": "Body", "id": "body"}, {"name": "Taken", "active": false}]}})");
    }
    // Points the engine back at the old assets path and drops the cached templates, so that later
    // tests do not see anything from the folder deleted at the end.
    void TearDown() override {
        engine::paths::setAssets(previous);
        engine::clearTemplateCache();
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file, so the text is complete before a test parses it. An existing file of that name
        // is replaced.
        std::ofstream(dir / "templates" / (name + ".json")) << text;
    }
    std::filesystem::path dir, previous;
};

TEST_F(TemplateTest, InstanceOverridesAndKeepsItsOwnReferences) {
    auto r = engine::parseSceneText(scene(R"(
        {"name": "Coin A", "template": "pickup", "position": [4, 0, 0],
         "components": [{"type": "Probe", "fields": {"count": 5}}],
         "children": [{"name": "Extra"}]},
        {"name": "Coin B", "template": "pickup"})"),
                                    "scene.json");
    ASSERT_NE(r.scene, nullptr) << r.error;
    auto roots = engine::instantiateScene(world, *r.scene, 1);
    ASSERT_EQ(roots.size(), 2u);
    GameObject& a = *roots[0];
    GameObject& b = *roots[1];
    EXPECT_EQ(a.name(), "Coin A");
    // The instance gives a name but no tag, so the name is replaced and the template's tag stays.
    EXPECT_EQ(a.tag(), "Coin");
    EXPECT_EQ(a.childCount(), 3u);
    // Children written on the instance come after the template's own two, so Extra is at index 2.
    EXPECT_EQ(a.child(2)->name(), "Extra");
    EXPECT_EQ(a.getComponents<Probe>().size(), 1u); // merged, not added
    // The instance's 5 replaces the template's 1. Coin B sets no count and keeps 1, which also
    // shows that the override did not leak into the shared template.
    EXPECT_EQ(a.getComponent<Probe>()->count, 5);
    EXPECT_EQ(b.getComponent<Probe>()->count, 1);
    // Each copy's reference points into its own copy.
    EXPECT_EQ(a.getComponent<Probe>()->other.get(), a.child(0));
    EXPECT_EQ(b.getComponent<Probe>()->other.get(), b.child(0));
}

TEST_F(TemplateTest, RuntimeInstanceWakesAtOnce) {
    GameObject* o = engine::instantiateTemplate(world, "pickup");
    ASSERT_NE(o, nullptr);
    // Read straight after the call with no frame in between. It would be -1 if waking were put
    // off, and 0 if awake ran before the fields were set.
    EXPECT_EQ(o->getComponent<Probe>()->countAtAwake, 1);
    // A name without a file gives a null result, so callers at run time have to check for it.
    EXPECT_EQ(engine::instantiateTemplate(world, "missing"), nullptr);
}

TEST_F(TemplateTest, BrokenTemplateNamesItsOwnFile) {
    write("bad", R"({"format": "mazewing-template", "version": 1, "object":
        {"name": "X", "components": [{"type": "Probe", "fields": {"flag": 3}}]}})");
    // The scene text is sound and is parsed as broken.json; the fault lies in the template, so the
    // message must name bad.json, where it can be mended.
    const std::string e = errorOf(scene(R"({"name": "A", "template": "bad"})"));
    EXPECT_NE(e.find("bad.json"), std::string::npos) << e;
    EXPECT_NE(e.find("flag"), std::string::npos) << e;
}

TEST_F(TemplateTest, TemplateThatContainsItselfIsRefused) {
    write("loop", R"({"format": "mazewing-template", "version": 1, "object":
        {"name": "X", "children": [{"name": "Y", "template": "loop"}]}})");
    // X holds Y, and Y is the same template again, so expanding it would have no end. The parser
    // has to recognise the loop and report it.
    const std::string e = errorOf(scene(R"({"name": "A", "template": "loop"})"));
    EXPECT_NE(e.find("contains itself"), std::string::npos) << e;
}

// Part files: a scene's own objects read from files beside it, side by side.
class ScenePartTest : public TemplateTest {
protected:
    // Writes a part straight into dir, not into the templates folder, since parts are found beside
    // the scene. The header is the same as a template's.
    void part(const std::string& file, const std::string& object) {
        std::ofstream(dir / file) << R"({"format": "mazewing-template", "version": 1, "object": )" +
                                         object + "}";
    }
    engine::SceneParseResult parse(const std::string& objects) {
        // No split.json is written: the text is passed in directly, and the path tells the parser
        // which folder the parts are in and which name to use in errors.
        return engine::parseSceneText(scene(objects), (dir / "split.json").string());
    }
};

TEST_F(ScenePartTest, ObjectsReadFromPartFilesBuildInTheirPlace) {
    // All nine parts use the id "body". Within one file that would be refused as used twice, so
    // the test also shows that ids belong to the file they are written in.
    for (int i = 1; i <= 9; ++i) {
        part("split-" + std::to_string(i) + ".json",
             R"({"name": ")" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) +
                 R"(, 0, 0], "components": [{"type": "Probe", "fields": {"count": )" +
                 std::to_string(i) + R"(, "other": "#body"}}],
                 "children": [{"name": "Body", "id": "body"}, {"name": "Coin", "template": "pickup"}]})");
    }
    std::string objects = R"({"name": "Holder", "children": [)";
    for (int i = 1; i <= 9; ++i) {
        // Adds a comma before each entry but the first, as JSON allows none after the last.
        objects += std::string(i > 1 ? ", " : "") + R"({"file": "split-)" + std::to_string(i) +
                   R"(.json"})";
    }
    objects += "]}";
    auto r = parse(objects);
    ASSERT_NE(r.scene, nullptr) << r.error;
    auto roots = engine::instantiateScene(world, *r.scene, 1);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(roots[0]->childCount(), 9u);
    for (int i = 1; i <= 9; ++i) {
        // Parts are numbered from 1 and children from 0.
        GameObject& level = *roots[0]->child(static_cast<std::size_t>(i - 1));
        EXPECT_EQ(level.name(), std::to_string(i)); // in file order
        // Holder sets no position, so the part's own position is also its world position. Small
        // whole numbers are exact in a float, so comparing with equality is sound.
        EXPECT_EQ(level.position(), glm::vec3(static_cast<float>(i), 0, 0));
        Probe* p = level.getComponent<Probe>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->countAtAwake, i);
        EXPECT_EQ(p->other.get(), level.child(0)); // its own file's ids
        EXPECT_EQ(level.child(1)->tag(), "Coin");  // templates work inside a part
    }
}

TEST_F(ScenePartTest, ABrokenOrRefusedPartNamesTheFileAndWhatIsWrong) {
    part("bad.json", R"({"name": "X", "components": [{"type": "Probe", "fields": {"flag": 3}}]})");
    // A part that itself refers to a part. The error has to name nested.json, because parts may be
    // used only by the scene file.
    part("nested.json", R"({"name": "X", "children": [{"file": "bad.json"}]})");
    // Each row pairs the scene's objects with the fragments its error must contain. The rows
    // expecting "beside the scene" have a folder in the path or an ending other than .json: a part
    // must be a .json file in the scene's own folder. The last row adds a name next to "file",
    // which is refused because nothing else may stand there.
    const struct {
        const char* objects;
        std::vector<std::string> mention;
    } cases[] = {
        {R"({"file": "bad.json"})", {"bad.json", "flag"}},
        {R"({"file": "missing.json"})", {"missing.json"}},
        {R"({"file": "nested.json"})", {"nested.json", "only a scene's own objects"}},
        {R"({"file": "../split.json"})", {"split.json", "beside the scene"}},
        {R"({"file": "sub/bad.json"})", {"split.json", "beside the scene"}},
        {R"({"file": "bad.txt"})", {"beside the scene"}},
        {R"({"file": "bad.json", "name": "Y"})", {"only \"file\""}},
    };
    for (const auto& c : cases) {
        auto r = parse(c.objects);
        // The objects text is printed on failure to show which row went wrong, since all rows
        // share one test.
        EXPECT_EQ(r.scene, nullptr) << c.objects;
        for (const auto& m : c.mention) {
            EXPECT_NE(r.error.find(m), std::string::npos) << "'" << m << "' not in: " << r.error;
        }
    }
}

} // namespace

namespace {

TEST(ScreenSwitchTest, ButtonCallsShowAndHideItsObject) {
    // This test has no fixture, so it registers the types it calls by name itself.
    engine::registerScreenSwitchTypes();
    engine::World world;
    engine::GameObject& panel = world.createObject("Pause panel");
    auto& sw = panel.addComponent<engine::ScreenSwitch>();
    // Built by hand in the order target, component, method; the remaining members stay empty or
    // zero.
    engine::MethodCall hide{Ref<GameObject>(&panel), "ScreenSwitch", "Hide", {}, 0, 0.0f};
    EXPECT_TRUE(engine::invokeMethod(hide));
    EXPECT_FALSE(panel.activeSelf());
    // The panel is inactive at this point, and the call must still get through, or a hidden panel
    // could not bring itself back.
    EXPECT_TRUE(engine::invokeMethod(sw, "Show"));
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(engine::invokeMethod(sw, "Toggle"));
    EXPECT_FALSE(panel.activeSelf());
}

} // namespace
