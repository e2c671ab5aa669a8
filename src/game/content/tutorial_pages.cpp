/*
 * Paints the tutorial pages as 512-pixel square bitmaps and adds them to the engine's picture
 * library. Shapes are signed distance functions in page coordinates, negative inside; Page::fill
 * turns the distance into pixel coverage, Page::picture copies in library pictures, and both end
 * in Page::blend. Later calls paint over earlier ones, so each painter works from the background
 * card forwards. The kPages table ties names to painters and fixes the page order. The game's
 * pictures must be registered before any painter runs, because a picture that isn't found is left
 * out without a message.
 */
#include "game/content/tutorial_pages.hpp"

#include "engine/render/pictures.hpp"
#include "game/content/pictures.hpp"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

namespace game {

namespace {

using glm::vec2;
using glm::vec4;

constexpr int kSize = 512;

// Takes 0xRRGGBB and gives channels from 0 to 1: 0xF5C542 has bytes 245, 197 and 66, so about
// 0.96, 0.77 and 0.26. Opacity comes only from `a`; bits above the lowest 24 are ignored.
vec4 rgb(unsigned hex, float a = 1.0f) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f,
            a};
}

// `half` is the outer half size, corners included: the box is shrunk by r and the distance then
// reduced by r, which rounds the corners. Keep r no larger than the smaller half side. At the
// card's centre q is 0.06 - 0.48 = -0.42 on both axes, so the result is -0.42 - 0.06 = -0.48.
float roundBox(vec2 p, vec2 c, vec2 half, float r) {
    const vec2 q = glm::abs(p - c) - half + vec2(r);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}
// A stroke with round ends: h is the nearest point's place along a to b, clamped so that beyond an
// end the distance is to that end. The points must differ, as their squared distance is the
// divisor.
float segment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

// A page: 0..1 coordinates, y down.
class Page {
public:
    Page() : img_(kSize, kSize) {}

    // Calls sdf once for each of the page's pixels, so its cost doesn't shrink with the shape. The
    // distance must be in page units for the edge smoothing to be one pixel wide.
    void fill(const std::function<float(vec2)>& sdf, vec4 c) {
        const float px = 1.0f / static_cast<float>(kSize);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const vec2 p{(static_cast<float>(x) + 0.5f) * px,
                             (static_cast<float>(y) + 0.5f) * px};
                // Smooths the edge: a pixel centre right on the outline gets 0.5, half a pixel
                // inside gets 1 and half a pixel outside gets 0.
                const float cover = std::clamp(0.5f - sdf(p) / px, 0.0f, 1.0f);
                if (cover > 0.0f) {
                    blend(x, y, c, cover);
                }
            }
        }
    }
    // One of the game's pictures, centred at c, `size` across.
    void picture(const char* name, vec2 c, float size, float alpha = 1.0f) {
        const auto packed = engine::PictureLibrary::get().find(name);
        if (!packed || packed->width() == 0) {
            return;
        }
        const engine::Bitmap pixels = packed->pixels();
        const engine::Bitmap* src = &pixels;
        // Truncated to whole pixels: a size of 0.16 gives 81 of 512. A size under one pixel gives
        // 0, so the loops don't run and the divisions by n are never reached.
        const int n = static_cast<int>(size * kSize);
        const int x0 = static_cast<int>((c.x - size / 2) * kSize);
        const int y0 = static_cast<int>((c.y - size / 2) * kSize);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int tx = x0 + x, ty = y0 + y;
                // Parts hanging over the page's border are cut off here, since blend does no
                // bounds check of its own.
                if (tx < 0 || ty < 0 || tx >= kSize || ty >= kSize) {
                    continue;
                }
                // Nearest-pixel scaling in integers. As x and y stay below n, the source position
                // stays inside the picture.
                const std::uint8_t* s = src->pixel(x * src->width / n, y * src->height / n);
                const vec4 col{static_cast<float>(s[0]) / 255.0f, static_cast<float>(s[1]) / 255.0f,
                               static_cast<float>(s[2]) / 255.0f, 1.0f};
                // The picture's own alpha acts as coverage, so its transparent parts leave the
                // page as it was.
                blend(tx, ty, col, static_cast<float>(s[3]) / 255.0f * alpha);
            }
        }
    }
    // The shaft stops 0.02 short of b, where two head strokes meet, each reaching 0.07 back and
    // 0.05 sideways. From (0.4, 0.5) to (0.4, 0.32), d is (0, -1) and n is (1, 0), so the head
    // strokes end at (0.45, 0.39) and (0.35, 0.39). a and b must differ for the direction to
    // exist. The strokes overlap, which would show with a translucent colour.
    void arrow(vec2 a, vec2 b, vec4 c, float w = 0.018f) {
        const vec2 d = glm::normalize(b - a);
        const vec2 n{-d.y, d.x};
        fill([&](vec2 p) { return segment(p, a, b - d * 0.02f, w); }, c);
        fill([&](vec2 p) { return segment(p, b, b - d * 0.07f + n * 0.05f, w); }, c);
        fill([&](vec2 p) { return segment(p, b, b - d * 0.07f - n * 0.05f, w); }, c);
    }
    // A phone held upright, its screen from (0.3, 0.12) to (0.7, 0.88).
    void phone() {
        fill([](vec2 p) { return roundBox(p, {0.5f, 0.5f}, {0.22f, 0.4f}, 0.05f); }, rgb(0x2B2D42));
        // Painted over the body, leaving a rim of 0.02 at the sides and 0.03 at top and bottom.
        fill([](vec2 p) { return roundBox(p, {0.5f, 0.5f}, {0.2f, 0.37f}, 0.02f); }, rgb(0x8FC7EA));
    }
    // Moves the bitmap out, so this is the last call on a page; nothing may be drawn on it
    // afterwards.
    std::shared_ptr<const engine::Bitmap> done() {
        return std::make_shared<engine::Bitmap>(std::move(img_));
    }

private:
    // Source-over blending with colours stored unmultiplied by alpha, hence the division by the
    // resulting alpha oa. White at 0.35 over an opaque red byte of 143 gives 0.35 + 0.561 * 0.65 =
    // 0.715, stored as 182.
    void blend(int x, int y, vec4 c, float cover) {
        std::uint8_t* d = img_.pixel(x, y);
        const float sa = c.w * cover;
        const float da = static_cast<float>(d[3]) / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        // Nothing visible on either side: leaving here avoids dividing by zero below.
        if (oa <= 0.0f) {
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const float dc = static_cast<float>(d[i]) / 255.0f;
            const float oc = (c[i] * sa + dc * da * (1.0f - sa)) / oa;
            d[i] = static_cast<std::uint8_t>(std::lround(std::clamp(oc, 0.0f, 1.0f) * 255.0f));
        }
        d[3] = static_cast<std::uint8_t>(std::lround(std::clamp(oa, 0.0f, 1.0f) * 255.0f));
    }
    engine::Bitmap img_;
};

const vec4 kWhite = rgb(0xFFFFFF);
const vec4 kInk = rgb(0x2B2D42);
const vec4 kHalf = rgb(0xFFFFFF, 0.35f);

// Comes first in every painter, as it would cover anything drawn earlier. It reaches from 0.02 to
// 0.98, leaving a narrow border and the corners unpainted.
void card(Page& p) {
    p.fill([](vec2 q) { return roundBox(q, {0.5f, 0.5f}, {0.48f, 0.48f}, 0.06f); }, rgb(0xFDF3DC));
}

void drawStick(Page& p) {
    card(p);
    p.phone();
    // Lightens x from 0.3 to 0.5, the left half of the phone's screen; drawCamera does the same
    // from 0.5 to 0.7.
    p.fill([](vec2 q) { return roundBox(q, {0.4f, 0.5f}, {0.1f, 0.37f}, 0.02f); }, kHalf);
    p.picture("stick-ring", {0.4f, 0.66f}, 0.16f);
    p.picture("stick-knob", {0.43f, 0.6f}, 0.07f);
    p.arrow({0.4f, 0.5f}, {0.4f, 0.32f}, kInk);
    p.picture("character-icon", {0.56f, 0.3f}, 0.12f);
}

void drawCamera(Page& p) {
    card(p);
    p.phone();
    p.fill([](vec2 q) { return roundBox(q, {0.6f, 0.5f}, {0.1f, 0.37f}, 0.02f); }, kHalf);
    p.arrow({0.6f, 0.55f}, {0.68f, 0.55f}, kInk);
    p.arrow({0.6f, 0.55f}, {0.52f, 0.55f}, kInk);
    // Drawn after both arrows to cover the point where their tails meet.
    p.fill([](vec2 q) { return circle(q, {0.6f, 0.55f}, 0.03f); }, rgb(0xE94F6B));
}

void drawKeys(Page& p) {
    card(p);
    p.picture("key-icon", {0.22f, 0.5f}, 0.24f);
    p.picture("key-icon", {0.3f, 0.36f}, 0.14f);
    p.arrow({0.38f, 0.5f}, {0.6f, 0.5f}, kInk, 0.022f);
    // The end door.
    p.fill(
        [](vec2 q) {
            return roundBox(q, {0.77f, 0.55f}, {0.12f, 0.24f}, 0.03f);
        },
        rgb(0x8B5A2B));
    // The lighter panel goes over the darker frame, and the round handle over both.
    p.fill(
        [](vec2 q) {
            return roundBox(q, {0.77f, 0.57f}, {0.085f, 0.2f}, 0.02f);
        },
        rgb(0xB9783F));
    p.fill([](vec2 q) { return circle(q, {0.83f, 0.58f}, 0.018f); }, rgb(0xF5C542));
}

void drawDash(Page& p) {
    card(p);
    p.picture("dash", {0.68f, 0.6f}, 0.36f);
    p.picture("character-icon", {0.3f, 0.38f}, 0.22f);
    for (int i = 0; i < 3; ++i) {
        // Three short strokes at y 0.32, 0.38 and 0.44, to the left of the character.
        const float y = 0.32f + 0.06f * static_cast<float>(i);
        p.fill([y](vec2 q) { return segment(q, {0.06f, y}, {0.17f, y}, 0.012f); }, kInk);
    }
}

void drawBird(Page& p) {
    card(p);
    p.picture("switch-view", {0.26f, 0.32f}, 0.26f);
    p.picture("fly", {0.26f, 0.7f}, 0.26f);
    p.arrow({0.42f, 0.5f}, {0.56f, 0.5f}, kInk);
    p.fill([](vec2 q) { return circle(q, {0.76f, 0.5f}, 0.17f); }, rgb(0x4A90D9));
    p.picture("bird-icon", {0.76f, 0.5f}, 0.24f);
}

void drawHints(Page& p) {
    card(p);
    p.picture("hint", {0.25f, 0.5f}, 0.3f);
    // The lit path through the maze.
    for (int i = 0; i < 5; ++i) {
        // Five squares climbing from (0.5, 0.72) to (0.84, 0.32). Each is 0.07 wide and the step
        // is 0.085, so a gap of 0.015 stays between their columns.
        const float x = 0.5f + 0.085f * static_cast<float>(i);
        const float y = 0.72f - 0.1f * static_cast<float>(i);
        p.fill(
            [x, y](vec2 q) {
                return roundBox(q, {x, y}, {0.035f, 0.035f}, 0.01f);
            },
            rgb(0xF5C542));
    }
}

void drawSkills(Page& p) {
    card(p);
    p.picture("skill-ghost", {0.22f, 0.45f}, 0.26f);
    p.picture("skill-dash", {0.5f, 0.45f}, 0.26f);
    p.picture("skill-health", {0.78f, 0.45f}, 0.26f);
    p.picture("coin-icon", {0.5f, 0.75f}, 0.14f);
}

void drawCountdown(Page& p) {
    card(p);
    p.picture("clock-icon", {0.32f, 0.5f}, 0.34f);
    p.picture("time", {0.72f, 0.5f}, 0.28f);
    p.fill([](vec2 q) { return segment(q, {0.14f, 0.82f}, {0.86f, 0.82f}, 0.02f); }, rgb(0xE94F6B));
}

struct PageArt {
    const char* name;
    void (*draw)(Page&);
};
// To add a page, write its painter and give it a row here; both the name list and the drawing loop
// follow this table.
constexpr PageArt kPages[] = {
    {"tutorial-stick", drawStick},   {"tutorial-camera", drawCamera},
    {"tutorial-keys", drawKeys},     {"tutorial-dash", drawDash},
    {"tutorial-bird", drawBird},     {"tutorial-hints", drawHints},
    {"tutorial-skills", drawSkills}, {"tutorial-countdown", drawCountdown},
};

} // namespace

const std::vector<std::string>& tutorialPageNames() {
    // Built on the first call and kept, so the returned reference stays valid. Asking for the
    // names draws nothing.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const PageArt& a : kPages) {
            n.emplace_back(a.name);
        }
        return n;
    }();
    return names;
}

void drawTutorialPages() {
    static std::once_flag once;
    // Callers arriving from other threads during the first run wait until the pages are in the
    // library.
    std::call_once(once, [] {
        content::registerPictures();
        for (const PageArt& a : kPages) {
            // A fresh page for each painter, since done() empties the one before.
            Page p;
            a.draw(p);
            engine::PictureLibrary::get().add(a.name, p.done());
        }
    });
}

} // namespace game
