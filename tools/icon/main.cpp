// mazewing-icon: writes the game's icon as a PNG, for the desktop menu.

#include "engine/render/screenshot.hpp"
#include "engine/core/text.hpp"
#include "game/content/icon.hpp"

#include <iostream>
#include <string>

// Exit codes tell a script what went wrong: 2 for bad arguments, 1 when the picture could not be
// written, 0 on success.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: mazewing-icon OUT.png [SIZE]\n";
        return 2;
    }
    int size = 256;
    if (argc == 3) {
        const auto n = engine::parseInt32(argv[2]);
        // The test for a failed parse comes first, so the value is read only when there is one.
        // Both 16 and 2048 are accepted.
        if (!n || *n < 16 || *n > 2048) {
            std::cerr << "mazewing-icon: SIZE needs a number of pixels from 16 to 2048, got '"
                      << argv[2] << "'\n";
            return 2;
        }
        size = *n;
    }
    std::string error;
    if (!engine::writePng(argv[1], game::drawIcon(size), error)) {
        std::cerr << "mazewing-icon: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}
