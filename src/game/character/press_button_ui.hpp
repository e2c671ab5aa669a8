#pragma once
// Swaps a button's pressed and unpressed pictures while a finger is on it.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

class PressButtonUI : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Pressed_Obj;
    engine::Ref<engine::GameObject> Not_Pressed_Obj;

    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
};

} // namespace game
