#pragma once
// Hints: each press of the hint button spends one stored "Hint" and lights the next
// piece of the current level's path (its material becomes the lit one and its marker,
// child 0, shows). Without a stored hint the press asks for a rewarded advert worth
// one. The level reset unlights the path again.

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Material;
}

namespace game {

class Hint : public engine::Behaviour {
public:
    // The first hints behaviour, filled at creation.
    static engine::Ref<Hint> instance;

    std::shared_ptr<engine::Material> hint_shader;                   // a lit piece's material
    std::shared_ptr<engine::Material> normal_Shader;                 // the maze's plain material
    std::vector<engine::Ref<engine::GameObject>> currentLevel_Hints; // in path order
    bool changed = false; // a piece was lit by the current press
    int s = 0;            // stored "CurrentLevel" mod 9

    // Asks the advert controller for a rewarded video worth one hint ("Hint +1"), on
    // behalf of the in-game screen's object (the object the reward refreshes). True
    // when the request was made; the press then hides the in-game screen and releases
    // the stick until the advert ends. Without an advert controller nothing is asked
    // and the press leaves the screen as it is. Replaceable (tests).
    static std::function<bool(engine::GameObject* inGameScreen)> requestAdvert;
    // Counts a press that had a hint to spend, for analytics.
    static std::function<void()> countPress;

    void awake() override;

    // After 1 s of real time, selects the current level's path from the level hub.
    engine::Task GetHints();
    // The hint button.
    void Show_Hint();
    // Every piece of the current path back to the plain material, its marker hidden.
    void ResetHints();
};

// Sets "BirdRim" on the maze's plain material (the hints' normal_Shader): 1 lights
// the maze's edges for the view from above, 0 for the character's view.
void setBirdRim(float value);

} // namespace game
