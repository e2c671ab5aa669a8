#pragma once
// The home screen's picture tutorial: pages leafed with Previous and Next, left with
// the Exit button that only the last page shows. On the very first run it opens by
// itself and seeds the store's owned and equipped items, and leaving it leads into
// the settings panel, whose closing ends the first run (UIButtons::Settings_Close).

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Image;
class Text;
} // namespace engine

namespace game {

class TutorialManager : public engine::Behaviour {
public:
    engine::Ref<engine::Image> currentPage_Image;
    // Picture names, in order.
    std::vector<std::string> pages;
    // What each page says under its picture (may be shorter than pages).
    std::vector<std::string> captions;
    engine::Ref<engine::Text> caption;
    std::int32_t currentPage = 0;
    engine::Ref<engine::GameObject> exitButton;
    engine::Ref<engine::GameObject> TutorialUI_parent;
    // The settings panel shown after the first-run tutorial.
    engine::Ref<engine::GameObject> Graphic_Menu;
    // Home buttons hidden while the tutorial is open.
    engine::Ref<engine::GameObject> CenterButton;
    engine::Ref<engine::GameObject> LeftButton;
    engine::Ref<engine::GameObject> Spin;
    engine::Ref<engine::GameObject> RateUs;
    bool Check_FirstTutor = false;

    void awake() override;
    void start() override;

    void Check_Save();
    void Pressed_OpenTutorial();
    void Pressed_NextPage();
    void Pressed_PreviousPage();
    void CheckExit();
    void Pressed_ExitButton();

private:
    void showPage();
    void setHomeButtons(bool shown);
};

} // namespace game
