/*
 * Fills the type registry by calling one registration function per engine module, in a fixed order
 * with nothing conditional; a new module's components reach the registry through this path once
 * its call is added here.
 */
#include "engine/engine_types.hpp"

#include "engine/anim/animation.hpp"
#include "engine/audio/audio.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics2d/physics2d.hpp"
#include "engine/scene/registry.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/screen_switch.hpp"
#include "engine/ui/ui.hpp"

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
