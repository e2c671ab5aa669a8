#pragma once
// Shows and hides its own object: lets scene data (a button's press) open and close
// a panel without a behaviour of its own.

#include "engine/scene/world.hpp"

namespace engine {

class ScreenSwitch : public Component {
public:
    void Show() { gameObject().setActive(true); }
    void Hide() { gameObject().setActive(false); }
    void Toggle() { gameObject().setActive(!gameObject().activeSelf()); }
};

void registerScreenSwitchTypes();

} // namespace engine
