/*
 * Renders a checked level in two independent ways. drawLevel() paints tiles into an RGB buffer and
 * encodePng() wraps such a buffer as a PNG without needing a compression library, while
 * textPicture() returns the map's own characters with a summary above them. Both pictures rely on
 * the maze analysis matching the file's map, since they index one with cells of the other.
 */
#include "levelbuild/picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace levelbuild {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kWall{52, 58, 74};
constexpr Rgb kFloor{226, 214, 186};
constexpr std::array<Rgb, 2> kPath = {Rgb{250, 196, 92}, Rgb{236, 150, 64}};

Rgb symbolColour(Tile t) {
    switch (t) {
    case Tile::Start:
        return {46, 170, 80};
    case Tile::Door:
        return {150, 60, 40};
    case Tile::Key:
        return {255, 215, 0};
    case Tile::Coin:
        return {240, 180, 20};
    case Tile::Time:
        return {60, 140, 230};
    case Tile::Hint:
        return {160, 90, 220};
    case Tile::Heal:
        return {235, 80, 130};
    case Tile::Spikes:
        return {120, 120, 130};
    case Tile::Ball:
        return {25, 25, 30};
    case Tile::EndTrigger:
        return {40, 200, 200};
    default:
        return kFloor;
    }
}

// Clips the rectangle to the image, so callers may pass one that reaches past an edge. Pixels are
// stored row by row, three bytes each.
void fill(Image& img, int x0, int y0, int w, int h, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
            auto* p = &img.rgb[static_cast<std::size_t>((y * img.width + x) * 3)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

// Tests each pixel of the bounding square against the radius and paints through fill() to get its
// clipping. Radius 0 still paints the centre pixel.
void disc(Image& img, int cx, int cy, int radius, Rgb c) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                fill(img, x, y, 1, 1, c);
            }
        }
    }
}

// Table-driven CRC-32 as PNG requires; the table is built on the first call. Inverting on entry
// and exit lets a previous result be passed as crc to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Most significant byte first, the order PNG uses: 258 becomes 0, 0, 1, 2.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> s));
    }
}

// The length counts only the data, whereas the checksum covers the type and the data, hence the
// joined body. type must have at least four characters.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& d) {
    put32(out, static_cast<std::uint32_t>(d.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), d.begin(), d.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

} // namespace

Image drawLevel(const CheckedLevel& level, int px) {
    const LevelFile& f = level.file;
    const MazeAnalysis& m = level.maze;
    Image img;
    img.width = f.width() * px;
    img.height = f.height() * px;
    img.rgb.assign(static_cast<std::size_t>(img.width * img.height * 3), 0);
    for (int r = 0; r < f.height(); ++r) {
        for (int c = 0; c < f.width(); ++c) {
            const Cell cell{r, c};
            const Tile t = f.at(cell);
            Rgb base = t == Tile::Wall ? kWall : kFloor;
            const int piece = m.pieceOf[m.index(cell)];
            if (piece >= 0 && m.floor[static_cast<std::size_t>(piece)].onRoute) {
                // Route pieces come first in floor, in path order, so odd and even indexes give
                // consecutive pieces different tints.
                base = kPath[static_cast<std::size_t>(piece) % 2];
            }
            fill(img, c * px, r * px, px, px, base);
            if (t != Tile::Wall && t != Tile::Floor) {
                const Rgb s = symbolColour(t);
                // The symbol goes on top of the base colour and leaves a margin. With 16 pixels
                // per tile, a disc has radius 5 around offset 8, and a square starts at offset 3
                // and is 16 - 6 = 10 wide.
                const int mid = px / 2;
                if (t == Tile::Coin || t == Tile::Ball || t == Tile::Heal || t == Tile::Time ||
                    t == Tile::Hint) {
                    disc(img, c * px + mid, r * px + mid, px / 3, s);
                } else {
                    fill(img, c * px + px / 5, r * px + px / 5, px - 2 * (px / 5),
                         px - 2 * (px / 5), s);
                }
            }
        }
    }
    return img;
}

std::vector<std::uint8_t> encodePng(const Image& img) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(img.width));
    put32(header, static_cast<std::uint32_t>(img.height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(out, "IHDR", header);

    // Raw scanlines (filter byte 0), stored in deflate blocks of at most 65535 bytes.
    std::vector<std::uint8_t> raw;
    const std::size_t row = static_cast<std::size_t>(img.width) * 3;
    for (int y = 0; y < img.height; ++y) {
        raw.push_back(0);
        const auto* p = &img.rgb[static_cast<std::size_t>(y) * row];
        raw.insert(raw.end(), p, p + row);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // 70000 raw bytes become blocks of 65535 and 4465, only the second flagged as last. The extra
    // raw.empty() test lets an empty image still produce one final block of length 0.
    for (std::size_t at = 0; at < raw.size() || raw.empty(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length and its complement go low byte first, unlike put32(). For 4465 (0x1171) the
        // four bytes are 71 11 8E EE.
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (last) {
            break;
        }
    }
    // Adler-32, the checksum that ends a zlib stream, runs over the raw bytes and not over the
    // blocks. Reducing at each step keeps both sums within 16 bits, so they can be packed into one
    // number.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

std::string textPicture(const CheckedLevel& level) {
    const LevelFile& f = level.file;
    const MazeAnalysis& m = level.maze;
    // A copy, so the level's own rows stay unmarked.
    std::vector<std::string> rows = f.rows;
    for (Cell c : m.route) {
        char& ch = rows[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)];
        // Only plain floor is overwritten; keys, the door and other symbols on the route stay
        // readable.
        if (ch == '.') {
            ch = '*';
        }
    }
    std::string out = f.stem + (f.props.title.empty() ? "" : ": " + f.props.title) + "\n";
    // The length in units is cut to a whole number while the seconds are rounded up. Without a
    // route the length is 0.
    out += std::to_string(f.width()) + " x " + std::to_string(f.height()) + " tiles, " +
           std::to_string(m.keys.size()) + " keys, route " +
           std::to_string(static_cast<int>(m.routeLength())) + " units (" +
           std::to_string(static_cast<int>(std::ceil(level.routeSeconds()))) + " s), time " +
           std::to_string(f.props.time) + " s, " + std::to_string(m.hintNumbers.size()) +
           " hint pieces\n";
    for (const auto& r : rows) {
        out += r + "\n";
    }
    return out;
}

} // namespace levelbuild
