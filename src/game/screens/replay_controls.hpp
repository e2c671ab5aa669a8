#pragma once
// The controls over a replay playing in the game: the "REPLAY" label, a progress bar,
// pause / continue and exit, drawn above every screen of the level being replayed.
//
// The replay's recorded touches drive the game below, exactly as in the attempt; the
// player's own fingers (and mouse and keys) reach only these controls. Their canvas is
// never routed to (Canvas::pointerRouting off), so a recorded touch that lands where a
// control lies still reaches the game's element beneath; the replay player hands the
// live events to liveInput(), which presses the controls' buttons itself.
//
// Built from assets/templates/replay_controls.json, kept across the scene load that
// starts the replay, and removed when the replay is over. What "over" leads to depends
// on where the replay was asked for (End).

#include "engine/input/input.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class Image;
class Slider;
} // namespace engine

namespace game {

class ReplayControls : public engine::Behaviour {
public:
    enum class End {
        // A replay file opened in a window: the last frame stays on screen; exit quits.
        Quit,
        // The win or lose menu's REPLAY: the replay's end is that menu again, so exit
        // runs the rest of the replay at once to reach it.
        BackToMenu,
        // A level's best attempt from the level pages: back to the home scene.
        BackToLevels,
    };

    // The controls shown (one at a time).
    static engine::Ref<ReplayControls> instance;

    engine::Ref<engine::Slider> replayProgress;
    engine::Ref<engine::Image> replayPause;
    engine::Ref<engine::GameObject> replayExit;
    // The pause button's picture while the replay plays, and while it is paused.
    std::string pauseSprite = "pause";
    std::string continueSprite = "play";

    // Plays the attempt just made, or a stored replay file, under new controls. False
    // with `error` when the replay is refused; then nothing changes.
    static bool playLastAttempt(End end, std::string& error);
    static bool playFile(const std::filesystem::path& file, End end, std::string& error);
    // Controls over a replay the caller has already started (a replay file named on
    // the command line).
    static ReplayControls* open(End end);

    void awake() override;
    void update() override;
    void onDestroy() override;

    // Pause button: pauses, or continues a paused replay.
    void Pressed_ReplayPause();
    // Exit button: leaves the replay (see End).
    void Pressed_ReplayExit();

    // A live event while the replay plays: fingers and the mouse's left button press
    // the controls' buttons; Space pauses or continues, Escape leaves.
    void liveInput(const engine::InputEvent& e);

    End end() const { return end_; }
    // How much of the attempt has played, 0 ... 1 (what the progress bar shows).
    float progress() const;
    // The replay is over and its end has been carried out.
    bool over() const { return over_; }

private:
    static ReplayControls* create(End end);
    void refresh();
    void replayOver();
    void goHome();
    void close();
    engine::Button* buttonAt(glm::vec2 screen) const;

    struct Press {
        bool mouse = false;
        std::int64_t finger = 0;
        engine::Ref<engine::Button> button;
    };
    std::vector<Press> presses_;
    End end_ = End::BackToMenu;
    void holdDrawing(bool held);
    static bool playWith(End end, std::string& error,
                         const std::function<bool(std::string&)>& start);
    void showFromTheAttempt();

    bool leaving_ = false;     // exit asked while the replay runs on to its end
    bool holding_ = false;     // this holds the windows' drawing
    std::uint64_t skipTo_ = 0; // the first frame shown
    bool over_ = false;
    bool seenPlaying_ = false;
};

} // namespace game
