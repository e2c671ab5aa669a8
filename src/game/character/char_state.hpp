#pragma once
// The character's movement record: written by the touch stick, read by movement,
// animation, the dash and the hit reaction. It lives on the character object, and
// other behaviours find the character's own behaviours through its shared instance.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

class CharState : public engine::Behaviour {
public:
    // The first character's record, filled on its first frame.
    static engine::Ref<CharState> instance;

    // Stick released; set on the first frame.
    bool Idle = false;
    // Stick held: the character is driven.
    bool Moving = false;
    // The animation's "MovementSpeed": the stick's signed vertical value while held,
    // 0 when released.
    float MovementSpeed = 0.0f;
    // A hit reaction is playing; obstacles do no further damage meanwhile.
    bool ReceivingAnUpperCut = false;

    void start() override;
};

} // namespace game
