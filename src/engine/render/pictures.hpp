#pragma once
// Pictures: RGBA images for the interface (icons, buttons, rings, bars), kept by
// name; the game adds its own at start-up.
//
// The library keeps each picture packed (deflated): drawn shapes are mostly runs
// of one colour, so the whole set costs a small part of its pixels. Whoever needs
// the pixels (a texture upload, a page drawn from other pictures) unpacks them for
// as long as it needs them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// 8-bit RGBA pixels, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Interface pictures with a border are drawn sliced: corners of `border` pixels
    // keep their size (in canvas units) and the edges and middle stretch.
    int border = 0;

    Bitmap() = default;
    Bitmap(int w, int h)
        : width(w), height(h),
          rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0) {}
    std::uint8_t* pixel(int x, int y) { return rgba.data() + index(x, y); }
    const std::uint8_t* pixel(int x, int y) const { return rgba.data() + index(x, y); }
    // The first byte of pixel (x, y).
    std::size_t index(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
               4;
    }
};

// A picture as the library keeps it: its size and border at hand, its pixels packed.
class Picture {
public:
    explicit Picture(const Bitmap& image);

    int width() const { return width_; }
    int height() const { return height_; }
    int border() const { return border_; }
    // The pixels, unpacked: equal to the bitmap the picture was made from.
    Bitmap pixels() const;

private:
    int width_ = 0;
    int height_ = 0;
    int border_ = 0;
    std::vector<std::uint8_t> packed_;
};

using NamedPictures = std::vector<std::pair<std::string, std::shared_ptr<const Picture>>>;

class PictureLibrary {
public:
    static PictureLibrary& get();
    void add(std::string name, std::shared_ptr<const Bitmap> image);
    // Runs `draw` on a worker thread and adds what it returns, in order, before any
    // other call of the library goes on: start-up draws its pictures while the
    // window opens, and the first frame that needs one waits for the rest. Each
    // picture is best packed as soon as it is drawn, so that the whole set is
    // never unpacked at once.
    void addInBackground(std::function<NamedPictures()> draw);
    // nullptr when unknown. A replaced picture is a new object: whoever keeps the
    // old one (a texture made from it) can tell.
    std::shared_ptr<const Picture> find(std::string_view name) const;
    std::vector<std::string> names() const;
    // Rises whenever a picture is added or replaced.
    std::uint64_t version() const;

private:
    // Adds what the background drawing made, once it is done (waits for it).
    void settle() const;

    mutable std::atomic<bool> drawing_{false};
    mutable std::mutex mutex_;
    mutable std::future<NamedPictures> pending_;
    mutable NamedPictures pictures_;
    mutable std::uint64_t version_ = 0;
};

} // namespace engine
