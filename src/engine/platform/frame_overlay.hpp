#pragma once
// The F3 overlay of the desktop window: frames per second and frame times, drawn
// over the finished frame in a small pixel font (it needs no font file, no shader
// and no interface objects, so it shows whatever state the game is in).

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class FrameOverlay {
public:
    ~FrameOverlay();

    // Counts a presented frame at `now` (seconds on a steady clock); `work` is the
    // part of its interval spent before any pacing sleep.
    void frame(double now, double work);
    // The text shown (three short lines), refreshed twice a second.
    const std::string& text() const { return text_; }
    void setPacing(std::string pacing) { pacing_ = std::move(pacing); }

    // Draws the text into the top-left corner of the bound window framebuffer of
    // width x height pixels. Needs the window's GL context.
    void draw(int width, int height);

    // The text as RGBA pixels, rows top to bottom: white on a dark box, one pixel
    // per font dot (for drawing and tests).
    static std::vector<std::uint8_t> rasterize(const std::string& text, int& width, int& height);

private:
    std::string text_ = "...";
    std::string pacing_;
    double windowStart_ = -1;
    double last_ = -1;
    int frames_ = 0;
    double longest_ = 0;
    double workSum_ = 0;
    unsigned texture_ = 0;
    unsigned framebuffer_ = 0;
    std::string uploaded_;
    int texWidth_ = 0, texHeight_ = 0;
};

} // namespace engine
