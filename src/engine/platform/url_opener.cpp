/*
 * Hands web addresses to SDL's opener, or only logs them while headless. openUrl first puts the
 * address through isWebAddress, then remembers it for lastOpenedUrl, and last consults the flag
 * that setUrlOpenerHeadless sets.
 */
#include "engine/platform/url_opener.hpp"

#include "engine/core/log.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace engine {

namespace {
std::string lastUrl;
bool headlessOpener = true;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}
} // namespace

bool isWebAddress(std::string_view address) {
    const bool scheme =
        startsWithNoCase(address, "https://") || startsWithNoCase(address, "http://");
    const bool clean = std::none_of(address.begin(), address.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) ||
               std::iscntrl(static_cast<unsigned char>(c));
    });
    return scheme && clean && address.find("://") + 3 < address.size();
}

bool openUrl(std::string_view address) {
    const std::string text(address);
    if (!isWebAddress(address)) {
        log::warning("url: '" + text + "' is not an http or https address; not opened");
        return false;
    }
    // Stored before opening, so an address SDL fails to open is still reported, while a refused
    // one leaves the previous value.
    lastUrl = text;
    if (headlessOpener) {
        log::info("url: open " + text + " (headless: not opened)");
        return true;
    }
    if (SDL_OpenURL(text.c_str()) != 0) {
        log::warning("url: cannot open " + text + ": " + SDL_GetError());
        return false;
    }
    log::info("url: opened " + text);
    return true;
}

void setUrlOpenerHeadless(bool headless) {
    headlessOpener = headless;
}

const std::string& lastOpenedUrl() {
    return lastUrl;
}

} // namespace engine
