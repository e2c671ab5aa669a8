/*
 * Computes the icon as a function of position instead of painting shapes. drawIcon spreads 16
 * sample points over each pixel, asks colourAt for the colour at each and averages the answers.
 * colourAt works from the outside in: the tile's rounded outline, its gradient, then the maze cell
 * under the point. It knows nothing of pixels, so the size only changes how finely the picture is
 * sampled.
 */
#include "game/content/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace game {

namespace {

// Walls of the maze on the icon, 9 by 9 tiles: '#' wall, 'S' the character's start,
// 'c' a coin, 'E' the end door.
constexpr std::array<const char*, 9> kMaze = {
    "#########", //
    "#S..#...#", //
    "###.#.#.#", //
    "#...#.#.#", //
    "#.###.#.#", //
    "#...c.#.#", //
    "#.#####.#", //
    "#......E#", //
    "#########", //
};

struct Rgba {
    float r, g, b, a;
};

// Blends colours that are not premultiplied by alpha, hence the division by the combined alpha;
// two fully transparent inputs return early because that alpha is 0.
Rgba over(Rgba top, Rgba under) {
    const float a = top.a + under.a * (1.0f - top.a);
    if (a <= 0.0f) {
        return {0, 0, 0, 0};
    }
    auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1.0f - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// The colour at a point of the unit square (0..1 both ways, y down).
Rgba colourAt(float x, float y) {
    // The tile: a rounded square with a margin, a vertical gradient from teal to navy.
    const float margin = 0.04f, radius = 0.18f;
    // qx and qy tell how far the point lies outside a core reaching 0.28 from the centre (0.5 -
    // 0.04 - 0.18). Comparing their length with the radius rounds the corners; at mid-height the
    // right edge falls at x = 0.96.
    const float qx = std::max(std::abs(x - 0.5f) - (0.5f - margin - radius), 0.0f);
    const float qy = std::max(std::abs(y - 0.5f) - (0.5f - margin - radius), 0.0f);
    if (std::sqrt(qx * qx + qy * qy) > radius) {
        return {0, 0, 0, 0};
    }
    Rgba c{0.10f + 0.05f * (1 - y), 0.45f - 0.25f * y, 0.55f - 0.15f * y, 1.0f};

    // The maze fills the inner square.
    const float inner = 0.14f, span = 1.0f - 2 * inner;
    const float mx = (x - inner) / span * 9.0f, my = (y - inner) / span * 9.0f;
    // Must precede the casts, which truncate towards zero: an mx of -0.5 would pass as column 0.
    // Tiles are 0.08 wide, so x = 0.5 gives mx = 4.5, column 4, fx = 0.5.
    if (mx < 0 || my < 0 || mx >= 9 || my >= 9) {
        return c;
    }
    const int col = static_cast<int>(mx), row = static_cast<int>(my);
    const char tile = kMaze[static_cast<std::size_t>(row)][col];
    const float fx = mx - static_cast<float>(col), fy = my - static_cast<float>(row);
    const float dx = fx - 0.5f, dy = fy - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (tile == '#') {
        // Lit top faces with a darker lower edge, for a hint of height.
        const bool below = row + 1 < 9 && kMaze[static_cast<std::size_t>(row) + 1][col] != '#';
        return below && fy > 0.72f ? Rgba{0.62f, 0.56f, 0.46f, 1} : Rgba{0.96f, 0.91f, 0.80f, 1};
    }
    Rgba floor{0.16f, 0.30f, 0.36f, 1};
    if (tile == 'S' && d < 0.42f) {
        // Centres the highlight up and to the left of the disc's middle, as y grows downwards.
        const float hx = dx + 0.14f, hy = dy + 0.14f;
        return std::sqrt(hx * hx + hy * hy) < 0.12f ? Rgba{1.0f, 0.85f, 0.70f, 1}
                                                    : Rgba{0.95f, 0.36f, 0.20f, 1};
    }
    if (tile == 'c' && d < 0.30f) {
        return d < 0.18f ? Rgba{1.0f, 0.86f, 0.25f, 1} : Rgba{0.86f, 0.62f, 0.10f, 1};
    }
    if (tile == 'E' && std::abs(dx) < 0.30f && dy > -0.38f) {
        return std::abs(dx) < 0.20f && dy > -0.28f ? Rgba{0.25f, 0.85f, 0.45f, 1}
                                                   : Rgba{0.10f, 0.45f, 0.22f, 1};
    }
    return over(floor, c);
}

} // namespace

engine::Bitmap drawIcon(int size) {
    size = std::max(size, 16);
    engine::Bitmap out(size, size);
    constexpr int kSamples = 4; // per axis: smooth edges at every size
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float px =
                        (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) /
                        static_cast<float>(size);
                    const float py =
                        (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) /
                        static_cast<float>(size);
                    const Rgba c = colourAt(px, py);
                    // Weighting by alpha keeps the black of transparent samples from darkening the
                    // rounded edge.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            std::uint8_t* p = out.pixel(x, y);
            auto byte = [](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            const float n = kSamples * kSamples;
            // Undoes the weighting; the test avoids 0 / 0 outside the tile. With 4 of 16 samples
            // inside, the colour is the mean of those 4 and alpha is 0.25, stored as 64.
            p[0] = byte(a > 0 ? r / a : 0);
            p[1] = byte(a > 0 ? g / a : 0);
            p[2] = byte(a > 0 ? b / a : 0);
            p[3] = byte(a / n);
        }
    }
    return out;
}

} // namespace game
