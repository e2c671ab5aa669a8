// SDL's events turned into input: fingers, the mouse, keys, made-up events skipped.
// No window is needed: the events are built by hand.

#include "engine/platform/internal/input_sdl.hpp"

#include "input_harness.hpp"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_touch.h>
#include <gtest/gtest.h>

namespace {

using engine::Key;
using engine::TouchPhase;

// Builds SDL events by hand and passes them to engine::feedSdlEvent, which turns them into input
// for `in`. What a test reads back changes with frame(), so the order is always feed, step one
// frame, then check touches, buttons or keys. The helpers start from a zeroed event and fill in
// just the fields the tests depend on.
class SdlFeed : public inputtest::UiWorld {
protected:
    // x and y are fractions of the window counted from its top left, as SDL reports fingers. The
    // default touch device, 1, stands for a real touch screen.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // x and y count from the top left. SDL_TOUCH_MOUSEID in `which` marks a mouse event that SDL
    // made from a touch.
    static SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    }
};

TEST_F(SdlFeed, FingersUseNormalizedCoordinatesFlippedToABottomLeftOrigin) {
    engine::feedSdlEvent(finger(SDL_FINGERDOWN, 42, 0.25f, 0.75f), in);
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).position, glm::vec2(270, 480)); // 0.25 x 1080, (1 - 0.75) x 1920
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    engine::feedSdlEvent(finger(SDL_FINGERMOTION, 42, 0.5f, 0.75f), in);
    // Only x changed, from 0.25 to 0.5, so the delta is 0.25 x 1080 = 270 across and 0 up.
    frame();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).deltaPosition, glm::vec2(270, 0));
    engine::feedSdlEvent(finger(SDL_FINGERUP, 42, 0.5f, 0.75f), in);
    frame();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
}

TEST_F(SdlFeed, EventsMadeUpFromTheOtherDeviceAreSkipped) {
    // Both positions lie on the screen, so the device id is the only reason for these two to be
    // dropped.
    engine::feedSdlEvent(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID), in);
    engine::feedSdlEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, SDL_TOUCH_MOUSEID),
                         in);
    frame();
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_FALSE(in.getMouseButton(0));
}

TEST_F(SdlFeed, MouseButtonsArePlacedWithYFlipped) {
    // Without a window the points are taken as pixels.
    engine::feedSdlEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 20), in);
    frame();
    // SDL's right button arrives as button 1 here, and the y of 20 from the top becomes 1920 - 20
    // = 1900 from the bottom.
    EXPECT_TRUE(in.getMouseButtonDown(1));
    EXPECT_EQ(in.mousePosition(), glm::vec2(100, 1900));
    engine::feedSdlEvent(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 100, 20), in);
    frame();
    EXPECT_TRUE(in.getMouseButtonUp(1));
}

TEST_F(SdlFeed, KeysMapAndRepeatsAreSkipped) {
    struct Case {
        SDL_Keycode sym;
        Key key;
    };
    for (const Case& c :
         {Case{SDLK_c, Key::C}, Case{SDLK_w, Key::W}, Case{SDLK_F11, Key::F11},
          Case{SDLK_ESCAPE, Key::Escape}, Case{SDLK_RETURN, Key::Return},
          Case{SDLK_LEFT, Key::Left}, Case{SDLK_SPACE, Key::Space}, Case{SDLK_7, Key::Num7}}) {
        SCOPED_TRACE(engine::keyName(c.key));
        engine::feedSdlEvent(keyEvent(SDL_KEYDOWN, c.sym), in);
        frame();
        EXPECT_TRUE(in.getKeyDown(c.key));
        // Each key is released before the next case, so no held key carries over.
        engine::feedSdlEvent(keyEvent(SDL_KEYUP, c.sym), in);
        frame();
        EXPECT_TRUE(in.getKeyUp(c.key));
    }
    engine::feedSdlEvent(keyEvent(SDL_KEYDOWN, SDLK_d, 1), in); // a repeat
    frame();
    // D was never pressed before, so a repeat that got through would show up as a held key.
    EXPECT_FALSE(in.getKey(Key::D));
}

} // namespace
