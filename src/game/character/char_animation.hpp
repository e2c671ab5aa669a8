#pragma once
// Feeds the character's animation controller from its movement record after every
// frame, and fires the two one-shot reactions: the hit reaction and the dash. Firing
// either switches normal movement off; clearing the hit reaction switches it back
// on. The hit and dash clips call back at their ends through animation events.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <string>

namespace engine {
class Animator;
}

namespace game {

class CharAnimation : public engine::Behaviour {
public:
    CharAnimation();

    // The character's animation controller, taken on the first frame.
    engine::Ref<engine::Animator> _animator;

    void start() override;
    void lateUpdate() override;

    // "ReceivingAnUpperCut" or "Dash"; any other text does nothing.
    void SetTrigger(std::string _anim);
    // "ReceivingAnUpperCut"; any other text does nothing.
    void ResetTrigger(std::string _anim);
    // Copies Idle, Moving and MovementSpeed of the movement record to the controller.
    void SetAnim();

private:
    // Parameter identifiers, computed once from their names.
    int idle_;
    int moving_;
    int movementSpeed_;
    int receivingAnUpperCut_;
    int dash_;
};

} // namespace game
