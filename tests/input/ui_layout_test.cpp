// Interface layout: canvas scale factors, rectangles from nested anchors, turned
// and scaled rectangles, and rich text runs.

#include "input_harness.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::GameObject;
using engine::RectTransform;

// Compares interface geometry and rich text parsing with numbers worked out by hand. The two
// canvas suites set up a fresh canvas and pass it the case's screen size directly. The layout
// tests build a small tree under one canvas through a shared helper, set anchors and sizes in
// canvas units, and read rectangles back in screen pixels, so the screen size set on the input
// decides the scale between the two. The rich text suite flattens each run to its text and a short
// style code, so one comparison covers a whole parse.
struct ScaleCase {
    const char* name;
    glm::vec2 screen;
    float match;
    float expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Failures then show the case name instead of raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class CanvasScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasScale, BlendsWidthAndHeightRatiosInLogSpace) {
    engine::World world;
    auto& c = world.createObject("Canvas").addComponent<engine::Canvas>();
    c.referenceResolution = {1080, 1920};
    c.matchWidthOrHeight = GetParam().match;
    // The expected value is widthRatio^(1-match) * heightRatio^match. For 1920x1080 at 0.5 that is
    // sqrt(16/9 * 9/16) = 1, where a plain average of the ratios would give about 1.17.
    EXPECT_NEAR(c.scaleFactor(GetParam().screen), GetParam().expected, 1e-4f);
}

// ReferenceDoubled has both ratios at 2, so its odd match of 0.3 must not matter. A match of 3 has
// to act like 1 and give 0.5625; unclamped, the formula would give (9/16)^5, about 0.056.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScale,
    ::testing::Values(ScaleCase{"Reference", {1080, 1920}, 0.5f, 1.0f},
                      ScaleCase{"ReferenceDoubled", {2160, 3840}, 0.3f, 2.0f},
                      // A tall phone: width ratio 1, height ratio 2340/1920.
                      ScaleCase{"PortraitPhoneWidth", {1080, 2340}, 0.0f, 1.0f},
                      ScaleCase{"PortraitPhoneHeight", {1080, 2340}, 1.0f, 2340.0f / 1920.0f},
                      ScaleCase{
                          "PortraitPhoneHalf", {1080, 2340}, 0.5f, std::sqrt(2340.0f / 1920.0f)},
                      // A landscape monitor: width ratio 16/9, height ratio 9/16.
                      ScaleCase{"LandscapeWidth", {1920, 1080}, 0.0f, 1920.0f / 1080.0f},
                      ScaleCase{"LandscapeHeight", {1920, 1080}, 1.0f, 1080.0f / 1920.0f},
                      ScaleCase{"LandscapeHalf", {1920, 1080}, 0.5f, 1.0f},
                      ScaleCase{"MatchOutOfRangeIsClamped", {1920, 1080}, 3.0f, 1080.0f / 1920.0f}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct ShorterCase {
    const char* name;
    glm::vec2 screen;
    float expected;
};

void PrintTo(const ShorterCase& c, std::ostream* os) {
    *os << c.name;
}

class CanvasShorterSide : public ::testing::TestWithParam<ShorterCase> {};

TEST_P(CanvasShorterSide, FollowsTheShorterSideWhicheverWayTheScreenIsTurned) {
    engine::World world;
    auto& c = world.createObject("Canvas").addComponent<engine::Canvas>();
    c.referenceResolution = {1080, 1920};
    c.screenMatchMode = engine::ScreenMatchMode::ShorterSide;
    c.matchWidthOrHeight = 1.0f; // not used in this mode
    // The factor is the screen's shorter side over the reference's shorter side, 1080. With
    // 1080x2400 that is 1, while matching on height would give 2400/1920 = 1.25, so a mode that
    // still used the match value would fail here.
    EXPECT_NEAR(c.scaleFactor(GetParam().screen), GetParam().expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Screens, CanvasShorterSide,
                         ::testing::Values(ShorterCase{"SmallPortrait", {540, 960}, 0.5f},
                                           ShorterCase{"TallPortrait", {1080, 2400}, 1.0f},
                                           ShorterCase{"Landscape", {1280, 720}, 720.0f / 1080.0f},
                                           ShorterCase{"Square", {800, 800}, 800.0f / 1080.0f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class UiLayout : public inputtest::UiWorld {
protected:
    // Adds a named child with a rectangle under the parent. Where the anchors are apart, sizeDelta
    // is added to the span between them, so a negative value insets; where they coincide, it is
    // the size itself.
    RectTransform& rect(GameObject& parent, const std::string& name, glm::vec2 aMin, glm::vec2 aMax,
                        glm::vec2 pivot, glm::vec2 pos, glm::vec2 sizeDelta) {
        auto& rt = world.createObject(name, &parent).addComponent<RectTransform>();
        rt.anchorMin = aMin;
        rt.anchorMax = aMax;
        rt.pivot = pivot;
        rt.anchoredPosition = pos;
        rt.sizeDelta = sizeDelta;
        return rt;
    }
};

// Uses EXPECT and not ASSERT, so one wrong rectangle reports all of its wrong edges. The tolerance
// is a thousandth of a pixel.
void expectRect(const engine::ScreenRect& r, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

TEST_F(UiLayout, NestedAnchorsGiveScreenRectsAtEveryScale) {
    GameObject& root = canvas();
    // The lower half, inset by 50 on every side.
    auto& panel = rect(root, "Panel", {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
    // 200 x 100 in the panel's top-right corner, 10 in from both edges.
    auto& badge = rect(panel.gameObject(), "Badge", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {200, 100});
    // 50 x 50 in the badge's centre, moved 5 right.
    auto& dot =
        rect(badge.gameObject(), "Dot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {5, 0}, {50, 50});
    // An object without a rectangle fills its parent.
    GameObject& plain = world.createObject("Plain", &badge.gameObject());
    auto& inPlain = rect(plain, "InPlain", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});

    struct Case {
        glm::vec2 screen;
        float scale;
    };
    // Both screens keep the 9:16 shape of the reference, so width and height ratios agree and the
    // match setting cannot affect the result.
    for (const Case& c : {Case{{1080, 1920}, 1.0f}, Case{{2160, 3840}, 2.0f}}) {
        // Failures inside expectRect point at the helper's own lines; the trace tells which screen
        // they belong to.
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        in.setScreenSize(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
        const float s = c.scale;
        // The lower half is 1080 x 960 around (540, 480). Less 100 each way it is 980 x 860, which
        // gives 50 to 1030 across and 50 to 910 up.
        expectRect(panel.screenRect(), glm::vec2(50, 50) * s, glm::vec2(1030, 910) * s);
        // The pivot is the badge's top-right corner: (1030, 910) moved by -10 is (1020, 900), and
        // the size reaches back to (820, 800).
        expectRect(badge.screenRect(), glm::vec2(820, 800) * s, glm::vec2(1020, 900) * s);
        // The badge's centre (920, 850) moved 5 right is (925, 850), with 25 to each side.
        expectRect(dot.screenRect(), glm::vec2(900, 825) * s, glm::vec2(950, 875) * s);
        expectRect(inPlain.screenRect(), glm::vec2(820, 800) * s, glm::vec2(1020, 900) * s);
        EXPECT_EQ(badge.rectSize(), glm::vec2(200, 100)); // canvas units
        EXPECT_FLOAT_EQ(engine::ui::scaleFactorOf(dot.gameObject()), s);
    }
}

TEST_F(UiLayout, ACanvasFollowsTheScreenItIsShownOn) {
    GameObject& root = canvas();
    root.getComponent<engine::Canvas>()->matchWidthOrHeight = 1.0f;
    auto& full = rect(root, "Full", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& box = rect(root, "Box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    in.setScreenSize(1920, 1080); // landscape, matched on height: scale 0.5625
    // The stretched rectangle must cover the screen even though its shape differs from the
    // reference: in canvas units it is about 3413 x 1920.
    expectRect(full.screenRect(), {0, 0}, {1920, 1080});
    // 100 units at 0.5625 are 56.25 pixels, so each edge lies 28.125 from the screen's centre.
    expectRect(box.screenRect(), {960 - 28.125f, 540 - 28.125f}, {960 + 28.125f, 540 + 28.125f});
}

TEST_F(UiLayout, TurnAndScaleActAboutThePivot) {
    GameObject& root = canvas();
    // 200 x 100 with its pivot at the left edge's middle, at (300, 400).
    auto& bar = rect(root, "Bar", {0, 0}, {0, 0}, {0, 0.5f}, {300, 400}, {200, 100});
    bar.gameObject().setLocalEulerAngles({0, 0, 90}); // a quarter turn anticlockwise
    auto& tip = rect(bar.gameObject(), "Tip", {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});

    // Unturned, the bar spans 300 to 500 across and 350 to 450 up. The quarter turn takes an
    // offset (x, y) from the pivot to (-y, x), so the length now runs upwards from 400 to 600.
    expectRect(bar.screenRect(), {250, 400}, {350, 600});
    const auto corners = bar.screenCorners(); // bottom-left of the unturned rectangle first
    // The unturned bottom-left corner is (0, -50) from the pivot, which turns to (50, 0).
    EXPECT_NEAR(corners[0].x, 350, 1e-3f);
    EXPECT_NEAR(corners[0].y, 400, 1e-3f);
    expectRect(tip.screenRect(), {295, 595}, {305, 605}); // the child turns along
    // Turned back about the pivot, this point is 150 along the bar's middle line. It lies outside
    // the unturned bar, so a test that ignored the turn would fail.
    EXPECT_TRUE(bar.containsScreenPoint({300, 550}));
    EXPECT_FALSE(bar.containsScreenPoint({400, 420})); // inside the unturned one only

    // The turn is cleared first so that the next numbers show the scale alone.
    bar.gameObject().setLocalEulerAngles({0, 0, 0});
    bar.gameObject().setLocalScale({2, 0.5f, 1});
    // The left edge holds the pivot and stays at 300 while the width doubles to 400; the height
    // halves to 50 around 400.
    expectRect(bar.screenRect(), {300, 375}, {700, 425});
    // The child takes on its parent's scale: 10 x 10 becomes 20 x 5 around the bar's new right end
    // at (700, 400).
    expectRect(tip.screenRect(), {690, 397.5f}, {710, 402.5f});
}

TEST_F(UiLayout, ScreenToAnchoredPositionPutsThePivotOnThePoint) {
    GameObject& root = canvas();
    in.setScreenSize(2160, 3840);
    auto& area = rect(root, "Area", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-200, -400});
    auto& knob =
        rect(area.gameObject(), "Knob", {0.2f, 0.7f}, {0.2f, 0.7f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
    const glm::vec2 target(1234, 567);
    // At scale 2 the target is (617, 283.5) in canvas units and the knob's anchor is (276, 1264),
    // so the position comes to (341, -980.5).
    knob.anchoredPosition = knob.screenToAnchoredPosition(target);
    // The rectangle's centre stands for the pivot only because the knob's pivot is (0.5, 0.5).
    const glm::vec2 c = knob.screenRect().center();
    EXPECT_NEAR(c.x, target.x, 1e-2f);
    EXPECT_NEAR(c.y, target.y, 1e-2f);
    const auto local = knob.screenToLocal(target + glm::vec2(20, -10));
    ASSERT_TRUE(local);
    EXPECT_NEAR(local->x, 10.0f, 1e-3f); // screen pixels / scale 2
    EXPECT_NEAR(local->y, -5.0f, 1e-3f);
}

// ---------------------------------------------------------------------------

struct RichCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> runs; // text, style code
};

void PrintTo(const RichCase& c, std::ostream* os) {
    *os << c.text;
}

// A style code: b = bold, i = italic, sN = size, # = colour red channel x 255.
std::string styleCode(const engine::ui::TextRun& r) {
    // Parts are added in a fixed order, so bold italic is "bi" and italic at size 40 is "is40". A
    // run in the base style gives an empty code.
    std::string s;
    if (r.bold) {
        s += "b";
    }
    if (r.italic) {
        s += "i";
    }
    // 20 is the base size passed to richTextRuns in the test below; the two must change together.
    if (r.size != 20) {
        s += "s" + std::to_string(r.size);
    }
    // Red and green are both written, so lime becomes "#0,255". Rounding keeps a channel that is
    // slightly below a whole step from dropping by one.
    if (r.color.r != 1.0f || r.color.g != 1.0f) {
        s += "#" + std::to_string(static_cast<int>(std::lround(r.color.r * 255))) + "," +
             std::to_string(static_cast<int>(std::lround(r.color.g * 255)));
    }
    return s;
}

class RichText : public ::testing::TestWithParam<RichCase> {};

TEST_P(RichText, SplitsIntoStyledRuns) {
    const auto runs =
        engine::ui::richTextRuns(GetParam().text, engine::Color::white(), 20, false, false);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : runs) {
        got.emplace_back(r.text, styleCode(r));
    }
    // Comparing the whole list also checks the number and order of runs, so an extra empty run
    // would fail.
    EXPECT_EQ(got, GetParam().runs);
}

// A tag left open lasts to the end of the text. A closing tag that does not match the innermost
// open one stays as text, hence "x</b>" in bold italic. Tags with an unknown name or a bad value
// stay as text together with their closing tag.
INSTANTIATE_TEST_SUITE_P(
    Tags, RichText,
    ::testing::Values(RichCase{"plain", {{"plain", ""}}},
                      RichCase{"<b>TIME</b> 01:30", {{"TIME", "b"}, {" 01:30", ""}}},
                      RichCase{"<color=#FF0000>9+</color>", {{"9+", "#255,0"}}},
                      RichCase{"<color=lime>go</color>!", {{"go", "#0,255"}, {"!", ""}}},
                      RichCase{"<size=40><i>big</i></size>", {{"big", "is40"}}},
                      RichCase{"<b>open to the end", {{"open to the end", "b"}}},
                      RichCase{"a < b", {{"a < b", ""}}},
                      RichCase{"stray</b>", {{"stray</b>", ""}}},
                      RichCase{"<b><i>x</b></i>", {{"x</b>", "bi"}}},
                      RichCase{"<color=nope>x</color>", {{"<color=nope>x</color>", ""}}},
                      RichCase{"<size=big>x</size>", {{"<size=big>x</size>", ""}}},
                      RichCase{"<u>x</u>", {{"<u>x</u>", ""}}}),
    [](const auto& param) {
        const auto& c = param.param;
        // GoogleTest accepts only letters, digits and underscores in a case name, so the tagged
        // text cannot be used as it is.
        return testsupport::caseName(c.text);
    });

TEST(RichTextPlain, DropsTags) {
    EXPECT_EQ(engine::ui::plainText("<b>X</b><color=red>5</color>"), "X5");
}

} // namespace
