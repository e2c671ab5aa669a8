#pragma once
// The game's models, built by code: characters, birds, the end door, pickups,
// hazards and maze pieces, registered in the MeshLibrary by name.

#include <string>
#include <vector>

namespace game::content {

// Registers every model mesh (safe to call more than once).
void registerModels();

// Names of the registered body meshes of the characters and birds, by model:
// characterBodies()[model][variant].
const std::vector<std::vector<std::string>>& characterBodies();
const std::vector<std::vector<std::string>>& birdBodies();

} // namespace game::content
