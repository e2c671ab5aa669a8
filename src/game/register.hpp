#pragma once

namespace game {
// Registers every behaviour of the game with the engine's type registry, so scene
// files can create them. Safe to call more than once.
void registerTypes();
} // namespace game
