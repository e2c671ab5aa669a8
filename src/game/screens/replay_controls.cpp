#include "game/screens/replay_controls.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/window.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "game/state/replay.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace game {

engine::Ref<ReplayControls> ReplayControls::instance;

namespace {

constexpr int kHomeScene = 1;

ReplayPlayer& player() {
    return ReplayPlayer::shared();
}

// The button a pointer on `hit` presses among `root`'s elements: the nearest live
// Button from the hit element up, when the hit element lies under `root`.
engine::Button* nearestButton(engine::GameObject* hit, const engine::GameObject& root) {
    engine::Button* button = nullptr;
    for (engine::GameObject* o = hit; o; o = o->parent()) {
        if (!button) {
            if (auto* b = o->getComponent<engine::Button>(); b && b->isActiveAndEnabled()) {
                button = b;
            }
        }
        if (o == &root) {
            return button;
        }
    }
    return nullptr; // not one of the controls
}

// While the replay is paused no frame runs, so no input phase hands the controls the
// player's events: the engine's idle call takes them from the platform instead.
void listenWhilePaused(bool on) {
    engine::Engine* eng = engine::Engine::current();
    if (!eng) {
        return;
    }
    if (!on) {
        eng->setIdle({});
        return;
    }
    const bool window = !eng->options().headless;
    eng->setIdle([window] {
        for (const engine::InputEvent& e : engine::input().takeQueued()) {
            if (ReplayControls* shown = ReplayControls::instance.get()) {
                shown->liveInput(e);
            }
        }
        if (window) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

} // namespace

ReplayControls* ReplayControls::create(End end) {
    if (ReplayControls* old = instance.get()) {
        old->close();
    }
    engine::World& world = *engine::World::current();
    engine::GameObject* root = engine::instantiateTemplate(world, "replay_controls");
    ReplayControls* controls = root ? root->getComponent<ReplayControls>() : nullptr;
    if (!controls) {
        if (root) {
            world.removeImmediately(*root);
        }
        return nullptr;
    }
    // The replay loads its own scene; the controls stay over it.
    world.keepAcrossLoads(*root);
    controls->end_ = end;
    instance = controls;
    return controls;
}

ReplayControls* ReplayControls::open(End end) {
    ReplayControls* controls = create(end);
    if (controls) {
        player().setLiveInput([](const engine::InputEvent& e) {
            if (ReplayControls* shown = instance.get()) {
                shown->liveInput(e);
            }
        });
        listenWhilePaused(true);
        if (player().playing()) {
            controls->showFromTheAttempt();
        }
        controls->refresh();
    }
    return controls;
}

namespace {

// A replay's own recording may hold the press that started a replay then (the attempt's
// recording goes on after it): played back, that press must leave the replay alone.
bool replayAlreadyPlaying(std::string& error) {
    if (player().playing()) {
        error = "a replay is already playing";
        return true;
    }
    return false;
}

} // namespace

// Opens the controls, then starts the replay through `start`; with no controls no
// replay starts, since it could not be left.
bool ReplayControls::playWith(End end, std::string& error,
                              const std::function<bool(std::string&)>& start) {
    if (replayAlreadyPlaying(error)) {
        return false;
    }
    // Made before the replay's scene load so that they are kept across it.
    ReplayControls* controls = open(end);
    if (!controls) {
        error = "the replay controls (templates/replay_controls.json) could not be built";
        return false;
    }
    if (!start(error)) {
        controls->close();
        return false;
    }
    controls->showFromTheAttempt();
    return true;
}

bool ReplayControls::playLastAttempt(End end, std::string& error) {
    return playWith(end, error, [](std::string& e) { return player().startLastAttempt(e); });
}

bool ReplayControls::playFile(const std::filesystem::path& file, End end, std::string& error) {
    return playWith(end, error, [&file](std::string& e) { return player().start(file, e); });
}

void ReplayControls::holdDrawing(bool held) {
    if (held != holding_) {
        holding_ = held;
        engine::Window::holdDrawing(held);
    }
}

void ReplayControls::showFromTheAttempt() {
    // A recording runs from its level scene's load: earlier attempts at the scene's
    // levels, and this one's fly-over, come first. They run at once, undrawn; the
    // replay shows the attempt from its skill shop on.
    skipTo_ = player().attemptStartFrame();
    if (skipTo_ > player().framesPlayed() && skipTo_ < player().frameCount()) {
        holdDrawing(true);
        player().skipTo(skipTo_);
    }
}

void ReplayControls::awake() {
    if (!instance) {
        instance = this;
    }
}

void ReplayControls::onDestroy() {
    holdDrawing(false);
    if (instance.get() == this) {
        instance = {};
        player().setLiveInput({});
        listenWhilePaused(false);
    }
}

void ReplayControls::update() {
    if (over_) {
        return;
    }
    if (player().finished()) {
        replayOver();
        return;
    }
    if (player().playing()) {
        seenPlaying_ = true;
        if (holding_ && !leaving_ && player().framesPlayed() + 1 >= skipTo_) {
            holdDrawing(false); // this frame is the attempt's first shown
        }
    } else if (seenPlaying_) {
        // Stopped, or its scene would not load: nothing more to show.
        close();
        return;
    }
    refresh();
}

void ReplayControls::refresh() {
    if (engine::Slider* bar = replayProgress.get()) {
        bar->setValueWithoutNotify(progress());
    }
    if (engine::Image* pause = replayPause.get()) {
        pause->sprite = player().paused() ? continueSprite : pauseSprite;
    }
}

float ReplayControls::progress() const {
    const ReplayPlayer& p = player();
    const std::uint64_t from = std::min(skipTo_, p.frameCount());
    if (p.finished()) {
        return 1.0f;
    }
    if (p.frameCount() <= from || p.framesPlayed() <= from) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(static_cast<double>(p.framesPlayed() - from) /
                                         static_cast<double>(p.frameCount() - from)),
                      0.0f, 1.0f);
}

void ReplayControls::Pressed_ReplayPause() {
    if (over_ || leaving_ || !player().playing()) {
        return;
    }
    player().setPaused(!player().paused());
    // A paused replay runs no frames of the game, so the picture changes now.
    refresh();
}

void ReplayControls::Pressed_ReplayExit() {
    if (over_) {
        if (end_ == End::Quit) {
            if (engine::Engine* eng = engine::Engine::current()) {
                eng->quit();
            }
        }
        return;
    }
    switch (end_) {
    case End::Quit:
        player().stop();
        if (engine::Engine* eng = engine::Engine::current()) {
            eng->quit();
        }
        close();
        break;
    case End::BackToLevels:
        player().stop();
        close();
        goHome();
        break;
    case End::BackToMenu:
        // The menu is where the attempt ended: run the rest of the replay at once,
        // undrawn (the picture of the moment of the exit stays meanwhile).
        leaving_ = true;
        holdDrawing(true);
        player().setPaused(false);
        player().skipToEnd();
        if (player().finished()) {
            replayOver();
        }
        break;
    }
}

void ReplayControls::replayOver() {
    if (over_) {
        return;
    }
    over_ = true;
    if (engine::Slider* bar = replayProgress.get()) {
        bar->setValueWithoutNotify(1.0f);
    }
    switch (end_) {
    case End::Quit:
        // The last frame stays on screen under the controls; only exit is left, and
        // live input now reaches the interface the usual way.
        if (engine::Image* pause = replayPause.get()) {
            pause->gameObject().setActive(false);
        }
        if (auto* canvas = gameObject().getComponent<engine::Canvas>()) {
            canvas->pointerRouting = true;
        }
        break;
    case End::BackToMenu:
        close();
        break;
    case End::BackToLevels:
        close();
        goHome();
        break;
    }
}

// Once the replay has handed the world back, the level it showed must not play on
// with the player's own settings and records while a background load reads the
// home scene: the home scene takes its place at the very next frame.
void ReplayControls::goHome() {
    if (!engine::scenes().loadSceneAtNextFrame(kHomeScene)) {
        engine::log::warning("replay: cannot go back to the level pages: " +
                             engine::scenes().lastError());
    }
}

void ReplayControls::close() {
    presses_.clear();
    holdDrawing(false);
    leaving_ = false;
    if (instance.get() == this) {
        instance = {};
        player().setLiveInput({});
        listenWhilePaused(false);
    }
    world().remove(gameObject());
}

engine::Button* ReplayControls::buttonAt(glm::vec2 screen) const {
    engine::Graphic* hit = engine::ui::graphicAt(world(), screen);
    return hit ? nearestButton(&hit->gameObject(), gameObject()) : nullptr;
}

void ReplayControls::liveInput(const engine::InputEvent& e) {
    using Kind = engine::InputEvent::Kind;
    const bool mouse = e.kind == Kind::MouseDown || e.kind == Kind::MouseUp;
    const auto same = [&](const Press& p) {
        return p.mouse == mouse && (mouse || p.finger == e.finger);
    };
    switch (e.kind) {
    case Kind::TouchDown:
    case Kind::MouseDown:
        if (mouse && e.button != 0) {
            return;
        }
        std::erase_if(presses_, same);
        if (engine::Button* b = buttonAt(e.position); b && b->interactable) {
            presses_.push_back({mouse, e.finger, engine::Ref<engine::Button>(b)});
        }
        break;
    case Kind::TouchUp:
    case Kind::MouseUp: {
        if (mouse && e.button != 0) {
            return;
        }
        const auto it = std::find_if(presses_.begin(), presses_.end(), same);
        if (it == presses_.end()) {
            return;
        }
        engine::Button* pressed = it->button.get();
        presses_.erase(it);
        // A click: lifted over the button it went down on.
        if (pressed && pressed->isActiveAndEnabled() && buttonAt(e.position) == pressed) {
            pressed->click();
        }
        break;
    }
    case Kind::TouchCancel:
        std::erase_if(presses_, same);
        break;
    case Kind::FocusLost:
        presses_.clear();
        break;
    case Kind::KeyDown:
        if (e.key == engine::Key::Space) {
            Pressed_ReplayPause();
        } else if (e.key == engine::Key::Escape) {
            Pressed_ReplayExit();
        }
        break;
    default:
        break;
    }
}

} // namespace game
