#pragma once
// The player bot's side trips at the start of a level's run, through the screen like
// a player: presses of the hint button (`--hints K`), and a flight in the view from
// above (`--bird S`: the view switch, the fly button held S seconds while a second
// finger swipes on the right half to turn and bank, the view switch back).

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Engine;
class GameObject;
} // namespace engine

namespace app {

struct BotChores {
    int hints = 0;            // hint presses when the run starts
    double birdSeconds = 0.0; // seconds of flight in the view from above; 0 = none
};
// What every level the bot plays begins with (set once from the command line).
void setBotChores(const BotChores& chores);
const BotChores& botChores();

class BotTrips {
public:
    explicit BotTrips(engine::Engine& eng) : eng_(eng) {}

    // Plays this frame of the trips; true while they keep the character waiting.
    bool busy();
    // Presses of the hint button that spent a stored hint.
    int hintsSpent() const { return spent_; }
    // Seconds the bird was held flying.
    double flown() const { return flown_; }

private:
    enum class Step { Hints, ToBird, WaitBird, Fly, ToCharacter, WaitCharacter, Done };

    void touch(int kind, std::int64_t finger, glm::vec2 at);
    // A tap on `element` (down now, up next frame); false when it is not on screen.
    bool tap(engine::GameObject* element);
    bool viewSettled() const;

    engine::Engine& eng_;
    Step step_ = Step::Hints;
    bool started_ = false;
    bool tapUp_ = false;
    glm::vec2 tapAt_{0.0f};
    int pressed_ = 0;
    int spent_ = 0;
    int lastStored_ = 0;
    double since_ = 0.0;
    double flown_ = 0.0;
    bool flying_ = false;
    glm::vec3 birdFrom_{0.0f};
    glm::vec2 swipeAt_{0.0f};
    float swipeDir_ = 1.0f;
    double swipeTurn_ = 0.0;
};

} // namespace app
