#pragma once

#include "engine/scene/world.hpp"

#include <cstdint>
#include <vector>

namespace game {

// Data holder on a level object: the level's hint path as 1-based piece numbers
// within the level's maze object, in the order the hints reveal them.
class HintNumbers : public engine::Behaviour {
public:
    std::vector<std::int32_t> hint_Numbers;
};

} // namespace game
