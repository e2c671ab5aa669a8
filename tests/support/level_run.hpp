#pragma once
// What the tests that run a game scene with real frames share: the engine's options,
// frames until something happens, and a finger's tap on an interface element that a
// player could make (the element live, on screen and on top where the finger lands).

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Headless frames of `frameTime` seconds, a seeded random source, the stored prefs in
// memory (a test never touches the player's).
inline engine::EngineOptions headlessOptions(double frameTime,
                                             std::optional<std::uint64_t> seed = {}) {
    engine::EngineOptions o;
    o.headless = true;
    o.frameTime = frameTime;
    o.seed = seed;
    o.memoryPrefs = true;
    return o;
}

// Runs `frame` while `done` does not hold, at most `limit` times: the number of
// frames run (0 when it held already, `limit` when it never came).
inline int framesUntil(const std::function<void()>& frame, const std::function<bool()>& done,
                       int limit) {
    int n = 0;
    while (!done() && n < limit) {
        frame();
        ++n;
    }
    return n;
}

// Where a finger tapping `element` lands, the middle of its rectangle on screen, when
// a player could tap it there: it is live, on screen, and what the finger hits is the
// element or a part of it (nothing covers it).
inline ::testing::AssertionResult tappable(const engine::GameObject& element, glm::vec2& at) {
    const auto* rect = element.getComponent<engine::RectTransform>();
    if (!rect) {
        return ::testing::AssertionFailure()
               << "'" << element.name() << "' is not an interface element";
    }
    std::string why;
    if (!engine::ui::onScreen(element, &why)) {
        return ::testing::AssertionFailure() << "cannot tap: " << why;
    }
    at = rect->screenRect().center();
    const engine::GameObject* top = engine::ui::elementAt(at);
    for (const engine::GameObject* o = top; o; o = o->parent()) {
        if (o == &element) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure()
           << "'" << element.name() << "' is covered at its middle by "
           << (top ? "'" + top->name() + "'" : std::string("nothing that takes a tap"));
}

// Whether a player sees `element` and could tap it: tappable, as a plain yes or no.
inline bool onTop(const engine::GameObject& element) {
    glm::vec2 at{0.0f};
    return static_cast<bool>(tappable(element, at));
}

// Finger 1 goes down at a screen point in one `frame` and up in the next.
inline void tapAt(engine::Input& input, glm::vec2 at, const std::function<void()>& frame) {
    engine::InputEvent e;
    e.kind = engine::InputEvent::Kind::TouchDown;
    e.finger = 1;
    e.position = at;
    input.queue(e);
    frame();
    e.kind = engine::InputEvent::Kind::TouchUp;
    input.queue(e);
    frame();
}

// The same on the element's middle; the test fails (and nothing is tapped) when a
// player could not tap it.
inline void tap(engine::Input& input, const engine::GameObject& element,
                const std::function<void()>& frame) {
    glm::vec2 at{0.0f};
    ASSERT_TRUE(tappable(element, at));
    tapAt(input, at, frame);
}

} // namespace testsupport
