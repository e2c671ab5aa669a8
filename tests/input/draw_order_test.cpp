// The interface's draw order is kept from frame to frame: after each kind of change
// to the interface, what is drawn on top and what a finger presses follow at once.

#include "input_harness.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using inputtest::call;
using Strings = std::vector<std::string>;

// Two canvases with buttons stacked on one spot of the screen:
//   Other (sortOrder 0):  Beneath, Box (no picture of its own) / Boxed
//   Canvas (sortOrder 1): Low (a nested canvas that does not override the sorting),
//                         High
// so that High is on top until something changes.
class DrawOrder : public inputtest::UiWorld {
public:
    DrawOrder()
        : other(canvas("Other", 0)), main(canvas("Canvas", 1)), beneath(button("Beneath", other)),
          box(element("Box", other, {0, 0}, kSize, false)), boxed(button("Boxed", box)),
          low(button("Low", main)), high(button("High", main)) {
        auto& nested = low.addComponent<engine::Canvas>();
        nested.sortOrder = 1;
    }

    static constexpr glm::vec2 kSize{400.0f, 400.0f};

    GameObject& button(const std::string& name, GameObject& parent) {
        GameObject& o = element(name, parent, {100, 100}, kSize);
        logOn(o, name);
        o.addComponent<engine::Button>().onClick.push_back(call(o, "Press"));
        return o;
    }

    // Names of the drawn images, first drawn first.
    Strings drawn() {
        Strings names;
        for (const engine::Graphic* g : engine::ui::graphicsInDrawOrder(world)) {
            names.push_back(g->gameObject().name());
        }
        return names;
    }

    // A finger's tap on the spot all the buttons share: the one that took the click.
    std::string tappedAtTheSpot() {
        take();
        testsupport::tapAt(in, {300, 300}, [this] { frame(); });
        std::string clicked;
        for (const std::string& line : take()) {
            if (line.ends_with(".Press")) {
                clicked += (clicked.empty() ? "" : " ") + line.substr(0, line.size() - 6);
            }
        }
        return clicked;
    }

    // For the changes below.
    engine::World& scene() { return world; }

    GameObject& other;
    GameObject& main;
    GameObject& beneath;
    GameObject& box;
    GameObject& boxed;
    GameObject& low;
    GameObject& high;
};

struct Change {
    const char* what;
    std::function<void(DrawOrder&)> make;
    Strings drawn; // after the change
    const char* top;
};

class DrawOrderChanges : public DrawOrder, public ::testing::WithParamInterface<Change> {};

TEST_P(DrawOrderChanges, TheTopAndTheFingerFollowAtOnce) {
    frame();
    ASSERT_EQ(drawn(), (Strings{"Beneath", "Boxed", "Low", "High"}));
    ASSERT_EQ(tappedAtTheSpot(), "High");
    // The order was kept through those frames; now the interface changes.
    GetParam().make(*this);
    frame();
    EXPECT_EQ(drawn(), GetParam().drawn);
    EXPECT_EQ(tappedAtTheSpot(), GetParam().top);
    GameObject* top = world.findObject(GetParam().top);
    ASSERT_NE(top, nullptr);
    glm::vec2 at{0.0f};
    EXPECT_TRUE(testsupport::tappable(*top, at));
}

const Change kChanges[] = {
    {"ObjectCreated",
     [](DrawOrder& t) { t.button("New", t.main); },
     {"Beneath", "Boxed", "Low", "High", "New"},
     "New"},
    {"ObjectRemoved",
     [](DrawOrder& t) { t.scene().remove(t.high); },
     {"Beneath", "Boxed", "Low"},
     "Low"},
    {"ObjectDeactivated",
     [](DrawOrder& t) { t.high.setActive(false); },
     {"Beneath", "Boxed", "Low"},
     "Low"},
    {"PictureSwitchedOff",
     [](DrawOrder& t) { t.high.getComponent<engine::Image>()->setEnabled(false); },
     {"Beneath", "Boxed", "Low"},
     "Low"},
    {"MovedUnderTheTopOne",
     [](DrawOrder& t) { t.low.setParent(&t.high); },
     {"Beneath", "Boxed", "High", "Low"},
     "Low"},
    {"SiblingOrderChanged",
     [](DrawOrder& t) {
         t.low.setParent(&t.other);
         t.low.setParent(&t.main); // back, now the last child
     },
     {"Beneath", "Boxed", "High", "Low"},
     "Low"},
    {"ContainerWithoutPictureMoved",
     [](DrawOrder& t) { t.box.setParent(&t.main); },
     {"Beneath", "Low", "High", "Boxed"},
     "Boxed"},
    {"CanvasSortOrderChanged",
     [](DrawOrder& t) { t.other.getComponent<engine::Canvas>()->sortOrder = 2; },
     {"Low", "High", "Beneath", "Boxed"},
     "Boxed"},
    {"NestedCanvasOverridesTheSorting",
     [](DrawOrder& t) { t.low.getComponent<engine::Canvas>()->overrideSorting = true; },
     {"Beneath", "Boxed", "High", "Low"},
     "Low"},
    {"NestedCanvasAdded",
     [](DrawOrder& t) {
         auto& c = t.high.addComponent<engine::Canvas>();
         c.overrideSorting = true;
         c.sortOrder = -1;
     },
     {"Beneath", "Boxed", "High", "Low"},
     "Low"},
    {"RootCanvasSwitchedOff",
     [](DrawOrder& t) { t.main.getComponent<engine::Canvas>()->setEnabled(false); },
     {"Beneath", "Boxed"},
     "Boxed"},
    {"CanvasRemoved",
     [](DrawOrder& t) { t.scene().remove(*t.other.getComponent<engine::Canvas>()); },
     {"Low", "High"},
     "High"},
};

INSTANTIATE_TEST_SUITE_P(Interface, DrawOrderChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& change) {
                             return std::string(change.param.what);
                         });

} // namespace
