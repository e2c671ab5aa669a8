#pragma once

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <vector>

namespace game {

// Data holder on a level object: the level's hint path as 1-based piece numbers
// within the level's maze object, in the order the hints reveal them.
class HintNumbers : public engine::Behaviour {
public:
    // The first path holder, filled at creation.
    static engine::Ref<HintNumbers> instance;

    std::vector<std::int32_t> hint_Numbers;

    void awake() override;
};

} // namespace game
