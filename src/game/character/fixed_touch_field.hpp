#pragma once
// A touch area that measures how far the finger on it moved since the previous
// frame; the cameras orbit by it.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec2.hpp>

#include <cstdint>

namespace game {

class FixedTouchField : public engine::Behaviour {
public:
    static engine::Ref<FixedTouchField> instance;

    // Screen-pixel movement of the finger since the previous frame; zero when not
    // pressed.
    glm::vec2 TouchDist{0.0f};
    // The finger's position at the previous frame.
    glm::vec2 PointerOld{0.0f};
    // The pointer id of the touch that went down on the area.
    std::int32_t PointerId = 0;
    bool Pressed = false;

    void start() override;
    void update() override;
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
};

} // namespace game
