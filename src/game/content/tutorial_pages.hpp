#pragma once
// The tutorial's pages, drawn by the game at first use from its own interface
// pictures: the stick on the left half, the camera drag on the right half, keys and
// the door, the dash, the view from above, hints, skills and the countdown.

#include <string>
#include <vector>

namespace game {

// The page picture names, in teaching order.
const std::vector<std::string>& tutorialPageNames();
// Draws them into the picture library (once; the game's pictures first).
void drawTutorialPages();

} // namespace game
