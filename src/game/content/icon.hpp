#pragma once
// The game's icon, drawn by code: a maze seen from above on a rounded tile, with
// the character at its start, a coin on the way and the end door. Used for the
// window and, written out by the build, for the desktop menu.

#include "engine/render/pictures.hpp"

namespace game {

// A square RGBA picture `size` pixels across (16 or more), with a transparent outside.
engine::Bitmap drawIcon(int size);

} // namespace game
