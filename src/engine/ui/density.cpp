#include "engine/ui/density.hpp"

#include <algorithm>

namespace engine::ui {

namespace {
float dpiNow = 0.0f;
}

void setDisplayDpi(float dpi) {
    // Displays that report nonsense (0, or thousands) are taken as unknown.
    dpiNow = dpi >= 50.0f && dpi <= 1000.0f ? dpi : 0.0f;
}

float displayDpi() {
    return dpiNow;
}

float densityLimited(float pixelScale) {
    if (dpiNow <= 0.0f) {
        return pixelScale;
    }
    return std::clamp(dpiNow / kUnitsPerInch, 0.5f * pixelScale, pixelScale);
}

} // namespace engine::ui
