#pragma once
// The lose menu of a level scene, on the menu's root object. Shown when the
// countdown runs out or one second after the character dies; its advert button
// offers 30 more seconds after a time-out and a new life after a death.
//
// Scene layout: the advert button's label is the Text on child 0 of the menu's
// child 5.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>

namespace game {

// What the advert button offers with `secondsLeft` on the countdown: 30 more seconds
// when time ran out (0 or less), a new life otherwise.
std::string watchAdLabel(std::int32_t secondsLeft);
// The reward a watched advert gives then: "Time +30" below 1 second, else "Reborn".
std::string watchAdReward(std::int32_t secondsLeft);

class LoseMenu : public engine::Behaviour {
public:
    // Filled on the first frame when empty.
    static engine::Ref<LoseMenu> instance;

    void start() override;
    // The menu is shown: the advert button's label and the lose sound.
    void onEnable() override;

    // Asks for a rewarded advert that continues the lost attempt.
    void Pressed_WatchAds();
    // The dialog's Yes to a restart asked here: back into play. The menu itself
    // stays as it is (its Restart button has already hidden it).
    void LoseMenuExit();
    void Pressed_RestartButton();
    void Pressed_MenuButton();
    // REPLAY: plays the attempt just made; its end is this menu again.
    void Pressed_ReplayButton();
};

} // namespace game
