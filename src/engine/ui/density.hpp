#pragma once
// The display's pixel density as an input to the canvas scale. Canvases scale with
// the screen's size in pixels; on a large screen of low density that makes every
// button and text physically large. Knowing the density, a canvas unit is kept to
// at most 1/kUnitsPerInch of an inch (what a phone-shaped 540x960 window on a
// standard 96-dpi desktop shows), shrinking by at most half. Offscreen pictures and
// headless runs have no density and scale by pixels alone.

namespace engine::ui {

inline constexpr float kUnitsPerInch = 192.0f;

// Pixels per inch of the display the interface is shown on; 0 when unknown.
void setDisplayDpi(float dpi);
float displayDpi();

// `pixelScale` (a canvas's scale from the screen size) with the density's limit.
float densityLimited(float pixelScale);

} // namespace engine::ui
