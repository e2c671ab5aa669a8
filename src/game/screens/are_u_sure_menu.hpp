#pragma once
// The confirmation dialog between a Restart or Menu button of the pause, lose and
// win menus and its effect. It reads the pressed flags of the pause menu's shared
// instance: Yes carries out the request (a restart behind the loading screen's fake
// progress, or the menu scene), No shows the asking menu again and clears every
// flag. It sits on a child of the dialog's root object; the Yes and No buttons hide
// the root themselves (scene data).

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

class AreUSureMenu : public engine::Behaviour {
public:
    // Filled on the first frame when empty.
    static engine::Ref<AreUSureMenu> instance;

    // Build index of the menu scene.
    static constexpr int kMenuScene = 1;

    void start() override;

    void AreUSure_YesButton();
    void AreUSure_NoButton();
};

} // namespace game
