#pragma once
// The full-screen cover behind every change of view in a level scene. A caller
// shows the cover (FadeIMG), sets FadeState to "In" and names the change in
// Fade_From_To; the cover rises, the change is made at full cover, and the cover
// falls again:
//   "PlayerToLabyrinth"  character view -> the view from above
//   "LabyrinthToPlayer"  the view from above -> character view
//   "EndLevel"           hand over to the end door (EndDoor set by the pickups)
//   "ShowLevelToPlayer"  end of the level fly-over, play begins
//
// Scene layout: the controller sits on a direct child of the in-game screen; the
// pause button is child 6 of that screen and the view-switch button child 0 of its
// child 5. Both fades run on game time and stand still while the game is paused.

#include "engine/core/color.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>

namespace game {

class FadeController : public engine::Behaviour {
public:
    static engine::Ref<FadeController> instance;

    // The cover: an object with a full-screen image, set in the scene.
    engine::Ref<engine::GameObject> FadeIMG;
    // The cover's opacity, 0 ... 1.
    float alpha = 0.0f;
    // "In" (covering), "Out" (uncovering) or empty (idle).
    std::string FadeState;
    // The change to make at full cover.
    std::string Fade_From_To;
    // The character camera, the bird camera and the bird, taken on the first frame.
    engine::Ref<engine::GameObject> c_Cam;
    engine::Ref<engine::GameObject> b_Cam;
    engine::Ref<engine::GameObject> _bird;
    // The end door being entered; set by the pickups before "EndLevel".
    engine::Ref<engine::GameObject> EndDoor;
    // The pause button and the view-switch button, taken on the first frame.
    engine::Ref<engine::GameObject> pauseB;
    engine::Ref<engine::GameObject> SwitchB;
    // The body tint of the current view.
    engine::Color costume_R = engine::Color::black();
    // Switches to the view from above since the last level fly-over.
    std::int32_t count = 0;

    void start() override;
    void update() override;

    // Raises the cover by one frame; at full cover the change begins.
    void FadeIn();
    // Lowers the cover by one frame; hides it at the end.
    void FadeOut();
    // Makes the change named by Fade_From_To.
    engine::Task SetValues();

private:
    void setCoverOpacity();
    void toLabyrinth();
    void toPlayer();
    void endLevel();
    void showLevelToPlayer();
};

} // namespace game
