/*
 * Measures frame times and shows the averages as a small text box in the top left of the frame.
 * Calls to frame() gather intervals and work times, and about every half second turn them into new
 * text. A call to draw() has rasterize() paint that text into pixels only when it differs from
 * what was last uploaded, then copies the texture onto the default framebuffer. The GL objects are
 * made at the first draw, so drawing and destruction both need the GL context to be current.
 */
#include "engine/platform/frame_overlay.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace engine {

namespace {

// A 5x7 pixel font of the characters the overlay writes.
struct Glyph {
    char c;
    // Top row first, each a string of five characters read from left to right, where '1' is a lit
    // dot.
    std::array<const char*, 7> rows;
};
// The count in the type has to grow with each glyph added. A character that is not listed shows as
// a gap.
constexpr std::array<Glyph, 27> kGlyphs = {{
    {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
    {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
    {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
    {'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
    {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
    {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
    {'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
    {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
    {'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
    {'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
    {'.', {"00000", "00000", "00000", "00000", "00000", "01100", "01100"}},
    {'f', {"00110", "01001", "01000", "11100", "01000", "01000", "01000"}},
    {'p', {"00000", "00000", "11110", "10001", "11110", "10000", "10000"}},
    {'s', {"00000", "00000", "01110", "10000", "01110", "00001", "11110"}},
    {'m', {"00000", "00000", "11010", "10101", "10101", "10001", "10001"}},
    {'a', {"00000", "00000", "01110", "00001", "01111", "10001", "01111"}},
    {'x', {"00000", "00000", "10001", "01010", "00100", "01010", "10001"}},
    {'v', {"00000", "00000", "10001", "10001", "10001", "01010", "00100"}},
    {'y', {"00000", "00000", "10001", "10001", "01111", "00001", "01110"}},
    {'n', {"00000", "00000", "10110", "11001", "10001", "10001", "10001"}},
    {'c', {"00000", "00000", "01110", "10000", "10000", "10001", "01110"}},
    {'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'z', {"00000", "00000", "11111", "00010", "00100", "01000", "11111"}},
    {'w', {"00000", "00000", "10001", "10001", "10101", "10101", "01010"}},
    {'o', {"00000", "00000", "01110", "10001", "10001", "10001", "01110"}},
    {'r', {"00000", "00000", "10110", "11001", "10000", "10000", "10000"}},
    {'k', {"10000", "10000", "10010", "10100", "11000", "10100", "10010"}},
}};

// Returns nullptr for characters without a glyph, such as the space; rasterize still moves on by
// one cell for them.
const Glyph* glyphOf(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr;
}

constexpr int kCell = 6;   // glyph width and a column of space
constexpr int kLine = 9;   // glyph height and two rows of space
constexpr int kMargin = 2; // around the text

} // namespace

FrameOverlay::~FrameOverlay() {
    // The names are 0 if draw() never ran, and then there is nothing to free.
    if (texture_) {
        glDeleteTextures(1, &texture_);
    }
    if (framebuffer_) {
        glDeleteFramebuffers(1, &framebuffer_);
    }
}

// Both times are in seconds. A negative last_ means no frame has been seen yet: that first call
// only opens the window, and its work is not counted because there is no interval to go with it.
void FrameOverlay::frame(double now, double work) {
    if (last_ >= 0) {
        longest_ = std::max(longest_, now - last_);
        workSum_ += work;
        ++frames_;
    } else {
        windowStart_ = now;
    }
    last_ = now;
    const double span = now - windowStart_;
    // Waits for half a second of frames so that the figures stay readable; the test on frames_
    // also guards the divisions below.
    if (span < 0.5 || frames_ == 0) {
        return;
    }
    char text[160];
    // 30 frames in 0.5 s print as 60.0 fps and 16.7 ms, beside the longest single interval and the
    // mean work. snprintf cuts the text to the buffer if pacing_ is long.
    std::snprintf(text, sizeof text, "%.1f fps\n%.1f ms  max %.1f\nwork %.1f ms  %s",
                  frames_ / span, 1000.0 * span / frames_, 1000.0 * longest_,
                  1000.0 * workSum_ / frames_, pacing_.c_str());
    text_ = text;
    // The next window starts at this frame. last_ is kept, so the interval up to the next frame is
    // still counted.
    windowStart_ = now;
    frames_ = 0;
    longest_ = 0;
    workSum_ = 0;
}

// Goes over the text twice, first to find the size and then to paint, and returns RGBA rows from
// top to bottom. One line of two characters is 2 * 6 + 4 = 16 pixels wide and 9 + 4 = 13 high.
std::vector<std::uint8_t> FrameOverlay::rasterize(const std::string& text, int& width,
                                                  int& height) {
    int columns = 0, lines = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            column = 0;
        } else {
            columns = std::max(columns, ++column);
        }
    }
    width = columns * kCell + 2 * kMargin;
    height = lines * kLine + 2 * kMargin;
    std::vector<std::uint8_t> rgba(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 3] = 255; // the dark box
    }
    int x0 = kMargin, y0 = kMargin;
    for (char c : text) {
        if (c == '\n') {
            x0 = kMargin;
            y0 += kLine;
            continue;
        }
        if (const Glyph* g = glyphOf(c)) {
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 5; ++x) {
                    if (g->rows[static_cast<std::size_t>(y)][x] == '1') {
                        // Four bytes per pixel: row times width plus column, times 4. Only the
                        // three colour bytes are set, as alpha is already full.
                        const auto at =
                            (static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x0 + x)) *
                            4;
                        rgba[at] = rgba[at + 1] = rgba[at + 2] = 255;
                    }
                }
            }
        }
        x0 += kCell;
    }
    return rgba;
}

void FrameOverlay::draw(int width, int height) {
    // The texture is rebuilt only for new text, so most of the frames between two updates cost
    // just the copy below.
    if (uploaded_ != text_ || !texture_) {
        std::vector<std::uint8_t> rgba = rasterize(text_, texWidth_, texHeight_);
        // GL rows go bottom to top.
        std::vector<std::uint8_t> flipped(rgba.size());
        const auto row = static_cast<std::size_t>(texWidth_) * 4;
        for (int y = 0; y < texHeight_; ++y) {
            std::copy_n(
                rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(
                                      static_cast<std::size_t>(texHeight_ - 1 - y) * row));
        }
        if (!texture_) {
            glGenTextures(1, &texture_);
            glGenFramebuffers(1, &framebuffer_);
        }
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texWidth_, texHeight_, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, flipped.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        uploaded_ = text_;
    }
    // Copied onto the frame, scaled by whole pixels so the dots stay sharp.
    const int scale = std::max(1, std::min(width, height) / 360);
    // A blit copies between framebuffers, not from a texture, so the texture is attached as the
    // colour buffer of the one being read.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test clips blits too, so a rectangle left over from earlier drawing could cut
    // the box. It stays off afterwards.
    glDisable(GL_SCISSOR_TEST);
    // GL counts y from the bottom, so the upper edge is the height less the gap. On a 1280 by 720
    // frame the scale is 2, which puts the left edge at 16 and the top at 704.
    const int top = height - 8 * scale;
    glBlitFramebuffer(0, 0, texWidth_, texHeight_, 8 * scale, top - texHeight_ * scale,
                      8 * scale + texWidth_ * scale, top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace engine
