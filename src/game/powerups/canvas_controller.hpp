#pragma once
// The in-game screen's behaviour, on the screen's root: the view-switch button, the
// counters of stored hint and time charges with their badges, the level's coin
// counter, the notices the pickups show (find the keys, return to the game area),
// the folding skills menu with its three skill buttons, the Ghost skill with its
// gauge, and the dash button.
//
// Screen layout: child 5 holds the buttons (child 0 view switch, child 3 dash, whose
// child 0 is the dash cooldown ring), child 6 is the pause button, child 10 the key
// counter. The skill buttons are the children of SkillsParent, named "GhostSkill",
// "DoubleDash" and "HealthBarBig" (other children are left alone by the refresh);
// each has an image, a clip player with the clips "Skill<n>Open" / "Skill<n>Close"
// (n its 1-based position) and, on its child 1, the label of its stored charges.

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <string>

namespace engine {
class Image;
class Text;
} // namespace engine

namespace game {

class FadeController;

class CanvasController : public engine::Behaviour {
public:
    static engine::Ref<CanvasController> _canvasController;

    // Found on the first frame by searching the scene.
    engine::Ref<FadeController> _fadeController;
    // The Ghost gauge (full when Ghost starts).
    engine::Ref<engine::Image> ghostCoolDown;
    // Counts of the stored time ("AddTime") and hint ("Hint") charges.
    engine::Ref<engine::Text> timeNo_Text;
    engine::Ref<engine::Text> hintNo_Text;
    // The count badges of the hint and time buttons, and their pictures: Orange
    // while the count is above 0, More at 0.
    engine::Ref<engine::GameObject> hint_CountIMG;
    engine::Ref<engine::GameObject> time_CountIMG;
    std::string Orange;
    std::string More;
    // Coins collected in this level.
    engine::Ref<engine::Text> _coinText;
    // The skills menu: its buttons are the children of SkillsParent.
    engine::Ref<engine::GameObject> SkillsParent;
    bool _isOpen = false;
    // True while the last view switch asked for the view from above.
    bool switchCamLevel = false;
    engine::Ref<engine::GameObject> PauseMenu;
    // Notices shown and hidden by the pickups and hazards.
    engine::Ref<engine::GameObject> FindKeyIMG;
    engine::Ref<engine::GameObject> ReturnToGameAreaIMG;

    void start() override;

    // The stored "AddTime" / "Hint" count into its label ("9+" from 10 on).
    void SetTimeNoText();
    void SetHintNoText();
    // Both counters, their visibility and their badges.
    void CheckRights();
    // The level's coin counter from the game manager.
    void WriteInLevelCoin();
    // The view-switch button: character view <-> the view from above.
    void SwitchCam();

    // The skills button: opens the menu (buttons touchable, pop-open clips, refresh)
    // or closes it; an opened menu closes itself after 5 s of game time.
    void Pressed_SkillsMenu();
    // The auto-close: ends when the menu is closed by other means; closes it once
    // more than 5 s of game time have gone by.
    engine::Task CloseMenuSkill();
    // Every skill button's charge label ("9+" from 10 on) and tint (opaque with a
    // charge stored, 0.3 opacity without).
    void CheckSkill();
    // The skill buttons. Each spends one stored charge, and does nothing while its
    // skill is on or without a charge.
    void Pressed_GhostSkill();
    void Pressed_DoubleDash();
    void Pressed_HealthBarBig();
    // One step of a running Ghost: the gauge drains by 1 % per second of game time;
    // once empty the walls are solid again.
    void GhostTime();
    // The dash button: dashes only with the cooldown ring full; with double dash
    // every other press leaves the ring full.
    void Pressed_DashButton();
};

// A stored charge count as the counters show it: the number, or "9+" from 10 on.
std::string chargeCountText(int count);

} // namespace game
