#include "engine/render/pictures.hpp"

namespace engine {

PictureLibrary& PictureLibrary::get() {
    static PictureLibrary lib;
    return lib;
}

void PictureLibrary::add(std::string name, std::shared_ptr<const Bitmap> image) {
    ++version_;
    for (auto& [n, img] : pictures_) {
        if (n == name) {
            img = std::move(image);
            return;
        }
    }
    pictures_.emplace_back(std::move(name), std::move(image));
}

std::shared_ptr<const Bitmap> PictureLibrary::find(std::string_view name) const {
    for (const auto& [n, img] : pictures_) {
        if (n == name) {
            return img;
        }
    }
    return nullptr;
}

std::vector<std::string> PictureLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& [n, img] : pictures_) {
        out.push_back(n);
    }
    return out;
}

} // namespace engine
