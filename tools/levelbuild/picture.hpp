#pragma once
// Pictures of a level's map for designers: a PNG (tiles as coloured squares, the
// hint path's pieces in alternating tints, numbered by their order) or a text
// picture (the map with the route drawn as '*').

#include "levelbuild/validate.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace levelbuild {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3
};

Image drawLevel(const CheckedLevel& level, int tilePixels = 16);
// A PNG file's bytes (uncompressed deflate blocks; every reader takes them).
std::vector<std::uint8_t> encodePng(const Image& image);
std::string textPicture(const CheckedLevel& level);

} // namespace levelbuild
