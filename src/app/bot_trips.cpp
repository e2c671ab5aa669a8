/*
 * Plays the bot's side trips as a state machine that moves at most one step per frame. Each call
 * of busy() looks at the level's objects, queues touches on the engine's input and returns true
 * while the character has to wait. Hint presses come first, then, if flight seconds are set, the
 * switch to the bird, the flight and the switch back. Touches act only when later frames process
 * them, so the steps watch for results (the stored hint count, active objects, the fade state) and
 * mostly give up after a time limit.
 */
#include "app/bot_trips.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/bird/move_button.hpp"
#include "game/level/objects.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace app {

namespace {

// Shared by every BotTrips and read again on each busy() call. The defaults ask for nothing, so
// busy() then returns false on its first full pass.
BotChores gChores;

// The ids differ because the fly and swipe fingers are down at the same time and must be tracked
// as separate touches.
constexpr std::int64_t kTapFinger = 11;
constexpr std::int64_t kFlyFinger = 12;
constexpr std::int64_t kSwipeFinger = 13;
constexpr float kSwipeStep = 8.0f; // pixels a frame: well past the banking threshold
constexpr double kSwipeTurn = 0.6; // seconds each way
constexpr double kGiveUp = 20.0;   // seconds a view change may take

// Finds a button by the method its click calls, so it does not depend on object names. The first
// match wins; null when none matches, which tap() turns into false.
engine::GameObject* buttonCalling(engine::GameObject& root, const std::string& method) {
    std::vector<engine::Button*> buttons;
    root.getComponentsInChildren<engine::Button>(buttons);
    for (engine::Button* b : buttons) {
        for (const engine::MethodCall& call : b->onClick) {
            if (call.method == method) {
                return &b->gameObject();
            }
        }
    }
    return nullptr;
}

// Walks up the parents from `o`, which itself counts. A null `o`, as when a touch point hits
// nothing, gives false.
bool isUnder(const engine::GameObject* o, const engine::GameObject* root) {
    for (; o; o = o->parent()) {
        if (o == root) {
            return true;
        }
    }
    return false;
}

} // namespace

void setBotChores(const BotChores& chores) {
    gChores = chores;
}

const BotChores& botChores() {
    return gChores;
}

void BotTrips::touch(int kind, std::int64_t finger, glm::vec2 at) {
    engine::InputEvent e;
    e.kind = static_cast<engine::InputEvent::Kind>(kind);
    e.finger = finger;
    e.position = at;
    eng_.input().queue(e);
}

// Queues only the press; busy() queues the release on its next call. tapAt_ and tapUp_ hold a
// single tap, so a second one must not start before that release.
bool BotTrips::tap(engine::GameObject* element) {
    auto* rect = element ? element->getComponent<engine::RectTransform>() : nullptr;
    if (!rect || !element->activeInHierarchy()) {
        return false;
    }
    const glm::vec2 at = rect->screenRect().center();
    // The topmost element at the centre must be the button or a child of it, such as a label;
    // otherwise something covers it and the touch would land there.
    if (!isUnder(engine::ui::elementAt(at), element)) {
        return false;
    }
    tapAt_ = at;
    touch(static_cast<int>(engine::InputEvent::Kind::TouchDown), kTapFinger, at);
    tapUp_ = true;
    return true;
}

// Without a fade controller there is nothing to wait for, so the view counts as settled.
bool BotTrips::viewSettled() const {
    const game::FadeController* fade = game::FadeController::instance.get();
    return !fade || fade->FadeState.empty();
}

// Meant to be called once per frame. Without the hub or its canvas it returns false before
// starting, so a later call can still begin the trips.
bool BotTrips::busy() {
    game::Objects* hub = game::Objects::instance.get();
    if (!hub || !hub->InGameCanvas) {
        return false;
    }
    const double now = eng_.world().time().time;
    if (!started_) {
        started_ = true;
        since_ = now;
        lastStored_ = game::SecurePrefs::GetInt(game::keys::Hint, game::keys::HintDefault);
    }
    // The release goes before any step, so each tap is lifted before the next begins and a step
    // sees the stored count only after the full tap.
    if (tapUp_) {
        touch(static_cast<int>(engine::InputEvent::Kind::TouchUp), kTapFinger, tapAt_);
        tapUp_ = false;
        return true;
    }
    const BotChores& chores = botChores();
    switch (step_) {
    case Step::Hints: {
        const int stored = game::SecurePrefs::GetInt(game::keys::Hint, game::keys::HintDefault);
        // Only drops count: from 3 to 5 adds 0, then from 5 to 4 adds 1. This runs before the
        // check below so that the last press is counted too.
        spent_ += std::max(0, lastStored_ - stored);
        lastStored_ = stored;
        if (pressed_ >= chores.hints) {
            if (chores.hints > 0) {
                engine::log::info("bot: " + std::to_string(spent_) + " of " +
                                  std::to_string(chores.hints) + " hint presses spent a hint");
            }
            step_ = chores.birdSeconds > 0.0 ? Step::ToBird : Step::Done;
            return step_ != Step::Done;
        }
        // Without a stored hint the button asks for an advert instead; the bot only
        // spends what is stored.
        if (stored <= 0) {
            engine::log::info("bot: no hint stored for press " + std::to_string(pressed_ + 1) +
                              " of " + std::to_string(chores.hints));
            // Counting the remaining presses as done makes the next call log the total and leave
            // this step.
            pressed_ = chores.hints;
            return true;
        }
        if (tap(buttonCalling(*hub->InGameCanvas, "Show_Hint"))) {
            ++pressed_;
        } else if (now - since_ > kGiveUp) {
            // since_ is not reset between presses, so the 20 seconds run from the start of the
            // trips, not from each press.
            pressed_ = chores.hints;
        }
        return true;
    }
    case Step::ToBird:
        if (tap(buttonCalling(*hub->InGameCanvas, "SwitchCam")) || now - since_ > kGiveUp) {
            step_ = Step::WaitBird;
            since_ = now;
        }
        return true;
    case Step::WaitBird:
        // The flight waits for both the active bird controller and the end of the fade.
        if (hub->birdController && hub->birdController->activeInHierarchy() && viewSettled()) {
            step_ = Step::Fly;
            since_ = now;
        } else if (now - since_ > kGiveUp) {
            step_ = Step::Done;
        }
        return true;
    case Step::Fly: {
        const game::MoveButton* fly = game::MoveButton::instance.get();
        auto* rect = fly ? fly->gameObject().getComponent<engine::RectTransform>() : nullptr;
        const glm::vec2 screen = eng_.input().screenSize();
        if (!flying_) {
            if (!rect) {
                step_ = Step::ToCharacter;
                return true;
            }
            const glm::vec2 at = rect->screenRect().center();
            if (!isUnder(engine::ui::elementAt(at), &fly->gameObject())) {
                if (now - since_ > kGiveUp) {
                    step_ = Step::ToCharacter;
                }
                return true;
            }
            touch(static_cast<int>(engine::InputEvent::Kind::TouchDown), kFlyFinger, at);
            // The swipe starts right of the middle: on a 1000 pixel wide screen at x = 750, inside
            // the 550 to 950 range it is later clamped to.
            swipeAt_ = {screen.x * 0.75f, screen.y * 0.55f};
            touch(static_cast<int>(engine::InputEvent::Kind::TouchDown), kSwipeFinger, swipeAt_);
            flying_ = true;
            // From here since_ marks the start of the flight, and flown_ is measured from it.
            since_ = now;
            if (hub->_bird) {
                birdFrom_ = hub->_bird->position();
            }
            swipeTurn_ = now;
            return true;
        }
        flown_ = now - since_;
        if (flown_ >= chores.birdSeconds) {
            // The fly finger is lifted even if the button has gone, at the origin if need be, so
            // that neither finger stays down after the flight.
            const glm::vec2 at = rect ? rect->screenRect().center() : glm::vec2(0.0f);
            touch(static_cast<int>(engine::InputEvent::Kind::TouchUp), kFlyFinger, at);
            touch(static_cast<int>(engine::InputEvent::Kind::TouchUp), kSwipeFinger, swipeAt_);
            flying_ = false;
            if (hub->_bird) {
                char text[96];
                std::snprintf(
                    text, sizeof text, "bot: the bird flew %.1f s, %.1f units from where it began",
                    flown_, static_cast<double>(glm::distance(hub->_bird->position(), birdFrom_)));
                engine::log::info(text);
            }
            step_ = Step::ToCharacter;
            since_ = now;
            return true;
        }
        // Reverses the swipe every 0.6 seconds. At 60 frames a second that is about 36 moves of 8
        // pixels, or 288 pixels each way, cut short where the clamp holds the finger at the edge.
        if (now - swipeTurn_ > kSwipeTurn) {
            swipeDir_ = -swipeDir_;
            swipeTurn_ = now;
        }
        swipeAt_.x =
            std::clamp(swipeAt_.x + swipeDir_ * kSwipeStep, screen.x * 0.55f, screen.x * 0.95f);
        touch(static_cast<int>(engine::InputEvent::Kind::TouchMove), kSwipeFinger, swipeAt_);
        return true;
    }
    case Step::ToCharacter:
        // The switch back is tapped only once no fade is running.
        if (!viewSettled()) {
            return true;
        }
        if (tap(buttonCalling(*hub->InGameCanvas, "SwitchCam")) || now - since_ > kGiveUp) {
            step_ = Step::WaitCharacter;
            since_ = now;
        }
        return true;
    case Step::WaitCharacter:
        if ((hub->char_Cam && hub->char_Cam->activeInHierarchy() && viewSettled()) ||
            now - since_ > kGiveUp) {
            // Reaching the character view or running out of time both end the trips; this call
            // still returns true, and the next one frees the character.
            step_ = Step::Done;
        }
        return true;
    case Step::Done:
        return false;
    }
    return false;
}

} // namespace app
