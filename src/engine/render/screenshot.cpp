/*
 * Turns RGBA bitmaps into PNG bytes and back, with zlib packing the pixels and computing the
 * checksums. Encoding puts a filter byte before each row, packs all rows as one stream and wraps
 * it in chunks. Decoding gathers the packed data from the chunks, unpacks it, then undoes the
 * filters from the top row down, since a row may depend on the one above.
 */
#include "engine/render/screenshot.hpp"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers are big-endian: 640 (0x280) is appended as 00 00 02 80, whatever the machine's own
// byte order.
void put32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 24) & 0xFF));
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// The caller makes sure that four bytes exist from `at` on. Going through unsigned char keeps a
// byte such as 0x89 from being sign-extended into the upper bits.
std::uint32_t get32(const std::string& in, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(in[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 3]));
}

// The length counts only the data, while the checksum covers type and data, so those two are
// joined before crc32 runs.
void chunk(std::string& out, const char type[4], const std::string& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    const auto crc =
        crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    put32(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of a (left), b (above) and c (above left) is nearest to a + b - c; ties go to a,
// then b, and that order is part of the format. With 10, 20 and 15 the estimate is 15, the
// distances are 5, 5 and 0, and c wins.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

} // namespace

std::string encodePng(const Bitmap& image) {
    std::string out(reinterpret_cast<const char*>(kSignature), 8);
    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(image.width));
    put32(ihdr, static_cast<std::uint32_t>(image.height));
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // two.
    ihdr +=
        std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);

    // Every row with the "up" filter: cheap and compresses flat areas well.
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::string raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.rgba.data() + stride * static_cast<std::size_t>(y);
        const std::uint8_t* prev = y > 0 ? row - stride : nullptr;
        raw.push_back(2);
        // Differences wrap modulo 256: 3 below a 5 gives -2, stored as 254, and the decoder's 254
        // + 5 = 259 drops back to 3. The first row has nothing above it and is stored unchanged.
        for (std::size_t i = 0; i < stride; ++i) {
            raw.push_back(static_cast<char>(row[i] - (prev ? prev[i] : 0)));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

bool decodePng(const std::string& bytes, Bitmap& out, std::string& error) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        error = "not a PNG file (bad signature)";
        return false;
    }
    std::size_t at = 8;
    int width = 0, height = 0, channels = 0;
    std::string idat;
    bool ended = false;
    // Each chunk has 12 bytes around its data (length, type, checksum), so an IHDR with 13 data
    // bytes moves `at` from 8 to 33. Types not handled here are stepped over.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t len = get32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + len > bytes.size()) {
            error = "truncated PNG chunk '" + type + "'";
            return false;
        }
        const std::string data = bytes.substr(at + 8, len);
        if (type == "IHDR") {
            if (len != 13) {
                error = "bad IHDR chunk";
                return false;
            }
            // A size of 2^31 or more turns negative here and is refused after the loop.
            width = static_cast<int>(get32(data, 0));
            height = static_cast<int>(get32(data, 4));
            const int depth = static_cast<unsigned char>(data[8]);
            const int colour = static_cast<unsigned char>(data[9]);
            const int interlace = static_cast<unsigned char>(data[12]);
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
                error = "only 8-bit RGB/RGBA PNGs without interlace are read";
                return false;
            }
            channels = colour == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            idat += data;
        } else if (type == "IEND") {
            ended = true;
            break;
        }
        at += 12 + len;
    }
    if (!ended || width <= 0 || height <= 0 || channels == 0) {
        error = "PNG without image header, data or end";
        return false;
    }
    const auto pixelBytes = static_cast<std::size_t>(channels);
    const std::size_t stride = static_cast<std::size_t>(width) * pixelBytes;
    std::string raw((stride + 1) * static_cast<std::size_t>(height), '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // rawSize goes in as the room available and comes back as the bytes written, so data too long
    // or too short for the image is refused.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(idat.data()),
                   static_cast<uLong>(idat.size())) != Z_OK ||
        rawSize != raw.size()) {
        error = "PNG image data does not unpack to the image's size";
        return false;
    }
    std::vector<std::uint8_t> pix(stride * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const auto filter = static_cast<unsigned char>(raw[(stride + 1) * y]);
        const auto* src = reinterpret_cast<const std::uint8_t*>(raw.data()) + (stride + 1) * y + 1;
        std::uint8_t* dst = pix.data() + stride * y;
        const std::uint8_t* up = y > 0 ? dst - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The neighbours come from dst, which holds finished bytes, not filtered ones; those
            // outside the image count as 0. "Left" means the same channel one pixel back, hence
            // the step of pixelBytes.
            const int a = i >= pixelBytes ? dst[i - pixelBytes] : 0;
            const int b = up ? up[i] : 0;
            const int c = (up && i >= pixelBytes) ? up[i - pixelBytes] : 0;
            int v = src[i];
            switch (filter) {
            case 0:
                break;
            case 1:
                v += a;
                break;
            case 2:
                v += b;
                break;
            case 3:
                // The sum is taken in int: 200 and 100 average to 150, where a byte would have
                // wrapped first.
                v += (a + b) / 2;
                break;
            case 4:
                v += paeth(a, b, c);
                break;
            default:
                error = "bad PNG row filter";
                return false;
            }
            dst[i] = static_cast<std::uint8_t>(v);
        }
    }
    // `out` is first touched here, so a failed decode leaves the caller's picture as it was.
    out = Bitmap(width, height);
    for (std::size_t p = 0; p < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
         ++p) {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            out.rgba[p * 4 + ch] = ch < pixelBytes ? pix[p * pixelBytes + ch] : 255;
        }
    }
    return true;
}

bool writePng(const std::filesystem::path& file, const Bitmap& image, std::string& error) {
    std::ofstream out(file, std::ios::binary);
    const std::string bytes = encodePng(image);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = file.string() + ": cannot write the picture";
        return false;
    }
    return true;
}

bool readPng(const std::filesystem::path& file, Bitmap& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot read";
        return false;
    }
    std::stringstream s;
    // An empty file leaves the string empty, and decodePng then reports a bad signature.
    s << in.rdbuf();
    if (!decodePng(s.str(), out, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

} // namespace engine
