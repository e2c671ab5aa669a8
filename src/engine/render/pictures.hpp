#pragma once
// Pictures: RGBA images for the interface (icons, buttons, rings, bars), kept by
// name; the game adds its own at start-up.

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

using NamedPictures = std::vector<std::pair<std::string, std::shared_ptr<const Bitmap>>>;

class PictureLibrary {
public:
    static PictureLibrary& get();
    void add(std::string name, std::shared_ptr<const Bitmap> image);
    // Runs `draw` on a worker thread and adds what it returns, in order, before any
    // other call of the library goes on: start-up draws its pictures while the
    // window opens, and the first frame that needs one waits for the rest.
    void addInBackground(std::function<NamedPictures()> draw);
    // nullptr when unknown.
    std::shared_ptr<const Bitmap> find(std::string_view name) const;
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
