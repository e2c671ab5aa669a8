// Interface drawing: images with colour, opacity and fills, texts with rich text,
// over a drawn frame; the pictures the scenes name exist.

#include "engine/core/paths.hpp"
#include "engine/render/pictures.hpp"
#include "engine/ui/ui.hpp"
#include "game/content/tutorial_pages.hpp"
#include "game/startup.hpp"
#include "render_fixture.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace engine;
using rendertest::Drawing;

class Interface : public Drawing {
protected:
    static constexpr int kW = 270, kH = 480; // a quarter of the reference 1080 x 1920
    void SetUp() override {
        open(kW, kH);
        if (!window) {
            return;
        }
        auto& cam = camera({0, 0, -5}, {0, 0, 0});
        cam.clearColor = Color::white();
        canvas = &world().createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    // An element placed by anchors (0..1 of the screen), on the canvas.
    GameObject& element(const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax) {
        auto& o = world().createObject(name, canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchorMin = anchorMin;
        rt.anchorMax = anchorMax;
        rt.sizeDelta = {0, 0};
        return o;
    }
    Bitmap draw() {
        eng->frame();
        return window->readPixels();
    }
    // Pixel at a screen point (bottom-left origin), channels 0..1.
    // (Lay the frame out first: element rectangles follow the drawn screen's size.)
    static glm::vec4 px(const Bitmap& img, glm::vec2 p) {
        const int x = static_cast<int>(p.x), y = img.height - 1 - static_cast<int>(p.y);
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
            ADD_FAILURE() << "point " << p.x << ", " << p.y << " is off the screen";
            return glm::vec4(-1.0f);
        }
        const auto* c = img.pixel(x, y);
        return glm::vec4(c[0], c[1], c[2], c[3]) / 255.0f;
    }
    static glm::vec2 at(const GameObject& o, glm::vec2 f) {
        const ScreenRect r = o.getComponent<RectTransform>()->screenRect();
        return r.min + (r.max - r.min) * f;
    }
    static bool near(glm::vec4 a, glm::vec3 b, float tol = 0.04f) {
        return std::abs(a.x - b.x) < tol && std::abs(a.y - b.y) < tol && std::abs(a.z - b.z) < tol;
    }
    GameObject* canvas = nullptr;
};

TEST_F(Interface, ImageFillsItsRectInItsColour) {
    if (!window) {
        return;
    }
    auto& o = element("Box", {0.25f, 0.5f}, {0.75f, 0.75f});
    o.addComponent<Image>().color = *parseHtmlColor("#FF00FF");
    const Bitmap img = draw();
    EXPECT_TRUE(near(px(img, at(o, {0.5f, 0.5f})), {1, 0, 1}));
    EXPECT_TRUE(near(px(img, at(o, {0.05f, 0.05f})), {1, 0, 1}));
    EXPECT_TRUE(near(px(img, at(o, {0.5f, -0.1f})), {1, 1, 1})); // below it
    EXPECT_TRUE(near(px(img, at(o, {1.05f, 0.5f})), {1, 1, 1})); // right of it
}

// Elements are drawn where they are in the frame they are drawn in: after their
// rectangle moves, their parent is scaled, or they are moved under another parent.
TEST_F(Interface, ElementsShowWhereTheyWereMovedTheFrameAfter) {
    if (!window) {
        return;
    }
    auto& left = element("Left", {0.0f, 0.4f}, {0.5f, 0.6f});
    auto& right = element("Right", {0.5f, 0.1f}, {1.0f, 0.3f});
    auto& box = world().createObject("Box", &left);
    auto& rt = box.addComponent<RectTransform>();
    rt.anchorMin = {0.1f, 0.1f};
    rt.anchorMax = {0.5f, 0.9f};
    rt.sizeDelta = {0, 0};
    box.addComponent<Image>().color = *parseHtmlColor("#0000FF");
    const glm::vec3 blue{0, 0, 1}, white{1, 1, 1};

    Bitmap img = draw();
    const glm::vec2 first = at(box, {0.5f, 0.5f});
    EXPECT_TRUE(near(px(img, first), blue));

    // Its rectangle moved: drawn at the new place, gone from the old one.
    rt.anchoredPosition = {200.0f, 0.0f};
    img = draw();
    const glm::vec2 moved = at(box, {0.5f, 0.5f});
    ASSERT_GT(moved.x - first.x, 20.0f);
    EXPECT_TRUE(near(px(img, moved), blue));
    EXPECT_TRUE(near(px(img, first), white));

    // Its parent shrunk to a point: nothing of it shows.
    left.setLocalScale({0.0f, 0.0f, 1.0f});
    img = draw();
    EXPECT_TRUE(near(px(img, moved), white));
    left.setLocalScale({1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(near(px(draw(), moved), blue));

    // Under another parent: placed in that one's rectangle.
    box.setParent(&right, false);
    img = draw();
    const glm::vec2 under = at(box, {0.5f, 0.5f});
    ASSERT_LT(under.y, kH * 0.3f);
    EXPECT_TRUE(near(px(img, under), blue));
    EXPECT_TRUE(near(px(img, moved), white));
}

TEST_F(Interface, CoverOpacityBlendsOverTheView) {
    if (!window) {
        return;
    }
    auto& cover = element("Fade", {0, 0}, {1, 1});
    auto& image = cover.addComponent<Image>();
    image.color = Color{0, 0, 0, 0.5f};
    EXPECT_TRUE(near(px(draw(), {kW / 2.0f, kH / 2.0f}), {0.5f, 0.5f, 0.5f}, 0.03f));
    image.color.a = 1.0f;
    EXPECT_TRUE(near(px(draw(), {kW / 2.0f, kH / 2.0f}), {0, 0, 0}));
    cover.setActive(false);
    EXPECT_TRUE(near(px(draw(), {kW / 2.0f, kH / 2.0f}), {1, 1, 1}));
}

TEST_F(Interface, HorizontalFillShowsTheFirstPartOnly) {
    if (!window) {
        return;
    }
    auto& bar = element("Bar", {0.1f, 0.4f}, {0.9f, 0.45f});
    auto& image = bar.addComponent<Image>();
    image.color = *parseHtmlColor("#00FF00");
    image.fillMethod = FillMethod::Horizontal;
    image.fillAmount = 0.5f;
    Bitmap img = draw();
    EXPECT_TRUE(near(px(img, at(bar, {0.25f, 0.5f})), {0, 1, 0}));
    EXPECT_TRUE(near(px(img, at(bar, {0.75f, 0.5f})), {1, 1, 1}));
    image.fillOrigin = 1; // from the right
    img = draw();
    EXPECT_TRUE(near(px(img, at(bar, {0.25f, 0.5f})), {1, 1, 1}));
    EXPECT_TRUE(near(px(img, at(bar, {0.75f, 0.5f})), {0, 1, 0}));
}

TEST_F(Interface, RadialFillDrawsAPieClockwiseFromItsOrigin) {
    if (!window) {
        return;
    }
    auto& ring = element("Ring", {0.2f, 0.3f}, {0.8f, 0.6f});
    ring.getComponent<RectTransform>()->anchorMax = {0.2f, 0.3f};
    ring.getComponent<RectTransform>()->sizeDelta = {600, 600};
    auto& image = ring.addComponent<Image>();
    image.color = *parseHtmlColor("#0000FF");
    image.fillMethod = FillMethod::Radial360;
    image.fillOrigin = 2; // top
    image.fillAmount = 0.25f;
    Bitmap img = draw();
    EXPECT_TRUE(near(px(img, at(ring, {0.7f, 0.7f})), {0, 0, 1})); // top right: the first quarter
    EXPECT_TRUE(near(px(img, at(ring, {0.3f, 0.7f})), {1, 1, 1})); // top left
    EXPECT_TRUE(near(px(img, at(ring, {0.7f, 0.3f})), {1, 1, 1})); // bottom right
    image.fillClockwise = false;
    img = draw();
    EXPECT_TRUE(near(px(img, at(ring, {0.3f, 0.7f})), {0, 0, 1}));
    EXPECT_TRUE(near(px(img, at(ring, {0.7f, 0.7f})), {1, 1, 1}));
    image.fillAmount = 1.0f;
    img = draw();
    EXPECT_TRUE(near(px(img, at(ring, {0.7f, 0.3f})), {0, 0, 1}));
}

TEST_F(Interface, PicturesAndButtonTintsShow) {
    if (!window) {
        return;
    }
    auto& o = element("Coin", {0.3f, 0.3f}, {0.7f, 0.5f});
    auto& image = o.addComponent<Image>();
    image.sprite = "coin-icon";
    image.preserveAspect = true;
    const Bitmap first = draw();
    const glm::vec4 c = px(first, at(o, {0.5f, 0.78f}));
    // The coin's gold: strong red and green, little blue.
    EXPECT_GT(c.x, 0.8f);
    EXPECT_GT(c.y, 0.6f);
    EXPECT_LT(c.z, 0.5f);
    // A button's disabled tint darkens and fades its picture.
    auto& button = o.addComponent<Button>();
    button.interactable = false;
    const Bitmap second = draw();
    const glm::vec4 d = px(second, at(o, {0.5f, 0.78f}));
    EXPECT_LT(d.x, c.x - 0.05f);
}

// The library keeps pictures packed; the texture of one left undrawn for a while is
// let go, and when it shows again it is made from the packed pixels. It must look
// the same as the first time, and a picture replaced meanwhile must show the new one.
TEST_F(Interface, APictureLeftUndrawnForAWhileShowsTheSameWhenItReturns) {
    if (!window) {
        return;
    }
    auto& o = element("Coin", {0.3f, 0.3f}, {0.7f, 0.5f});
    auto& image = o.addComponent<Image>();
    image.sprite = "coin-icon";
    image.preserveAspect = true;
    // Something else stays on screen, so the interface is drawn all along.
    element("Box", {0.0f, 0.0f}, {0.1f, 0.1f}).addComponent<Image>().color = Color{0, 0, 0, 1};
    const Bitmap first = draw();
    o.setActive(false);
    for (int i = 0; i < 700; ++i) {
        eng->frame();
    }
    o.setActive(true);
    const Bitmap again = draw();
    EXPECT_EQ(first.rgba, again.rgba);

    Bitmap red(16, 16);
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
        red.rgba[i] = red.rgba[i + 3] = 255;
    }
    image.sprite = "replaced-in-this-test";
    PictureLibrary::get().add(image.sprite, std::make_shared<Bitmap>(red));
    EXPECT_TRUE(near(px(draw(), at(o, {0.5f, 0.5f})), {1, 0, 0}));
    red.rgba.assign(red.rgba.size(), 0);
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
        red.rgba[i + 2] = red.rgba[i + 3] = 255;
    }
    PictureLibrary::get().add(image.sprite, std::make_shared<Bitmap>(red));
    EXPECT_TRUE(near(px(draw(), at(o, {0.5f, 0.5f})), {0, 0, 1}));
}

// A picture drawn much smaller than it is shows the average of its pixels, from the
// smaller sizes made for it (a fine red and blue check turns purple), whether it is
// the first picture of the frame or one made while others were already waiting to
// be finished.
TEST_F(Interface, PicturesDrawnSmallShowTheAverageOfTheirPixels) {
    if (!window) {
        return;
    }
    Bitmap check(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = check.pixel(x, y);
            p[((x + y) % 2) * 2] = 255;
            p[3] = 255;
        }
    }
    PictureLibrary::get().add("small-check-a", std::make_shared<Bitmap>(check));
    PictureLibrary::get().add("small-check-b", std::make_shared<Bitmap>(check));
    // About 8 x 8 pixels on the 270 x 480 screen: an eighth of the picture.
    auto& a = element("CheckA", {0.2f, 0.5f}, {0.2f + 8.0f / kW, 0.5f + 8.0f / kH});
    a.addComponent<Image>().sprite = "small-check-a";
    auto& b = element("CheckB", {0.6f, 0.5f}, {0.6f + 8.0f / kW, 0.5f + 8.0f / kH});
    b.addComponent<Image>().sprite = "small-check-b";
    const Bitmap img = draw();
    for (const GameObject* o : {&a, &b}) {
        const glm::vec4 c = px(img, at(*o, {0.5f, 0.5f}));
        EXPECT_TRUE(near(c, {0.5f, 0.0f, 0.5f}, 0.08f))
            << o->name() << ": " << c.x << ", " << c.y << ", " << c.z;
    }
}

// Many new pictures of one size, ten in one frame, five more in the next while the
// first ones are still on screen, and one more in the frame after, each show their
// own colour, drawn small (from their smaller sizes) and large.
TEST_F(Interface, ManyNewPicturesEachShowTheirOwnColour) {
    if (!window) {
        return;
    }
    auto colourOf = [](int i) {
        return glm::vec3(static_cast<float>(i % 3) * 0.5f, static_cast<float>((i / 3) % 3) * 0.5f,
                         i % 2 == 0 ? 1.0f : 0.0f);
    };
    std::vector<GameObject*> shown;
    auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            Bitmap pic(32, 32);
            const glm::vec3 c = colourOf(i);
            for (std::size_t p = 0; p < pic.rgba.size(); p += 4) {
                pic.rgba[p] = static_cast<std::uint8_t>(c.x * 255.0f);
                pic.rgba[p + 1] = static_cast<std::uint8_t>(c.y * 255.0f);
                pic.rgba[p + 2] = static_cast<std::uint8_t>(c.z * 255.0f);
                pic.rgba[p + 3] = 255;
            }
            const std::string name = "one-size-" + std::to_string(i);
            PictureLibrary::get().add(name, std::make_shared<Bitmap>(pic));
            const float x = 0.05f + 0.06f * static_cast<float>(i % 12);
            const float y = i < 12 ? 0.4f : 0.6f;
            const float side = i % 2 == 0 ? 0.03f : 0.05f;
            auto& o = element(name.c_str(), {x, y}, {x + side, y + side});
            o.addComponent<Image>().sprite = name;
            shown.push_back(&o);
        }
    };
    auto check = [&](const Bitmap& img) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const glm::vec4 c = px(img, at(*shown[i], {0.5f, 0.5f}));
            EXPECT_TRUE(near(c, colourOf(static_cast<int>(i)), 0.05f))
                << shown[i]->name() << ": " << c.x << ", " << c.y << ", " << c.z;
        }
    };
    add(0, 10);
    check(draw());
    add(10, 15);
    check(draw());
    add(15, 16);
    check(draw());
    check(draw());
}

int inkIn(const Bitmap& img, const ScreenRect& r, glm::vec3 colour, float tol) {
    int n = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const auto* p = img.pixel(x, img.height - 1 - y);
            n += std::abs(p[0] / 255.0f - colour.x) < tol &&
                         std::abs(p[1] / 255.0f - colour.y) < tol &&
                         std::abs(p[2] / 255.0f - colour.z) < tol
                     ? 1
                     : 0;
        }
    }
    return n;
}

TEST_F(Interface, TextsDrawInTheirRectWithRichTextColours) {
    if (!window) {
        return;
    }
    auto& o = element("Label", {0.05f, 0.6f}, {0.95f, 0.7f});
    auto& text = o.addComponent<Text>();
    text.text = "Coins <color=#FF0000>120</color>";
    text.fontSize = 80;
    text.color = Color::black();
    text.alignment = TextAnchor::MiddleCenter;
    const Bitmap img = draw();
    const ScreenRect r = o.getComponent<RectTransform>()->screenRect();
    EXPECT_GT(inkIn(img, r, {0, 0, 0}, 0.2f), 100);
    EXPECT_GT(inkIn(img, r, {1, 0, 0}, 0.2f), 50);
    // Nothing spills far outside the rectangle.
    ScreenRect below{{r.min.x, r.min.y - 40}, {r.max.x, r.min.y - 10}};
    EXPECT_EQ(inkIn(img, below, {0, 0, 0}, 0.5f), 0);

    // Bold runs put down more ink than plain ones.
    text.text = "MAZEWING";
    text.color = Color::black();
    const int plain = inkIn(draw(), r, {0, 0, 0}, 0.3f);
    text.text = "<b>MAZEWING</b>";
    const int bold = inkIn(draw(), r, {0, 0, 0}, 0.3f);
    EXPECT_GT(bold, plain * 1.15);
}

TEST_F(Interface, LongTextsWrapOntoMoreLines) {
    if (!window) {
        return;
    }
    auto& o = element("Label", {0.1f, 0.2f}, {0.9f, 0.8f});
    auto& text = o.addComponent<Text>();
    text.fontSize = 160;
    text.color = Color::black();
    text.alignment = TextAnchor::UpperLeft;
    text.text = "one two three four five six seven eight nine ten";
    const Bitmap img = draw();
    const ScreenRect r = o.getComponent<RectTransform>()->screenRect();
    // Ink in the lower half of the rectangle: the words went on to later lines.
    const ScreenRect lowerHalf{{r.min.x, r.min.y + (r.max.y - r.min.y) * 0.3f},
                               {r.max.x, r.min.y + (r.max.y - r.min.y) * 0.7f}};
    EXPECT_GT(inkIn(img, lowerHalf, {0, 0, 0}, 0.3f), 50);
    // And nothing to the right of the rectangle.
    const ScreenRect right{{r.max.x + 2, r.min.y}, {kW - 1.0f, r.max.y}};
    EXPECT_EQ(inkIn(img, right, {0, 0, 0}, 0.5f), 0);
}

// Glyphs at many large sizes in one frame fill the glyph atlas: what was placed
// before it filled is drawn, the atlas starts over, and texts after it still show.
// At quality 0 the view is drawn smaller and stretched: what is drawn before the
// atlas starts over must still land over the stretched view.
TEST_F(Interface, TextsShowOverTheStretchedViewWhenTheGlyphAtlasFillsUp) {
    if (!window) {
        return;
    }
    setQuality(0);
    auto& box = element("Box", {0.05f, 0.85f}, {0.45f, 0.95f});
    box.addComponent<Image>().color = *parseHtmlColor("#FF00FF");
    for (int i = 0; i < 6; ++i) {
        auto& big = element("Big", {0, 0}, {1, 1});
        auto& t = big.addComponent<Text>();
        t.text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        t.fontSize = 1400 + 120 * i; // 350 pixels and more: a dozen glyphs fill it
        t.color = Color{0, 0, 0, 0.01f};
    }
    auto& label = element("Label", {0.05f, 0.05f}, {0.95f, 0.15f});
    auto& text = label.addComponent<Text>();
    text.text = "Coins";
    text.fontSize = 80;
    text.color = *parseHtmlColor("#FF0000");
    text.alignment = TextAnchor::MiddleCenter;
    for (int frame = 0; frame < 3; ++frame) {
        const Bitmap img = draw();
        EXPECT_TRUE(near(px(img, at(box, {0.5f, 0.5f})), {1, 0, 1}, 0.08f)) << "frame " << frame;
        const ScreenRect r = label.getComponent<RectTransform>()->screenRect();
        EXPECT_GT(inkIn(img, r, {1, 0, 0}, 0.2f), 50) << "frame " << frame;
    }
}

void collectSprites(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (const auto& [k, v] : j.items()) {
            if ((k == "sprite" || k == "onSprite" || k == "offSprite" || k == "Orange" ||
                 k == "More") &&
                v.is_string() && !v.get<std::string>().empty()) {
                out.insert(v.get<std::string>());
            } else {
                collectSprites(v, out);
            }
        }
    } else if (j.is_array()) {
        for (const auto& v : j) {
            collectSprites(v, out);
        }
    }
}

// Packing keeps every byte, its size and border, whatever the pixels are like.
TEST(Pictures, PackedPixelsUnpackToThePictureTheyWereMadeFrom) {
    struct Case {
        const char* what;
        int width, height, border;
        std::function<std::uint8_t(std::size_t)> byte;
    };
    const Case cases[] = {
        {"clear", 64, 32, 0, [](std::size_t) { return std::uint8_t{0}; }},
        {"one colour, sliced", 128, 128, 44,
         [](std::size_t i) { return static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 90 + i % 4); }},
        {"noise that does not pack", 100, 37, 3,
         [](std::size_t i) { return static_cast<std::uint8_t>((i * 2654435761u) >> 13); }},
        {"one pixel", 1, 1, 0, [](std::size_t i) { return static_cast<std::uint8_t>(i + 7); }},
        {"empty", 0, 0, 0, [](std::size_t) { return std::uint8_t{0}; }},
    };
    for (const Case& c : cases) {
        Bitmap b(c.width, c.height);
        b.border = c.border;
        for (std::size_t i = 0; i < b.rgba.size(); ++i) {
            b.rgba[i] = c.byte(i);
        }
        const Picture packed(b);
        EXPECT_EQ(packed.width(), c.width) << c.what;
        EXPECT_EQ(packed.height(), c.height) << c.what;
        EXPECT_EQ(packed.border(), c.border) << c.what;
        const Bitmap back = packed.pixels();
        EXPECT_EQ(back.width, c.width) << c.what;
        EXPECT_EQ(back.height, c.height) << c.what;
        EXPECT_EQ(back.border, c.border) << c.what;
        EXPECT_EQ(back.rgba, b.rgba) << c.what;
    }
}

TEST(Pictures, EveryPictureTheScenesNameIsDrawn) {
    game::startUp();
    game::drawTutorialPages(); // the game's own pages, drawn when the tutorial first opens
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(paths::assets())) {
        if (e.path().extension() == ".json") {
            std::ifstream in(e.path());
            collectSprites(nlohmann::json::parse(in, nullptr, false), names);
        }
    }
    for (const auto& n : names) {
        auto packed = PictureLibrary::get().find(n);
        ASSERT_NE(packed, nullptr) << n;
        const engine::Bitmap pixels = packed->pixels();
        const engine::Bitmap* pic = &pixels;
        EXPECT_GT(pic->width, 0);
        // Not an empty picture: some pixels are drawn.
        int drawn = 0;
        for (std::size_t i = 3; i < pic->rgba.size(); i += 4) {
            drawn += pic->rgba[i] > 0;
        }
        EXPECT_GT(drawn, pic->width * pic->height / 20) << n;
    }
}

} // namespace

// Sliced pictures stretch over whole rects, so their shape fills the picture: it
// reaches far up and down and sits in the middle (a shape drawn into only part of a
// wide picture would leave the rest of every rect empty).
TEST(Pictures, SlicedPicturesFillTheirFrame) {
    game::startUp();
    int sliced = 0;
    for (const auto& n : PictureLibrary::get().names()) {
        auto packed = PictureLibrary::get().find(n);
        if (!packed || packed->border() <= 0) {
            continue;
        }
        const engine::Bitmap pixels = packed->pixels();
        const engine::Bitmap* pic = &pixels;
        ++sliced;
        int x0 = pic->width, y0 = pic->height, x1 = -1, y1 = -1;
        for (int y = 0; y < pic->height; ++y) {
            for (int x = 0; x < pic->width; ++x) {
                if (pic->pixel(x, y)[3] > 63) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        ASSERT_GE(x1, x0) << n << " is empty";
        EXPECT_GE(x1 - x0 + 1, pic->width * 3 / 4) << n;
        EXPECT_GE(y1 - y0 + 1, pic->height * 3 / 5) << n;
        EXPECT_NEAR((y0 + y1 + 1) / 2.0, pic->height / 2.0, pic->height * 0.15) << n;
        EXPECT_NEAR((x0 + x1 + 1) / 2.0, pic->width / 2.0, pic->width * 0.15) << n;
    }
    EXPECT_GE(sliced, 5);
}
