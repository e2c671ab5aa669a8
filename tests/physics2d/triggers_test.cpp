// 2D trigger shapes: they follow their objects (scene objects and interface elements),
// and a start of overlapping reaches the behaviours of both objects after the step.

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/engine_types.hpp"
#include "engine/input/input.hpp"
#include "engine/physics2d/physics2d.hpp"
#include "engine/ui/ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::CircleCollider2D;
using engine::Collider2D;
using engine::GameObject;
using engine::PolygonCollider2D;

// Writes "<object> <phase> <other object>" for every 2D trigger call it gets.
class EnterRecorder : public engine::Behaviour {
public:
    // Not owned, and used without a null check, so it has to be set before the first frame in
    // which the object can meet another. Recorders may share one vector, which then also shows the
    // order of calls across objects.
    std::vector<std::string>* out = nullptr;
    void onTriggerEnter2D(engine::Component& other) override {
        // Writing the phase into the text lets one string comparison prove both who was called and
        // when: "A physics B" fails if the call comes in another phase.
        out->push_back(gameObject().name() + " " + world().phase() + " " +
                       other.gameObject().name());
    }
};

// Each test gets its own engine and an empty call list, so shapes and overlaps never carry over
// from one test to the next.
class Triggers2D : public ::testing::Test {
protected:
    // options() is static because it runs while the members are still being built. The engine
    // types are registered here, before a test body adds its first component.
    Triggers2D() : eng(options()) { engine::registerEngineTypes(); }
    static engine::EngineOptions options() {
        engine::EngineOptions o;
        o.memoryPrefs = true;
        o.frameTime = 0.02; // one physics step a frame
        return o;
    }
    // The time passed here equals frameTime in options(). Tests count on one physics step per
    // call, so change the two together.
    void frame() { eng.frame(0.02); }

    // Places the circle with setPosition, not setLocalPosition, and gives it a recorder that
    // writes to the shared list. Two such circles that start to overlap therefore add two lines,
    // one from either side.
    GameObject& circle(const std::string& name, glm::vec2 at, float radius,
                       GameObject* parent = nullptr) {
        GameObject& o = eng.world().createObject(name, parent);
        o.setPosition({at.x, at.y, 0.0f});
        o.addComponent<CircleCollider2D>().radius = radius;
        o.addComponent<EnterRecorder>().out = &calls;
        return o;
    }

    engine::Engine eng;
    std::vector<std::string> calls;
};

TEST_F(Triggers2D, AStartOfOverlapReachesBothObjectsOnceAfterTheStep) {
    GameObject& a = circle("A", {0, 0}, 0.5f);
    GameObject& b = circle("B", {3, 0}, 0.5f);
    frame();
    EXPECT_TRUE(calls.empty());
    b.setPosition({0.8f, 0.0f, 0.0f}); // moved by game code: the shape follows
    frame();
    // The whole vector is compared, so the order counts as well: A, created first, is called
    // before B.
    EXPECT_EQ(calls, (std::vector<std::string>{"A physics B", "B physics A"}));
    EXPECT_TRUE(a.getComponent<Collider2D>()->isTouching(*b.getComponent<Collider2D>()));
    // Cleared once for two frames, one at rest and one after a small move; the empty check below
    // covers both.
    calls.clear();
    frame();
    b.setPosition({0.9f, 0.0f, 0.0f}); // still overlapping: nothing new
    frame();
    EXPECT_TRUE(calls.empty());
    b.setPosition({1.2f, 0.0f, 0.0f}); // apart
    frame();
    EXPECT_FALSE(a.getComponent<Collider2D>()->isTouching(*b.getComponent<Collider2D>()));
    b.setPosition({0.5f, 0.0f, 0.0f}); // and back
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A physics B", "B physics A"}));
    // A pair counts once here, although its start made two calls.
    EXPECT_EQ(engine::PhysicsWorld2D::of(eng.world())->stats().touchingPairs, 1);
}

TEST_F(Triggers2D, ShapesFollowTheirParentsTurnAndScale) {
    GameObject& arm = eng.world().createObject("Arm");
    auto& bar = arm.addComponent<PolygonCollider2D>();
    // In the arm's own space: 2 long from the pivot and 0.2 thick. Unturned it reaches up to y =
    // 0.1, while the target spans y 1.4 to 1.6. Turned by 90 degrees it covers y 0 to 2 and so the
    // target.
    bar.points = {{0.0f, -0.1f}, {2.0f, -0.1f}, {2.0f, 0.1f}, {0.0f, 0.1f}};
    GameObject& target = circle("Target", {0.0f, 1.5f}, 0.1f);
    (void)target;
    frame();
    EXPECT_TRUE(calls.empty());
    arm.setEulerAngles({0.0f, 0.0f, 90.0f}); // the bar now points up the Y axis
    frame();
    // One line and not two, because the arm carries no recorder.
    EXPECT_EQ(calls, (std::vector<std::string>{"Target physics Arm"}));
    calls.clear();
    // The turn back needs a frame of its own to end the overlap. Without it the last check would
    // prove nothing, since a lasting overlap makes no new call even if the scale were ignored.
    arm.setEulerAngles({0.0f, 0.0f, 0.0f});
    frame();
    // At half scale the turned bar ends at y = 1.0, which is 0.4 short of the target's lower edge
    // at 1.4.
    arm.setLocalScale({0.5f, 0.5f, 1.0f}); // shorter: 1 unit long, so turning misses
    arm.setEulerAngles({0.0f, 0.0f, 90.0f});
    frame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Triggers2D, ShapesOnTheSameObjectOrInOtherSpacesNeverMeet) {
    GameObject& both = circle("Both", {0, 0}, 1.0f);
    // This triangle lies over the circle of the same object, whose recorder would write a line if
    // the two were paired.
    both.addComponent<PolygonCollider2D>().points = {{-1, -1}, {1, -1}, {0, 1}};
    // An interface element right where the scene shape is, in canvas units.
    GameObject& canvas = eng.world().createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    GameObject& element = eng.world().createObject("Element", &canvas);
    auto& rect = element.addComponent<engine::RectTransform>();
    rect.anchorMin = rect.anchorMax = {0.0f, 0.0f};
    rect.anchoredPosition = {0.0f, 0.0f};
    // So large that it would cover the scene shape at the origin if canvas units were taken for
    // scene units. Both objects have recorders, so a meeting would show from either side.
    element.addComponent<CircleCollider2D>().radius = 2000.0f;
    element.addComponent<EnterRecorder>().out = &calls;
    frame();
    frame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Triggers2D, InterfaceShapesFollowTheLayoutOfATurningElement) {
    // Exactly half the reference resolution below in both directions, so canvas units and screen
    // pixels differ from the start.
    eng.input().setScreenSize(540, 960);
    GameObject& canvas = eng.world().createObject("Canvas");
    canvas.addComponent<engine::Canvas>().referenceResolution = {1080.0f, 1920.0f};
    // The return type is spelled out because a deduced one would drop the reference and return the
    // object by value.
    auto element = [&](const std::string& name, GameObject* parent, glm::vec2 size) -> GameObject& {
        GameObject& o = eng.world().createObject(name, parent);
        auto& r = o.addComponent<engine::RectTransform>();
        r.sizeDelta = size;
        return o;
    };
    // A disc of four quarter sectors, and a pointer above its middle.
    GameObject& disc = element("Disc", &canvas, {600, 600});
    // In the order of anticlockwise quarter turns: Up at 0 degrees, Left at 90, Down at 180, Right
    // at 270.
    const char* names[] = {"Up", "Left", "Down", "Right"};
    for (int i = 0; i < 4; ++i) {
        GameObject& s = element(names[i], &disc, {600, 600});
        s.setLocalEulerAngles({0.0f, 0.0f, 90.0f * static_cast<float>(i)});
        // A kite from the centre to a tip at 300. Its side corners lie on the diagonals, 212 being
        // about 300 * cos 45, so neighbouring sectors share an edge and leave no gap.
        s.addComponent<PolygonCollider2D>().points = {{0, 0}, {-212, 212}, {0, 300}, {212, 212}};
    }
    GameObject& pointer = element("Pointer", &canvas, {20, 20});
    // At height 250 the upper sector is about 120 wide to either side, so a pointer of radius 10
    // touches no neighbour.
    pointer.getComponent<engine::RectTransform>()->anchoredPosition = {0.0f, 250.0f};
    pointer.addComponent<CircleCollider2D>().radius = 10.0f;
    std::vector<std::string> seen;
    // The sectors have no recorders, so each new sector under the pointer adds exactly one line.
    pointer.addComponent<EnterRecorder>().out = &seen;
    frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"Pointer physics Up"}));
    // A quarter turn anticlockwise brings the right-hand sector under the pointer.
    for (const auto& [angle, expected] : std::vector<std::pair<float, std::string>>{
             {90.0f, "Right"}, {180.0f, "Down"}, {270.0f, "Left"}}) {
        // The sector on top is the one whose own angle and the disc's add up to 360: 270 + 90 is
        // Right, 180 + 180 is Down, 90 + 270 is Left. The sector that leaves adds no line, hence
        // the size of 1.
        seen.clear();
        disc.setLocalEulerAngles({0.0f, 0.0f, angle});
        frame();
        ASSERT_EQ(seen.size(), 1u) << angle;
        EXPECT_EQ(seen[0], "Pointer physics " + expected) << angle;
    }
    // The same on a landscape screen: the canvas scale changes, the shapes with it.
    eng.input().setScreenSize(1280, 720);
    seen.clear();
    // The last sector under the pointer was Left, so turning back to 0 makes Up a fresh start and
    // a call is due.
    disc.setLocalEulerAngles({0.0f, 0.0f, 0.0f});
    frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"Pointer physics Up"}));
}

TEST_F(Triggers2D, AShapeThatStopsTakingPartLeavesSilentlyAndComesBackAsNew) {
    GameObject& a = circle("A", {0, 0}, 0.5f);
    GameObject& b = circle("B", {0.5f, 0}, 0.5f);
    frame();
    ASSERT_EQ(calls.size(), 2u);
    calls.clear();
    b.setActive(false);
    frame();
    EXPECT_TRUE(calls.empty());
    // The pair had already met, yet both sides are called again: leaving made the step forget the
    // overlap.
    b.setActive(true);
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A physics B", "B physics A"}));
    calls.clear();
    a.getComponent<CircleCollider2D>()->setEnabled(false);
    // This frame is needed between switching off and on, so that a step runs without the shape.
    // The list is not cleared after it, so the count of 2 also shows that leaving added nothing.
    frame();
    a.getComponent<CircleCollider2D>()->setEnabled(true);
    frame();
    EXPECT_EQ(calls.size(), 2u);
    calls.clear();
    // The reference b must not be used after this. The one shape still counted at the end is A's
    // circle.
    eng.world().remove(b);
    frame();
    frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(engine::PhysicsWorld2D::of(eng.world())->stats().shapes, 1);
}

// Switching off the recorder stops its calls but not the overlap itself: A's collider still takes
// part, so B hears of it.
TEST_F(Triggers2D, ABehaviourSwitchedOffHearsNothing) {
    GameObject& a = circle("A", {0, 0}, 0.5f);
    circle("B", {0.5f, 0}, 0.5f);
    a.getComponent<EnterRecorder>()->setEnabled(false);
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"B physics A"}));
}

// Empty points select a circle with the given radius; otherwise the points are used and the radius
// is ignored. The name serves as object name and test name, so it must be unique and made of
// letters and digits.
struct BrokenShape {
    const char* name;
    std::vector<glm::vec2> points;
    float radius;
};

void PrintTo(const BrokenShape& c, std::ostream* os) {
    *os << c.name;
}

class Triggers2DBroken : public Triggers2D, public ::testing::WithParamInterface<BrokenShape> {};

TEST_P(Triggers2DBroken, TakesNoPartAndSaysWhichObject) {
    const BrokenShape& c = GetParam();
    // Wide enough to cover the origin, so a broken shape that took part after all would add a line
    // to the list.
    circle("Probe", {0, 0}, 5.0f);
    GameObject& o = eng.world().createObject(c.name);
    if (c.points.empty()) {
        o.addComponent<CircleCollider2D>().radius = c.radius;
    } else {
        o.addComponent<PolygonCollider2D>().points = c.points;
    }
    // Captures two frames, so a warning repeated at each step would be counted twice. The count
    // looks for the name in quotes, which keeps a longer name containing it from matching.
    engine::log::startCapture();
    frame();
    frame();
    const auto lines = engine::log::stopCapture();
    const auto warned = std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.level == engine::log::Level::Warning &&
               l.text.find(std::string("'") + c.name + "'") != std::string::npos;
    });
    EXPECT_EQ(warned, 1) << "one warning, not one a step";
    EXPECT_TRUE(calls.empty());
}

// Two points, or three on the line y = x, enclose no area; a radius of zero or less gives no disc.
INSTANTIATE_TEST_SUITE_P(Cases, Triggers2DBroken,
                         ::testing::Values(BrokenShape{"TwoPoints", {{0, 0}, {1, 1}}, 0.0f},
                                           BrokenShape{"OnALine", {{0, 0}, {1, 1}, {2, 2}}, 0.0f},
                                           BrokenShape{"NoRadius", {}, 0.0f},
                                           BrokenShape{"NegativeRadius", {}, -1.0f}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Triggers2D, ManyPointedOutlinesOverlapAsTheirWholeArea) {
    // Twelve points round a circle of radius 1, more than one simulated polygon
    // holds: the outline overlaps as a whole, also far from its first point.
    GameObject& ring = eng.world().createObject("Twelve");
    auto& poly = ring.addComponent<PolygonCollider2D>();
    for (int i = 0; i < 12; ++i) {
        const float a = glm::radians(30.0f * static_cast<float>(i));
        // Corners run anticlockwise from (1, 0) in steps of 30 degrees to 330; the first is not
        // repeated at the end. The sides come no nearer to the centre than cos 15, about 0.966,
        // and the probe reaches out to about 0.92, so it lies wholly inside, opposite the first
        // corner.
        poly.points.push_back({std::cos(a), std::sin(a)});
    }
    circle("Probe", {-0.9f, 0.05f}, 0.02f);
    frame();
    // A single line: however the outline is divided for the simulation, it must report as one
    // shape.
    EXPECT_EQ(calls, (std::vector<std::string>{"Probe physics Twelve"}));
}

} // namespace
