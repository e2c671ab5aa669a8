// The game's interface pictures, drawn at start-up from shapes with signed distances
// (smooth edges, no art files): icons for keys, coins, hints, time and skills, the
// buttons, bars, rings and panels of the screens, and the loading landscapes.

#include "game/content/pictures.hpp"

#include "engine/core/jobs.hpp"
#include "engine/render/pictures.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

namespace game::content {
namespace {

using engine::Bitmap;
using engine::PictureLibrary;
using glm::vec2;
using glm::vec4;

// Takes the channels from a 0xRRGGBB number, so hex(0xFF9F1C) gives 1.0, 159/255 and 28/255. Bits
// above the lowest 24 are masked off, so alpha can only come in through `a`. No gamma curve is
// applied: blend() multiplies by 255 again, so an opaque colour lands in the bitmap as the bytes
// written here.
vec4 hex(unsigned rgb, float a = 1.0f) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            a};
}

// Signed distances in picture units (0..1 across the width; y down), < 0 inside.
using Sdf = std::function<float(vec2)>;

// Negative inside, zero on the edge and positive outside, in picture units. The other shapes keep
// this sign too, which is what lets them be combined: std::min joins two shapes, std::max keeps
// their overlap, and std::max with a negated shape cuts that shape out.
float circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}
// `half` is the full half-size with the rounding included: the core is shrunk by `round` and the
// result grown by it again. With half {0.44, 0.4} and round 0.16 the core is {0.28, 0.24}; at the
// centre that gives -0.24 - 0.16 = -0.4, the distance to the nearest side. A round equal to the
// smaller half makes a pill, and a larger one would leave no core.
float box(vec2 p, vec2 c, vec2 half, float round = 0.0f) {
    const vec2 d = glm::abs(p - c) - half + vec2(round);
    return glm::length(glm::max(d, vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) - round;
}
// `r` is half the stroke's thickness, and the clamp of `h` to the two ends gives the stroke round
// caps. The points must differ, since equal ones would divide zero by zero.
float segment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Keeps the smallest squared distance to an edge, taking a single root at the end, and finds the
// sign by counting edge crossings. The list needs at least one point, and neighbouring points must
// differ because each edge is divided by its squared length. Concave outlines such as stars work.
float polygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    // `j` trails `i` by one and starts at the last point, so the first pass handles the edge that
    // closes the outline and callers need not repeat the first corner.
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // An edge counts as crossed when all three tests agree, whether all true or all false.
        // That covers edges running up as well as down, so the corners may be listed in either
        // turning direction.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
            s = -s;
        }
    }
    return s * std::sqrt(d);
}
// Returns 2n corners that alternate between the two radii in steps of pi/n, which is 36 degrees
// for five points. Since y runs down, starting at minus a quarter turn puts the first outer tip
// straight up.
std::vector<vec2> starPoints(vec2 c, float outer, float inner, int n, float turn = 0.0f) {
    std::vector<vec2> v;
    for (int i = 0; i < n * 2; ++i) {
        const float a = -glm::half_pi<float>() + turn +
                        glm::pi<float>() * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 == 0 ? outer : inner;
        v.push_back(c + vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}
float ring(vec2 p, vec2 c, float r, float width) {
    return std::abs(glm::length(p - c) - r) - width;
}

// Rows of a picture handed to one job at a time.
constexpr int kRowsPerJob = 8;

// Holds one bitmap and lays shapes over it in call order, so later calls cover earlier ones. Both
// axes are scaled by the width, which keeps circles round in pictures that are not square: at 128
// by 64, y ends at 0.5. A shape function is called from several jobs at once and must not change
// shared state.
class Painter {
public:
    Painter(int w, int h) : img_(w, h) {}

    // Paints `color` (top to bottom blend to `bottom` when given) where sdf < 0.
    void fill(const Sdf& sdf, vec4 color, std::optional<vec4> bottom = std::nullopt) {
        const float px = 1.0f / static_cast<float>(img_.width);
        // Rows are independent: the job system paints them side by side.
        engine::parallelFor(img_.height, kRowsPerJob, [&](int y) {
            for (int x = 0; x < img_.width; ++x) {
                // Samples at the middle of the pixel, hence the half, so a shape centred in the
                // picture comes out symmetric.
                const vec2 p{(static_cast<float>(x) + 0.5f) * px,
                             (static_cast<float>(y) + 0.5f) * px};
                // Turns the distance into pixels, so that the soft edge is one pixel wide at every
                // picture size. An edge through the pixel's middle gives half cover. In a picture
                // 128 wide, a point 0.002 outside is 0.256 pixels out and gets a cover of 0.244.
                const float d = sdf(p) / px;
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (cover <= 0.0f) {
                    continue;
                }
                vec4 c = color;
                if (bottom) {
                    // The blend runs over the height of the whole picture, not of the shape. A
                    // shape between y 0.3 and 0.7 of a square picture therefore shows only the
                    // middle part of the two colours. The picture needs at least two rows for the
                    // division.
                    c = glm::mix(color, *bottom,
                                 static_cast<float>(y) / static_cast<float>(img_.height - 1));
                }
                blend(x, y, c, cover);
            }
        });
    }
    // A soft shadow of the shape, offset down.
    void shadow(const Sdf& sdf, float offset = 0.03f, float softness = 0.04f, float alpha = 0.35f) {
        const float px = 1.0f / static_cast<float>(img_.width);
        engine::parallelFor(img_.height, kRowsPerJob, [&](int y) {
            for (int x = 0; x < img_.width; ++x) {
                // Taking the offset off the sample's y moves the shape down by that much, because
                // each pixel looks up the shape a little above itself.
                const vec2 p{(static_cast<float>(x) + 0.5f) * px,
                             (static_cast<float>(y) + 0.5f) * px - offset};
                const float d = sdf(p);
                const float cover =
                    std::clamp(1.0f - d / softness, 0.0f, 1.0f) * (d < 0 ? 1.0f : 1.0f);
                // Inside the shape the cover is 1, and outside it drops to 0 over `softness`,
                // which is in picture units and must not be zero. Squaring makes the fall steeper
                // near the shape and gentler at the rim: halfway out, 0.5 becomes 0.25, so an
                // alpha of 0.35 darkens by about 0.09.
                if (cover > 0.0f) {
                    blend(x, y, vec4(0, 0, 0, alpha), cover * cover);
                }
            }
        });
    }
    // Moves the pixels out, so this ends the painter's use: nothing may be painted on it
    // afterwards. `border` is stored with the bitmap, in pixels, and stays 0 for pictures that are
    // not sliced.
    std::shared_ptr<const Bitmap> done(int border = 0) {
        img_.border = border;
        return std::make_shared<Bitmap>(std::move(img_));
    }

private:
    // Lays a colour over the pixel with ordinary "over" mixing, with the stored colour not
    // multiplied by its alpha. It reads and writes only the pixel at x, y, which is why rows can
    // be painted side by side without locks.
    void blend(int x, int y, vec4 c, float cover) {
        std::uint8_t* d = img_.pixel(x, y);
        const float sa = c.w * cover;
        const float da = d[3] / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        // Both the new colour and the pixel are fully transparent here. Going on would divide by
        // zero below.
        if (oa <= 0.0f) {
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const float dc = d[i] / 255.0f;
            // Dividing by the resulting alpha keeps thin cover from turning dark. White at half
            // cover on an empty pixel gives 0.5 / 0.5 = 1, so the pixel is stored as white with
            // half alpha and not as grey.
            const float oc = (c[i] * sa + dc * da * (1.0f - sa)) / oa;
            d[i] = static_cast<std::uint8_t>(std::lround(std::clamp(oc, 0.0f, 1.0f) * 255.0f));
        }
        d[3] = static_cast<std::uint8_t>(std::lround(std::clamp(oa, 0.0f, 1.0f) * 255.0f));
    }
    Bitmap img_;
};

// Where drawAll puts its pictures: a list being drawn in the background, or the
// library itself.
thread_local engine::NamedPictures* drawing = nullptr;

// `drawing` is set per thread, and only while the job from registerPictures() runs drawAll().
// Pictures drawn there are collected in its list, while a call on a thread where it is null goes
// straight to the library.
void put(const char* name, std::shared_ptr<const Bitmap> img) {
    if (drawing) {
        // Packed at once: the drawing's pixels go back before the next picture's.
        drawing->emplace_back(name, std::make_shared<const engine::Picture>(*img));
    } else {
        PictureLibrary::get().add(name, std::move(img));
    }
}

const vec2 kC{0.5f, 0.5f};
// hex() is not constexpr, so these may be filled in only during start-up initialisation. Drawing
// pictures from another file's static initialiser could find them still zero.
const vec4 kWhite = hex(0xFFFFFF), kInk = hex(0x2B2D42), kGold = hex(0xF5C542),
           kGoldDark = hex(0xC98A12), kOrange = hex(0xFF9F1C), kGreen = hex(0x3CC47C),
           kBlue = hex(0x3E7BFA), kRed = hex(0xE5484D), kPurple = hex(0x8E6BD8),
           kTeal = hex(0x2EC4B6);

// --- symbols drawn into a painter, centred, about 0.6 across

void coinSymbol(Painter& p) {
    p.shadow([](vec2 q) { return circle(q, kC, 0.4f); });
    p.fill([](vec2 q) { return circle(q, kC, 0.4f); }, kGoldDark);
    // The face is smaller than the dark disc and sits 0.02 higher, which makes the rim look thick
    // from below: 0.02 of it shows at the top (0.1 to 0.12) and 0.06 at the bottom (0.84 to 0.9).
    p.fill([](vec2 q) { return circle(q, kC - vec2(0, 0.02f), 0.36f); }, kGold, hex(0xFFD866));
    p.fill([](vec2 q) { return ring(q, kC - vec2(0, 0.02f), 0.28f, 0.015f); }, kGoldDark);
    const auto star = starPoints(kC - vec2(0, 0.02f), 0.18f, 0.08f, 5);
    p.fill([star](vec2 q) { return polygon(q, star); }, hex(0xFFF4C2));
}

void keySymbol(Painter& p, vec4 c) {
    auto shape = [](vec2 q) {
        const float bow = ring(q, {0.34f, 0.36f}, 0.14f, 0.055f);
        const float shaft = segment(q, {0.44f, 0.46f}, {0.78f, 0.8f}, 0.05f);
        const float t1 = segment(q, {0.62f, 0.64f}, {0.54f, 0.72f}, 0.045f);
        const float t2 = segment(q, {0.72f, 0.74f}, {0.64f, 0.82f}, 0.045f);
        // Joined into one shape, the parts share a single shadow and a single colour blend.
        // Painted one by one, their half-transparent shadows would add up to darker patches where
        // they overlap.
        return std::min({bow, shaft, t1, t2});
    };
    p.shadow(shape);
    p.fill(shape, c, c * vec4(0.8f, 0.7f, 0.5f, 1.0f));
}

void bulbSymbol(Painter& p) {
    auto glass = [](vec2 q) {
        return std::min(circle(q, {0.5f, 0.4f}, 0.24f),
                        polygon(q, {{0.38f, 0.52f}, {0.62f, 0.52f}, {0.58f, 0.7f}, {0.42f, 0.7f}}));
    };
    p.shadow(glass);
    // The pale glow has to come before the glass: it is wider (0.33 against 0.24), and painted
    // later it would tint the bulb as well as the space around it.
    p.fill([](vec2 q) { return circle(q, {0.5f, 0.4f}, 0.33f); }, hex(0xFFF3A0, 0.35f));
    p.fill(glass, hex(0xFFF6B0), hex(0xFFD23F));
    p.fill([](vec2 q) { return box(q, {0.5f, 0.76f}, {0.09f, 0.07f}, 0.03f); }, hex(0x8A9099));
    p.fill([](vec2 q) { return segment(q, {0.44f, 0.74f}, {0.56f, 0.74f}, 0.01f); }, hex(0x5C6370));
    p.fill([](vec2 q) { return circle(q, {0.42f, 0.33f}, 0.06f); }, hex(0xFFFFFF, 0.8f));
}

void hourglassSymbol(Painter& p) {
    auto frame = [](vec2 q) {
        return std::min(box(q, {0.5f, 0.2f}, {0.24f, 0.045f}, 0.02f),
                        box(q, {0.5f, 0.8f}, {0.24f, 0.045f}, 0.02f));
    };
    auto glass = [](vec2 q) {
        return std::min(polygon(q, {{0.31f, 0.24f}, {0.69f, 0.24f}, {0.52f, 0.5f}, {0.48f, 0.5f}}),
                        polygon(q, {{0.48f, 0.5f}, {0.52f, 0.5f}, {0.69f, 0.76f}, {0.31f, 0.76f}}));
    };
    // One shadow for frame and glass together, for the same reason as in keySymbol(): two
    // overlapping shadows would darken twice.
    p.shadow([&](vec2 q) { return std::min(frame(q), glass(q)); });
    p.fill(glass, hex(0xCFEFFF));
    p.fill(
        [](vec2 q) {
            return polygon(q, {{0.4f, 0.3f}, {0.6f, 0.3f}, {0.5f, 0.46f}});
        },
        hex(0xF2C14E));
    p.fill(
        [](vec2 q) {
            return polygon(q, {{0.5f, 0.6f}, {0.64f, 0.75f}, {0.36f, 0.75f}});
        },
        hex(0xF2C14E));
    // The frame comes last so that its bars cover the ends of the glass. The upper bar spans y
    // 0.155 to 0.245 and the glass starts at 0.24; the lower end mirrors this.
    p.fill(frame, hex(0xA86B3C));
}

void clockSymbol(Painter& p) {
    p.shadow([](vec2 q) { return circle(q, kC, 0.38f); });
    p.fill([](vec2 q) { return circle(q, kC, 0.38f); }, hex(0x3E7BFA));
    p.fill([](vec2 q) { return circle(q, kC, 0.31f); }, kWhite);
    p.fill([](vec2 q) { return segment(q, kC, {0.5f, 0.28f}, 0.03f); }, kInk);
    p.fill([](vec2 q) { return segment(q, kC, {0.66f, 0.58f}, 0.03f); }, kInk);
    // The hub is drawn over the hands and is a little wider than they are (0.04 against 0.03), so
    // it hides the round ends where they meet.
    p.fill([](vec2 q) { return circle(q, kC, 0.04f); }, kRed);
}

void ghostSymbol(Painter& p) {
    auto body = [](vec2 q) {
        float d = std::min(circle(q, {0.5f, 0.42f}, 0.24f), box(q, {0.5f, 0.58f}, {0.24f, 0.16f}));
        // Wavy hem: three bites out of the bottom.
        for (int i = 0; i < 3; ++i) {
            // Taking the maximum with the negated circle removes the circle from the body. The
            // body ends at y 0.74 and the circles reach up to 0.72, so the bites are only 0.02
            // deep; moving either one changes the hem quickly.
            d = std::max(d, -circle(q, {0.34f + 0.16f * static_cast<float>(i), 0.78f}, 0.06f));
        }
        return d;
    };
    p.shadow(body);
    p.fill(body, hex(0xF4F6FF), hex(0xC9D2F0));
    p.fill([](vec2 q) { return circle(q, {0.42f, 0.43f}, 0.045f); }, kInk);
    p.fill([](vec2 q) { return circle(q, {0.58f, 0.43f}, 0.045f); }, kInk);
}

void dashSymbol(Painter& p) {
    const std::vector<vec2> bolt = {{0.56f, 0.14f}, {0.28f, 0.54f}, {0.48f, 0.54f},
                                    {0.42f, 0.86f}, {0.72f, 0.44f}, {0.52f, 0.44f}};
    p.shadow([bolt](vec2 q) { return polygon(q, bolt); });
    p.fill([bolt](vec2 q) { return polygon(q, bolt); }, hex(0xFFE066), hex(0xFF9F1C));
}

void heartSymbol(Painter& p, vec4 c) {
    auto heart = [](vec2 q) {
        const float l = circle(q, {0.38f, 0.4f}, 0.16f), r = circle(q, {0.62f, 0.4f}, 0.16f);
        // The triangle's upper corners lie almost on the rims of the two circles, 0.162 from their
        // centres against a radius of 0.16, so the lobes run into the point without a step. Move
        // the circles and the corners together.
        const float v = polygon(q, {{0.23f, 0.46f}, {0.77f, 0.46f}, {0.5f, 0.8f}});
        return std::min({l, r, v});
    };
    p.shadow(heart);
    p.fill(heart, c, c * vec4(0.75f, 0.6f, 0.65f, 1.0f));
    p.fill([](vec2 q) { return circle(q, {0.36f, 0.36f}, 0.05f); }, hex(0xFFFFFF, 0.7f));
}

void wingSymbol(Painter& p) {
    auto wing = [](vec2 q) {
        // Starts far larger than any distance in the picture, so the first feather always replaces
        // it. The four strokes start lower and end further left in turn, from (0.3, 0.3)-(0.78,
        // 0.34) to (0.3, 0.45)-(0.48, 0.64), which makes the fan.
        float d = 1e9f;
        for (int i = 0; i < 4; ++i) {
            const float y = 0.34f + 0.1f * static_cast<float>(i);
            d = std::min(d, segment(q, {0.3f, 0.3f + 0.05f * static_cast<float>(i)},
                                    {0.78f - 0.1f * static_cast<float>(i), y}, 0.05f));
        }
        return std::min(d, circle(q, {0.3f, 0.36f}, 0.1f));
    };
    p.shadow(wing);
    p.fill(wing, kWhite, hex(0xD6E4FF));
}

void eyeSymbol(Painter& p) {
    auto eye = [](vec2 q) {
        // The overlap of two large circles gives the almond shape. It is open from y 0.36 to 0.64,
        // so its half-height of 0.14 just holds the iris of radius 0.13.
        return std::max(circle(q, {0.5f, 0.78f}, 0.42f), circle(q, {0.5f, 0.22f}, 0.42f));
    };
    p.shadow(eye);
    p.fill(eye, kWhite);
    p.fill([](vec2 q) { return circle(q, kC, 0.13f); }, kBlue);
    p.fill([](vec2 q) { return circle(q, kC, 0.06f); }, kInk);
}

void gearSymbol(Painter& p, vec4 c) {
    auto gear = [](vec2 q) {
        const vec2 d = q - kC;
        const float a = std::atan2(d.y, d.x);
        // cos(8a) peaks eight times in a turn, which gives eight teeth. The radius jumps between
        // 0.29 and 0.34 instead of sloping, so the sides of the teeth point at the centre. The
        // threshold of 0.2 makes each tooth slightly narrower than the gap beside it.
        const float teeth = 0.29f + 0.05f * (std::cos(a * 8.0f) > 0.2f ? 1.0f : 0.0f);
        return std::max(glm::length(d) - teeth, -circle(q, kC, 0.1f));
    };
    p.shadow(gear);
    p.fill(gear, c);
}

// A round button face with a symbol drawn by `sym`.
std::shared_ptr<const Bitmap> roundButton(vec4 face, const std::function<void(Painter&)>& sym,
                                          int size = 128) {
    Painter p(size, size);
    p.shadow([](vec2 q) { return circle(q, kC, 0.45f); }, 0.035f);
    p.fill([](vec2 q) { return circle(q, kC, 0.45f); }, face * vec4(0.7f, 0.7f, 0.7f, 1.0f));
    p.fill([](vec2 q) { return circle(q, kC - vec2(0, 0.025f), 0.42f); }, face,
           face * vec4(0.85f, 0.85f, 0.85f, 1.0f));
    p.fill([](vec2 q) { return circle(q, {0.5f, 0.3f}, 0.3f); }, hex(0xFFFFFF, 0.12f));
    // An empty function means a plain face, as for "badge-orange"; calling it unchecked would
    // throw. The symbol is painted last, above the highlight, and in the same 0..1 units, so it
    // scales with `size`.
    if (sym) {
        sym(p);
    }
    return p.done();
}

// A rounded rectangle button (sliced) with an optional symbol.
std::shared_ptr<const Bitmap> rectButton(vec4 face, const std::function<void(Painter&)>& sym = {}) {
    Painter p(128, 128);
    p.shadow([](vec2 q) { return box(q, kC, {0.44f, 0.4f}, 0.16f); }, 0.03f);
    p.fill(
        [](vec2 q) {
            return box(q, {0.5f, 0.52f}, {0.44f, 0.4f}, 0.16f);
        },
        face * vec4(0.7f, 0.7f, 0.7f, 1.0f));
    p.fill(
        [](vec2 q) {
            return box(q, {0.5f, 0.48f}, {0.44f, 0.38f}, 0.15f);
        },
        face, face * vec4(0.85f, 0.85f, 0.85f, 1.0f));
    p.fill([](vec2 q) { return box(q, {0.5f, 0.3f}, {0.38f, 0.12f}, 0.1f); }, hex(0xFFFFFF, 0.15f));
    if (sym) {
        sym(p);
        // A picture with a symbol gets no border.
        return p.done();
    }
    // The 40 pixel border holds the rounded corners whole: at the sides the face starts at 0.06
    // and its rounding ends at 0.22, about 28 of 128 pixels. A larger rounding needs a larger
    // border, or the curve runs into the part that stretches.
    return p.done(40);
}

void playTriangle(Painter& p, vec4 c = kWhite) {
    p.fill(
        [](vec2 q) {
            // Taking a constant off a distance grows the shape by that amount and rounds its
            // corners, so the tip at x 0.72 reaches 0.74.
            return polygon(q, {{0.4f, 0.3f}, {0.72f, 0.5f}, {0.4f, 0.7f}}) - 0.02f;
        },
        c);
}

void cross(Painter& p, vec4 c = kWhite, float w = 0.06f) {
    p.fill(
        [w](vec2 q) {
            return std::min(segment(q, {0.34f, 0.34f}, {0.66f, 0.66f}, w),
                            segment(q, {0.66f, 0.34f}, {0.34f, 0.66f}, w));
        },
        c);
}

void check(Painter& p, vec4 c = kWhite) {
    p.fill(
        [](vec2 q) {
            // Both strokes share the point (0.44, 0.66), where their round caps merge into a
            // smooth elbow.
            return std::min(segment(q, {0.3f, 0.52f}, {0.44f, 0.66f}, 0.06f),
                            segment(q, {0.44f, 0.66f}, {0.72f, 0.34f}, 0.06f));
        },
        c);
}

void house(Painter& p) {
    p.fill(
        [](vec2 q) {
            return std::min(polygon(q, {{0.5f, 0.26f}, {0.76f, 0.5f}, {0.24f, 0.5f}}),
                            box(q, {0.5f, 0.6f}, {0.17f, 0.13f}));
        },
        kWhite);
    // The door has the same orange that "button-home" passes as its face, so it reads as an
    // opening in the white house. If that button's colour changes, this one has to follow.
    p.fill([](vec2 q) { return box(q, {0.5f, 0.66f}, {0.05f, 0.08f}); }, kOrange);
}

void restartArrow(Painter& p) {
    p.fill(
        [](vec2 q) {
            const vec2 d = q - kC;
            float a = std::atan2(d.y, d.x);
            const float arc = std::abs(glm::length(d) - 0.2f) - 0.05f;
            // Leaves a gap in the circle by returning a distance far outside for angles between
            // -0.6 and 0.2 radians. With y running down, negative angles lie above the horizontal,
            // so the gap is on the right, mostly in the upper half, and the arrowhead painted next
            // sits at its upper end.
            return a > -0.6f && a < 0.2f ? std::max(arc, 1.0f) : arc;
        },
        kWhite);
    p.fill(
        [](vec2 q) {
            return polygon(q, {{0.6f, 0.32f}, {0.78f, 0.42f}, {0.74f, 0.22f}});
        },
        kWhite);
}

void speaker(Painter& p, bool on) {
    p.fill(
        [](vec2 q) {
            return std::min(
                box(q, {0.34f, 0.5f}, {0.07f, 0.09f}),
                polygon(q, {{0.36f, 0.42f}, {0.54f, 0.28f}, {0.54f, 0.72f}, {0.36f, 0.58f}}));
        },
        kWhite);
    if (on) {
        p.fill(
            [](vec2 q) {
                const vec2 d = q - vec2(0.52f, 0.5f);
                const float a = std::abs(glm::length(d) - 0.14f) - 0.025f;
                const float b = std::abs(glm::length(d) - 0.24f) - 0.025f;
                // The two full rings are cut down to arcs: the second term is positive wherever x
                // is less than 0.06 right of the arcs' centre, so only the part beyond x 0.58
                // remains, clear of the speaker's body.
                return std::max(std::min(a, b), 0.06f - d.x);
            },
            kWhite);
    } else {
        p.fill(
            [](vec2 q) {
                return std::min(segment(q, {0.62f, 0.4f}, {0.78f, 0.6f}, 0.03f),
                                segment(q, {0.78f, 0.4f}, {0.62f, 0.6f}, 0.03f));
            },
            kWhite);
    }
}

void note(Painter& p, bool on) {
    p.fill(
        [](vec2 q) {
            return std::min({circle(q, {0.38f, 0.68f}, 0.08f), circle(q, {0.64f, 0.62f}, 0.08f),
                             segment(q, {0.45f, 0.68f}, {0.45f, 0.3f}, 0.025f),
                             segment(q, {0.71f, 0.62f}, {0.71f, 0.26f}, 0.025f),
                             segment(q, {0.45f, 0.3f}, {0.71f, 0.26f}, 0.04f)});
        },
        kWhite);
    if (!on) {
        // Painted after the note so the red stroke crosses over it.
        p.fill([](vec2 q) { return segment(q, {0.26f, 0.26f}, {0.78f, 0.78f}, 0.035f); }, kRed);
    }
}

std::shared_ptr<const Bitmap> landscape(vec4 sky, vec4 skyLow, vec4 far, vec4 near, vec4 sun) {
    Painter p(256, 128);
    // A distance of -1 everywhere means every pixel is fully covered, which makes this a plain sky
    // blend across the whole picture.
    p.fill([](vec2) { return -1.0f; }, sky, skyLow);
    p.fill([](vec2 q) { return circle(q, {0.78f, 0.14f}, 0.07f); }, sun);
    // Rows run top to bottom: the hills fill below their wavy ridges.
    p.fill([](vec2 q) { return (0.62f + 0.06f * std::sin(q.x * 9.0f)) * 0.5f * 2.0f - q.y * 2.0f; },
           far);
    p.fill(
        [](vec2 q) {
            // The picture is twice as wide as high, so y ends at 0.5. The value is zero where 2y =
            // 0.86 + 0.05 sin(...), which puts this ridge around y 0.43, below the far one at
            // about 0.31. It measures height and not true distance, but its sign is all that
            // decides which side is filled.
            return (0.78f + 0.05f * std::sin(q.x * 14.0f + 1.0f)) * 0.5f * 2.0f + 0.08f -
                   q.y * 2.0f;
        },
        near);
    return p.done();
}

// Draws the whole set in one pass on the calling thread, with put() deciding where each picture
// goes. Each block scopes its own Painter, so a painter never outlives its picture. The names are
// the keys the pictures are stored under, so renaming one here also means changing its users.
void drawAll() {
    {
        Bitmap w(8, 8);
        std::fill(w.rgba.begin(), w.rgba.end(), 255);
        put("white", std::make_shared<Bitmap>(std::move(w)));
    }
    // Icons.
    {
        Painter p(128, 128);
        coinSymbol(p);
        put("coin-icon", p.done());
    }
    {
        Painter p(128, 128);
        keySymbol(p, kGold);
        put("key-icon", p.done());
    }
    {
        Painter p(128, 128);
        keySymbol(p, hex(0xFFB347));
        put("bigkey-icon", p.done());
    }
    {
        Painter p(128, 128);
        bulbSymbol(p);
        put("hint-icon", p.done());
    }
    {
        Painter p(128, 128);
        hourglassSymbol(p);
        put("time-icon", p.done());
    }
    {
        Painter p(128, 128);
        clockSymbol(p);
        put("clock-icon", p.done());
    }
    {
        Painter p(128, 128);
        ghostSymbol(p);
        put("skill-ghost-icon", p.done());
    }
    {
        Painter p(128, 128);
        dashSymbol(p);
        put("skill-dash-icon", p.done());
    }
    {
        Painter p(128, 128);
        dashSymbol(p);
        put("dash-icon", p.done());
    }
    {
        Painter p(128, 128);
        heartSymbol(p, hex(0xFF4D6D));
        put("skill-health-icon", p.done());
    }
    {
        Painter p(128, 128);
        heartSymbol(p, hex(0xFF4D6D));
        put("heart", p.done());
    }
    {
        Painter p(128, 128);
        heartSymbol(p, hex(0x8A8F99));
        p.fill(
            [](vec2 q) {
                return segment(q, {0.5f, 0.3f}, {0.44f, 0.5f}, 0.02f) * 0.5f +
                       segment(q, {0.44f, 0.5f}, {0.56f, 0.62f}, 0.02f) * 0.5f;
            },
            kInk);
        put("lose-icon", p.done());
    }
    {
        Painter p(128, 128);
        wingSymbol(p);
        put("fly-icon", p.done());
    }
    {
        Painter p(128, 128);
        const auto s = starPoints(kC, 0.4f, 0.18f, 5);
        p.shadow([s](vec2 q) { return polygon(q, s); });
        p.fill([s](vec2 q) { return polygon(q, s); }, hex(0xFFE066), kGold);
        put("star", p.done());
    }
    {
        Painter p(128, 128);
        p.fill([](vec2 q) { return ring(q, {0.5f, 0.4f}, 0.14f, 0.04f); }, hex(0x9AA0A6));
        // The body is painted over the lower part of the shackle: the ring reaches down to y 0.58
        // while the body starts at 0.44, so only the arch above it shows.
        p.fill(
            [](vec2 q) {
                return box(q, {0.5f, 0.62f}, {0.24f, 0.18f}, 0.05f);
            },
            kGold, kGoldDark);
        p.fill([](vec2 q) { return circle(q, {0.5f, 0.6f}, 0.05f); }, kInk);
        put("lock", p.done());
    }
    {
        Painter p(128, 128);
        p.shadow([](vec2 q) { return box(q, {0.5f, 0.58f}, {0.3f, 0.22f}, 0.03f); });
        p.fill([](vec2 q) { return box(q, {0.5f, 0.6f}, {0.28f, 0.2f}, 0.03f); }, kRed);
        p.fill([](vec2 q) { return box(q, {0.5f, 0.38f}, {0.32f, 0.06f}, 0.02f); }, hex(0xFF6B6F));
        // The ribbon comes after the box and the lid so that it crosses both. It runs from y 0.29
        // to 0.81 and stands out slightly at either end.
        p.fill([](vec2 q) { return box(q, {0.5f, 0.55f}, {0.05f, 0.26f}); }, kGold);
        put("gift", p.done());
    }
    {
        Painter p(128, 128);
        p.fill(
            [](vec2 q) {
                return std::min({box(q, {0.5f, 0.36f}, {0.2f, 0.16f}, 0.08f),
                                 box(q, {0.5f, 0.6f}, {0.05f, 0.1f}),
                                 box(q, {0.5f, 0.74f}, {0.16f, 0.05f}, 0.02f)});
            },
            kGold, kGoldDark);
        put("trophy", p.done());
    }
    {
        // The prize wheel: eight sectors in turn, a hub.
        Painter p(256, 256);
        const vec4 sectors[] = {kRed, kOrange, kGold, kGreen, kTeal, kBlue, kPurple, hex(0xFF6FB5)};
        for (int i = 0; i < 8; ++i) {
            p.fill(
                [i](vec2 q) {
                    const vec2 d = q - kC;
                    // With the arguments swapped and y negated, the angle starts at the top and
                    // grows clockwise: a point to the right gives a quarter turn. The left half
                    // comes out negative and is moved up by a full turn, so angles run from 0 like
                    // the sectors.
                    float a = std::atan2(d.x, -d.y);
                    if (a < 0.0f) {
                        a += glm::two_pi<float>();
                    }
                    const float lo = glm::two_pi<float>() * static_cast<float>(i) / 8.0f;
                    // The lower bound is included and the upper is not, so neighbouring sectors do
                    // not both claim a pixel on their shared line. Sector 0 covers the first 45
                    // degrees clockwise from the top.
                    const bool in = a >= lo && a < lo + glm::two_pi<float>() / 8.0f;
                    return in ? glm::length(d) - 0.46f : 1.0f;
                },
                sectors[i]);
        }
        // The band covers 0.44 to 0.48 and so hides the sectors' outer edge at 0.46.
        p.fill([](vec2 q) { return ring(q, kC, 0.46f, 0.02f); }, kWhite);
        p.fill([](vec2 q) { return circle(q, kC, 0.08f); }, kWhite);
        put("wheel", p.done());
    }
    for (int side = 0; side < 2; ++side) {
        Painter p(128, 128);
        // The sign mirrors the triangle about x 0.5: for the left arrow the tip is at 0.28 and the
        // back at 0.62. Mirroring also reverses the order of the corners, which polygon() accepts.
        const float s = side == 0 ? -1.0f : 1.0f;
        p.fill(
            [s](vec2 q) {
                return polygon(q, {{0.5f + s * 0.22f, 0.5f},
                                   {0.5f - s * 0.12f, 0.24f},
                                   {0.5f - s * 0.12f, 0.76f}});
            },
            kWhite);
        put(side == 0 ? "arrow-left" : "arrow-right", p.done());
    }

    // Round buttons.
    put("pause", roundButton(kBlue, [](Painter& p) {
            p.fill(
                [](vec2 q) {
                    return std::min(box(q, {0.42f, 0.48f}, {0.05f, 0.16f}, 0.02f),
                                    box(q, {0.58f, 0.48f}, {0.05f, 0.16f}, 0.02f));
                },
                kWhite);
        }));
    // The symbol functions are shared with the bare icons above, so a change to one shows in both.
    // dashSymbol alone feeds "dash-icon", "skill-dash-icon", "dash" and "skill-dash".
    put("hint", roundButton(kGold, bulbSymbol));
    put("time", roundButton(kBlue, hourglassSymbol));
    put("dash", roundButton(kOrange, dashSymbol));
    put("fly", roundButton(kTeal, wingSymbol));
    put("skills", roundButton(kPurple, [](Painter& p) {
            const auto s = starPoints(kC - vec2(0, 0.02f), 0.24f, 0.1f, 5);
            p.fill([s](vec2 q) { return polygon(q, s); }, kWhite);
        }));
    put("switch-view", roundButton(kGreen, eyeSymbol));
    // A replay's continue, and a level's best attempt on the level pages.
    put("play", roundButton(kGreen, [](Painter& p) { playTriangle(p); }));
    put("replay-badge", roundButton(kPurple, [](Painter& p) { playTriangle(p); }));
    put("skill-ghost", roundButton(hex(0x6C7BD9), ghostSymbol));
    put("skill-dash", roundButton(kOrange, dashSymbol));
    put("skill-health", roundButton(hex(0xE94F6B), [](Painter& p) { heartSymbol(p, kWhite); }));
    put("button-settings", roundButton(hex(0x6E7681), [](Painter& p) { gearSymbol(p, kWhite); }));
    put("music-on", roundButton(kPurple, [](Painter& p) { note(p, true); }));
    put("music-off", roundButton(hex(0x8A8F99), [](Painter& p) { note(p, false); }));
    put("sound-on", roundButton(kTeal, [](Painter& p) { speaker(p, true); }));
    put("sound-off", roundButton(hex(0x8A8F99), [](Painter& p) { speaker(p, false); }));
    put("badge-orange", roundButton(kOrange, {}, 64));
    put("badge-more",
        roundButton(
            kGreen,
            [](Painter& p) {
                p.fill(
                    [](vec2 q) {
                        return std::min(segment(q, {0.32f, 0.48f}, {0.68f, 0.48f}, 0.07f),
                                        segment(q, {0.5f, 0.3f}, {0.5f, 0.66f}, 0.07f));
                    },
                    kWhite);
            },
            64));

    // Rectangular buttons (plain ones are sliced).
    put("button", rectButton(kOrange));
    put("button-green", rectButton(kGreen));
    put("button-blue", rectButton(kBlue));
    put("button-play", rectButton(kGreen, [](Painter& p) { playTriangle(p); }));
    put("button-video", rectButton(hex(0x9B59B6), [](Painter& p) {
            p.fill([](vec2 q) { return box(q, {0.44f, 0.48f}, {0.16f, 0.12f}, 0.03f); }, kWhite);
            p.fill(
                [](vec2 q) {
                    return polygon(q,
                                   {{0.6f, 0.44f}, {0.74f, 0.36f}, {0.74f, 0.6f}, {0.6f, 0.52f}});
                },
                kWhite);
        }));
    put("button-restart", rectButton(kBlue, restartArrow));
    put("button-home", rectButton(kOrange, house));
    put("button-yes", rectButton(kGreen, [](Painter& p) { check(p); }));
    put("button-no", rectButton(kRed, [](Painter& p) { cross(p); }));
    put("button-close", roundButton(
                            kRed, [](Painter& p) { cross(p, kWhite, 0.05f); }, 96));

    // Panels, bars, rings, the stick.
    {
        Painter p(128, 128);
        p.shadow([](vec2 q) { return box(q, kC, {0.46f, 0.46f}, 0.2f); }, 0.02f);
        p.fill([](vec2 q) { return box(q, kC, {0.46f, 0.46f}, 0.2f); }, hex(0x5B4636));
        p.fill(
            [](vec2 q) {
                return box(q, kC, {0.42f, 0.42f}, 0.17f);
            },
            hex(0xFFF4DE), hex(0xF3DEB8));
        // The inner face starts at 0.08 and its rounding ends at 0.25, 32 of 128 pixels, so a
        // border of 44 keeps both the frame and its corners whole.
        put("panel", p.done(44));
    }
    {
        Painter p(128, 128);
        p.fill([](vec2 q) { return box(q, kC, {0.46f, 0.46f}, 0.18f); }, hex(0x2B2D42, 0.85f));
        p.fill([](vec2 q) { return box(q, kC, {0.42f, 0.42f}, 0.15f); }, hex(0x3A3F5C, 0.9f));
        put("notice", p.done(40));
    }
    {
        Painter p(128, 128);
        p.shadow([](vec2 q) { return box(q, kC, {0.44f, 0.46f}, 0.12f); }, 0.02f);
        p.fill([](vec2 q) { return box(q, kC, {0.44f, 0.46f}, 0.12f); }, kWhite, hex(0xE3E8F0));
        p.fill(
            [](vec2 q) {
                return box(q, {0.5f, 0.12f}, {0.44f, 0.08f}, 0.06f);
            },
            hex(0x8E6BD8, 0.25f));
        // The tinted band ends at y 0.2, about 26 pixels down, so it lies within the 36 pixel
        // border at the top along with the rounded corners.
        put("shop-card", p.done(36));
    }
    {
        Painter p(128, 64);
        p.fill(
            [](vec2 q) {
                // A 2:1 picture: y runs from 0 to 0.5.
                return polygon(q, {{0.12f, 0.5f},
                                   {0.02f, 0.25f},
                                   {0.12f, 0.0f},
                                   {0.98f, 0.0f},
                                   {0.98f, 0.5f}}) -
                       0.01f;
            },
            kGold, kGoldDark);
        put("price-tag", p.done(24));
    }
    {
        Painter p(128, 64);
        p.fill(
            [](vec2 q) {
                // The picture is half as high as wide, so y 0.25 is its middle. A rounding equal
                // to the half-height of 0.2 makes the ends full half circles.
                return box(q, {0.5f, 0.25f}, {0.47f, 0.2f}, 0.2f);
            },
            hex(0x000000, 0.45f));
        put("counter", p.done(28));
    }
    {
        Painter p(128, 32);
        p.fill([](vec2 q) { return box(q, {0.5f, 0.125f}, {0.48f, 0.1f}, 0.1f); }, kInk);
        // This trough has the same centre, size and rounding as "bar-fill" below, so the fill sits
        // exactly inside the frame. Change the two together.
        p.fill([](vec2 q) { return box(q, {0.5f, 0.125f}, {0.46f, 0.08f}, 0.08f); }, hex(0x50546B));
        put("bar-frame", p.done(14));
    }
    {
        Painter p(128, 32);
        p.fill(
            [](vec2 q) {
                return box(q, {0.5f, 0.125f}, {0.46f, 0.08f}, 0.08f);
            },
            kWhite, hex(0xD0D0D0));
        put("bar-fill", p.done(12));
    }
    {
        // A thick ring: radial fills of it draw gauges and cooldowns.
        Painter p(128, 128);
        p.fill([](vec2 q) { return ring(q, kC, 0.4f, 0.07f); }, kWhite);
        put("ring", p.done());
    }
    {
        Painter p(256, 256);
        p.fill([](vec2 q) { return circle(q, kC, 0.48f); }, hex(0x000000, 0.25f));
        // The ring's outer edge, 0.46 + 0.02, matches the disc's radius of 0.48, so the two end on
        // the same line.
        p.fill([](vec2 q) { return ring(q, kC, 0.46f, 0.02f); }, hex(0xFFFFFF, 0.7f));
        put("stick-ring", p.done());
    }
    {
        Painter p(128, 128);
        p.shadow([](vec2 q) { return circle(q, kC, 0.42f); }, 0.02f);
        p.fill([](vec2 q) { return circle(q, kC, 0.42f); }, kWhite, hex(0xD6DCE6));
        put("stick-knob", p.done());
    }
    {
        Painter p(64, 64);
        p.fill([](vec2 q) { return circle(q, kC, 0.46f); }, kWhite);
        put("circle", p.done());
    }
    {
        Painter p(128, 128);
        p.fill(
            [](vec2 q) {
                return std::min(
                    {circle(q, {0.5f, 0.3f}, 0.16f), box(q, {0.5f, 0.75f}, {0.28f, 0.2f}, 0.12f)});
            },
            kWhite);
        put("character-icon", p.done());
    }
    {
        Painter p(128, 128);
        p.fill(
            [](vec2 q) {
                // The parts overlap on purpose: the beak starts at x 0.74 while the head reaches
                // 0.76, so no gap opens between them.
                return std::min({circle(q, {0.46f, 0.52f}, 0.22f), circle(q, {0.64f, 0.34f}, 0.12f),
                                 polygon(q, {{0.74f, 0.3f}, {0.88f, 0.36f}, {0.74f, 0.4f}})});
            },
            kWhite);
        put("bird-icon", p.done());
    }

    // Loading pictures, one per maze look.
    put("loading-meadow",
        landscape(hex(0x7FB8E6), hex(0xCDE8F7), hex(0x7BBF6A), hex(0x4E9A4A), hex(0xFFF1A8)));
    put("loading-desert",
        landscape(hex(0xF6B26B), hex(0xFCE5CD), hex(0xE0B978), hex(0xC99A50), hex(0xFFF6E0)));
    put("loading-snow",
        landscape(hex(0x9FC5E8), hex(0xEAF2FA), hex(0xDDE8F2), hex(0xFFFFFF), hex(0xFFFFFF)));
    put("loading-night",
        landscape(hex(0x20234A), hex(0x4A4E7A), hex(0x3A3F6B), hex(0x2E3160), hex(0xF4F1C9)));
}

} // namespace

// Can be called repeatedly and from several threads: the flag lets only the first call hand the
// drawing to the library. The work is given as a function that returns the finished list, so the
// drawing itself does not touch the library.
void registerPictures() {
    static std::once_flag once;
    std::call_once(once, [] {
        PictureLibrary::get().addInBackground([] {
            engine::NamedPictures out;
            drawing = &out;
            drawAll();
            // The pointer refers to a local list, so it must be cleared before that list goes
            // away; otherwise a later put() on this thread would write through a dangling pointer.
            drawing = nullptr;
            return out;
        });
    });
}

// Bypasses the once flag, so it can be run again and again. It draws on the calling thread, where
// `drawing` is normally null, and each picture is then added to the library as soon as it is done.
void redrawPictures() {
    drawAll();
}

} // namespace game::content
