#pragma once

namespace game {
// Registers every behaviour of the game with the engine's type registry, so scene
// files can create them. Safe to call more than once. Only the types: a run, test or
// tool that loads and plays scenes calls game::startUp() (startup.hpp) instead.
void registerTypes();
} // namespace game
