#include "engine/render/pictures.hpp"

#include <malloc.h>
#include <stdexcept>
#include <zlib.h>

namespace engine {

Picture::Picture(const Bitmap& image)
    : width_(image.width), height_(image.height), border_(image.border) {
    uLongf size = compressBound(static_cast<uLong>(image.rgba.size()));
    packed_.resize(size);
    // The fastest level: start-up packs every picture while the window opens, and
    // the higher levels save little on flat shapes.
    if (compress2(packed_.data(), &size, image.rgba.data(), static_cast<uLong>(image.rgba.size()),
                  1) != Z_OK) {
        throw std::runtime_error("a picture's pixels do not pack");
    }
    packed_.resize(size);
    packed_.shrink_to_fit();
}

Bitmap Picture::pixels() const {
    Bitmap out(width_, height_);
    out.border = border_;
    uLongf size = static_cast<uLongf>(out.rgba.size());
    if (uncompress(out.rgba.data(), &size, packed_.data(), static_cast<uLong>(packed_.size())) !=
            Z_OK ||
        size != out.rgba.size()) {
        throw std::runtime_error("a picture's pixels do not unpack");
    }
    return out;
}

PictureLibrary& PictureLibrary::get() {
    static PictureLibrary lib;
    return lib;
}

namespace {

void put(NamedPictures& pictures, std::string name, std::shared_ptr<const Picture> image) {
    for (auto& [n, img] : pictures) {
        if (n == name) {
            img = std::move(image);
            return;
        }
    }
    pictures.emplace_back(std::move(name), std::move(image));
}

} // namespace

void PictureLibrary::settle() const {
    // Once nothing is drawn in the background the library is the main thread's alone,
    // as it always was: no lock on the way of every frame's look-ups.
    if (!drawing_.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (pending_.valid()) {
        for (auto& [name, image] : pending_.get()) {
            ++version_;
            put(pictures_, std::move(name), std::move(image));
        }
    }
    drawing_.store(false, std::memory_order_release);
}

void PictureLibrary::add(std::string name, std::shared_ptr<const Bitmap> image) {
    settle();
    ++version_;
    put(pictures_, std::move(name),
        image ? std::make_shared<const Picture>(*image) : std::shared_ptr<const Picture>());
}

void PictureLibrary::addInBackground(std::function<NamedPictures()> draw) {
    settle();
    const std::lock_guard lock(mutex_);
    pending_ = std::async(std::launch::async, [draw = std::move(draw)] {
        NamedPictures out = draw();
        // The drawing's scratch was made and freed on other threads: hand it back
        // rather than keep it beside the pictures for the whole run.
        malloc_trim(0);
        return out;
    });
    drawing_.store(true, std::memory_order_release);
}

std::shared_ptr<const Picture> PictureLibrary::find(std::string_view name) const {
    settle();
    for (const auto& [n, img] : pictures_) {
        if (n == name) {
            return img;
        }
    }
    return nullptr;
}

std::vector<std::string> PictureLibrary::names() const {
    settle();
    std::vector<std::string> out;
    for (const auto& [n, img] : pictures_) {
        out.push_back(n);
    }
    return out;
}

std::uint64_t PictureLibrary::version() const {
    settle();
    return version_;
}

} // namespace engine
