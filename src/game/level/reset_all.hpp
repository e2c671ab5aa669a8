#pragma once
// The full restart of an attempt (the confirmation dialog's Yes for a restart) and
// the touch-stick reset that every part taking input away from the stick calls.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

class ResetAll : public engine::Behaviour {
public:
    // Filled on the first frame when empty.
    static engine::Ref<ResetAll> instance;

    void start() override;

    // Releases the stick, puts the character back on its feet and in control, and
    // resets the level.
    void ResetLevel();
    // Releases and re-arms the stick and hides it; with BirdJoy 1 it is shown again
    // unless the view from above is on.
    void Joystick_Reset(std::int32_t BirdJoy);
};

} // namespace game
