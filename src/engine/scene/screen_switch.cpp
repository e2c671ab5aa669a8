/*
 * Puts ScreenSwitch and its methods into the type registry under text names that data can refer
 * to.
 */
#include "engine/scene/screen_switch.hpp"

#include "engine/scene/registry.hpp"

namespace engine {

void registerScreenSwitchTypes() {
    Registry::get()
        .add<ScreenSwitch>("ScreenSwitch")
        .method("Show", &ScreenSwitch::Show)
        .method("Hide", &ScreenSwitch::Hide)
        .method("Toggle", &ScreenSwitch::Toggle);
}

} // namespace engine
