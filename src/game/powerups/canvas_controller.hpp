#pragma once
// The in-game screen's behaviour, on the screen's root: the view-switch button, the
// counters of stored hint and time charges with their badges, the level's coin
// counter, and the notices the pickups show (find the keys, return to the game
// area). The skills menu, the skill buttons and the dash button belong here too.
//
// Screen layout: child 5 holds the buttons (child 0 view switch, child 3 dash),
// child 6 is the pause button, child 10 the key counter.

#include "engine/ref.hpp"
#include "engine/world.hpp"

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
};

// A stored charge count as the counters show it: the number, or "9+" from 10 on.
std::string chargeCountText(int count);

} // namespace game
