#pragma once

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

// On every level object: the level's countdown length in whole seconds.
class LevelTime : public engine::Behaviour {
public:
    static engine::Ref<LevelTime> instance;

    std::int32_t _time = 0;

    void awake() override;
};

} // namespace game
