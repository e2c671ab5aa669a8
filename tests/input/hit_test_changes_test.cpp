// What a finger reaches follows every change to the interface at once, although
// the hit test keeps what it found of the objects above each picture from one test
// to the next: after each kind of change, the element under a point is the one a
// walk of the whole interface from scratch finds.

#include "input_harness.hpp"

#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <string>

namespace {

using engine::GameObject;

// A canvas at scale 1 holding:
//   Panel at (100, 100), 400 x 400, no picture / Pad at the panel's corner, 200 x 200
//   Side at (600, 100), 400 x 400, no picture
//   Holder (no rectangle of its own) / Dot at (800, 1500), 100 x 100
// so Pad covers (100..300, 100..300) until something changes.
class HitChanges : public inputtest::UiWorld {
public:
    HitChanges()
        : root(canvas()), panel(element("Panel", root, {100, 100}, {400, 400}, false)),
          pad(element("Pad", panel, {0, 0}, {200, 200})),
          side(element("Side", root, {600, 100}, {400, 400}, false)),
          holder(world.createObject("Holder", &root)),
          dot(element("Dot", holder, {800, 1500}, {100, 100})) {
        logOn(pad, "Pad");
        logOn(dot, "Dot");
    }

    // The name of the element under `at` (empty when none).
    std::string hitAt(glm::vec2 at) {
        const engine::Graphic* g = engine::ui::routedGraphicAt(world, at);
        return g ? g->gameObject().name() : "";
    }

    // The same found from scratch: every picture from the top down, each laid out
    // by walking up to its canvas.
    std::string walkedAt(glm::vec2 at) {
        const auto& all = engine::ui::drawOrder(world);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const engine::Graphic& g = **it;
            const engine::Canvas* c = engine::ui::canvasOf(g.gameObject());
            if (!g.raycastTarget || (c && !c->pointerRouting)) {
                continue;
            }
            const engine::ui::Layout l = engine::ui::layoutOf(g.gameObject());
            const auto p = l.toScreen.inverse(at);
            if (p && engine::ScreenRect{l.localMin(), l.localMax()}.contains(*p)) {
                return g.gameObject().name();
            }
        }
        return "";
    }

    // For the changes below.
    engine::RectTransform& rect(GameObject& o) { return *o.getComponent<engine::RectTransform>(); }
    engine::World& scene() { return world; }
    void resizeScreen(int width, int height) { in.setScreenSize(width, height); }
    void step() { frame(); }

    GameObject& root;
    GameObject& panel;
    GameObject& pad;
    GameObject& side;
    GameObject& holder;
    GameObject& dot;
};

struct Change {
    const char* what;
    std::function<void(HitChanges&)> make;
    glm::vec2 at;      // a point the change brings something to (or takes it from)
    const char* there; // what is under it afterwards ("" for nothing)
};

class HitTestChanges : public HitChanges, public ::testing::WithParamInterface<Change> {};

TEST_P(HitTestChanges, TheElementUnderAPointFollowsAtOnce) {
    frame();
    ASSERT_EQ(hitAt({150, 150}), "Pad");
    ASSERT_EQ(hitAt({850, 1550}), "Dot");
    ASSERT_EQ(hitAt(GetParam().at), walkedAt(GetParam().at));
    GetParam().make(*this);
    EXPECT_EQ(hitAt(GetParam().at), GetParam().there);
    EXPECT_EQ(hitAt(GetParam().at), walkedAt(GetParam().at));
    // What the hit tests keep lays an element out as a walk does, to the bit.
    for (const char* name : {"Pad", "Dot"}) {
        const GameObject* o = world.findObject(name);
        if (!o) {
            continue; // removed
        }
        const engine::ui::Layout kept = engine::ui::keptLayoutOf(*o);
        const engine::ui::Layout walked = engine::ui::layoutOf(*o);
        EXPECT_EQ(kept.toScreen.m, walked.toScreen.m) << o->name();
        EXPECT_EQ(kept.toScreen.t, walked.toScreen.t) << o->name();
        EXPECT_EQ(kept.size, walked.size) << o->name();
        EXPECT_EQ(kept.pivot, walked.pivot) << o->name();
        EXPECT_EQ(kept.canvas, walked.canvas) << o->name();
    }
    // And a finger put down there reaches it.
    take();
    touchDown(1, GetParam().at);
    frame();
    const auto lines = take();
    const std::string there = GetParam().there;
    if (there.empty()) {
        EXPECT_TRUE(lines.empty());
    } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.front().starts_with(there + ".down")) << lines.front();
    }
}

const Change kChanges[] = {
    {"ParentMoved",
     [](HitChanges& t) {
         t.rect(t.panel).anchoredPosition = {500, 500};
     },
     {550, 550},
     "Pad"},
    {"ParentResized",
     [](HitChanges& t) {
         // Stretched to its parent, the pad grows with it.
         t.rect(t.pad).anchorMax = {1, 1};
         t.rect(t.pad).sizeDelta = {0, 0};
         t.rect(t.panel).sizeDelta = {800, 800};
     },
     {850, 850},
     "Pad"},
    {"ParentTurned",
     [](HitChanges& t) {
         t.panel.setLocalRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
     },
     {50, 50},
     "Pad"},
    {"ParentScaled",
     [](HitChanges& t) {
         t.panel.setLocalScale({2, 2, 1});
     },
     {450, 450},
     "Pad"},
    {"MovedToAnotherParent",
     [](HitChanges& t) { t.pad.setParent(&t.side, false); },
     {650, 150},
     "Pad"},
    {"ParentLostItsRectangle",
     [](HitChanges& t) { t.scene().remove(*t.panel.getComponent<engine::RectTransform>()); },
     {50, 50},
     "Pad"},
    {"ParentGainedARectangle",
     [](HitChanges& t) {
         auto& r = t.holder.addComponent<engine::RectTransform>();
         r.anchorMin = r.anchorMax = r.pivot = {0, 0};
         r.sizeDelta = {1080, 1920};
         r.anchoredPosition = {-700, -1400};
     },
     {150, 150},
     "Dot"},
    {"CanvasAddedAbove",
     [](HitChanges& t) {
         GameObject& frame = t.scene().createObject("Frame");
         auto& c = frame.addComponent<engine::Canvas>();
         c.referenceResolution = {540, 960};
         t.root.setParent(&frame, false);
         // Filling the new canvas, which lays the screen out at twice the scale.
         t.rect(t.root).anchorMin = {0, 0};
         t.rect(t.root).anchorMax = {1, 1};
         t.rect(t.root).sizeDelta = {0, 0};
     },
     {550, 550},
     "Pad"},
    {"CanvasRescaled",
     [](HitChanges& t) {
         t.root.getComponent<engine::Canvas>()->referenceResolution = {540, 960};
     },
     {550, 550},
     "Pad"},
    {"ScreenResized", [](HitChanges& t) { t.resizeScreen(2160, 3840); }, {550, 550}, "Pad"},
    {"RoutingSwitchedOff",
     [](HitChanges& t) { t.root.getComponent<engine::Canvas>()->pointerRouting = false; },
     {150, 150},
     ""},
    {"PictureRemoved",
     [](HitChanges& t) {
         t.scene().remove(t.pad);
         t.step();
     },
     {150, 150},
     ""},
};

// A test that stops at a picture above leaves the ones below as they were laid out
// before: a later test that reaches them still places them in their moved parent,
// and moving the parent back is seen too.
TEST_F(HitChanges, APictureNotReachedWhileItsParentMovedFollowsItLater) {
    element("Cap", panel, {200, 200}, {100, 100}); // drawn over the pad, at 300..400
    frame();
    ASSERT_EQ(hitAt({150, 150}), "Pad");
    rect(panel).anchoredPosition = {500, 500};
    ASSERT_EQ(hitAt({750, 750}), "Cap"); // the panel is laid out anew, the pad is not reached
    EXPECT_EQ(hitAt({550, 550}), "Pad");
    EXPECT_EQ(hitAt({150, 150}), "");
    rect(panel).anchoredPosition = {100, 100};
    EXPECT_EQ(hitAt({150, 150}), "Pad");
    EXPECT_EQ(hitAt({550, 550}), "");
}

INSTANTIATE_TEST_SUITE_P(Interface, HitTestChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& change) {
                             return std::string(change.param.what);
                         });

} // namespace
