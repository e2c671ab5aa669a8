#pragma once
// The store camera: turns around the preview as the pointer drags sideways.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

class MarketCamera : public engine::Behaviour {
public:
    // The point the camera turns around.
    engine::Ref<engine::GameObject> _Target;

    void lateUpdate() override;
};

} // namespace game
