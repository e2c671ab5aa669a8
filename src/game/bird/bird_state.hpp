#pragma once
// The bird's flight record: written by the fly button, read by the flight, the
// bird's animation and the banking control.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

class BirdState : public engine::Behaviour {
public:
    // The first bird's record, filled on its first frame.
    static engine::Ref<BirdState> instance;

    bool Idle = false;     // the fly button is up
    bool Flying = false;   // flapping
    bool Floating = false; // gliding
    bool Moving = false;   // the bird moves forward

    void start() override;

    // The shared record; before the bird's first frame, the record on the bird of the
    // level hub. nullptr without a bird.
    static BirdState* current();
};

} // namespace game
