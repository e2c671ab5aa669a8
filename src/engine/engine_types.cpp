#include "engine/engine_types.hpp"

#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/physics2d/physics2d.hpp"
#include "engine/registry.hpp"
#include "engine/render.hpp"
#include "engine/screen_switch.hpp"
#include "engine/ui.hpp"

namespace engine {

void registerEngineTypes() {
    [[maybe_unused]] Registry& r = Registry::get();
    // Each engine module registers its components here as it lands.
    registerAnimationTypes();
    registerAudioTypes();
    registerRenderTypes();
    registerUiTypes();
    registerPhysicsTypes();
    registerPhysics2DTypes();
    registerScreenSwitchTypes();
}

} // namespace engine
