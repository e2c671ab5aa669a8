#pragma once
// PNG files of drawn frames (and of any RGBA image).

#include "engine/render/pictures.hpp"

#include <filesystem>
#include <string>

namespace engine {

// The PNG bytes of an RGBA image (8 bits per channel, no interlace).
std::string encodePng(const Bitmap& image);
// Reads an 8-bit RGB or RGBA PNG without interlace (what encodePng writes and most
// tools save); false with `error` naming the fault otherwise.
bool decodePng(const std::string& bytes, Bitmap& out, std::string& error);

bool writePng(const std::filesystem::path& file, const Bitmap& image, std::string& error);
bool readPng(const std::filesystem::path& file, Bitmap& out, std::string& error);

} // namespace engine
