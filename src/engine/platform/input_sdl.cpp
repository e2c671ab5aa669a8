/*
 * Translates SDL events into the engine's input events. The event type picks a branch that fills
 * one InputEvent and queues it, with small helpers converting key codes, button numbers and mouse
 * points. Positions are scaled by the screen size the input service holds at that moment, so
 * events have to be fed in the order SDL delivers them. An event without a counterpart returns
 * before anything is queued.
 */
#include "engine/platform/internal/input_sdl.hpp"

#include <SDL.h>

namespace engine {

namespace {

// Letters, digits and function keys are mapped by their distance from the first key of their run:
// SDLK_c is 2 past SDLK_a and gives Key::A + 2. This holds only while Key lists A to Z, Num0 to
// Num9 and F1 to F12 consecutively and in that order. Keypad digits have codes outside these
// ranges and end as Unknown.
Key keyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    }
    if (k >= SDLK_0 && k <= SDLK_9) {
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    }
    switch (k) {
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Return;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_LSHIFT:
        return Key::LeftShift;
    case SDLK_RSHIFT:
        return Key::RightShift;
    case SDLK_LCTRL:
        return Key::LeftCtrl;
    case SDLK_RCTRL:
        return Key::RightCtrl;
    case SDLK_LALT:
        return Key::LeftAlt;
    case SDLK_RALT:
        return Key::RightAlt;
    default:
        return Key::Unknown;
    }
}

// The numbering differs from SDL's, where middle is 2 and right is 3. The -1 tells the caller to
// drop the event, as for side buttons.
int buttonFromSdl(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

// A window point (top-left origin, window points) in screen pixels, bottom-left origin.
glm::vec2 mouseToScreen(Uint32 windowId, int x, int y, const Input& input) {
    // Both stay 0 when the window no longer exists; the scale below then falls back to 1 instead
    // of dividing by zero.
    int w = 0, h = 0;
    if (SDL_Window* win = SDL_GetWindowFromID(windowId)) {
        SDL_GetWindowSize(win, &w, &h);
    }
    const glm::vec2 screen = input.screenSize();
    const float sx = w > 0 ? screen.x / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? screen.y / static_cast<float>(h) : 1.0f;
    // With a window of 540 x 960 points and a screen of 1080 x 1920 pixels both scales are 2, so
    // the point (100, 200) becomes (200, 1920 - 400) = (200, 1520).
    return {static_cast<float>(x) * sx, screen.y - static_cast<float>(y) * sy};
}

} // namespace

void feedSdlEvent(const SDL_Event& e, Input& input) {
    InputEvent out;
    using K = InputEvent::Kind;
    switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            return; // made up from the mouse, which reports itself
        }
        out.kind = e.type == SDL_FINGERDOWN ? K::TouchDown
                   : e.type == SDL_FINGERUP ? K::TouchUp
                                            : K::TouchMove;
        // One number per finger across touch devices.
        out.finger = static_cast<std::int64_t>(e.tfinger.fingerId) ^
                     (static_cast<std::int64_t>(e.tfinger.touchId) << 32);
        const glm::vec2 screen = input.screenSize();
        // Finger coordinates run from 0 to 1 with y downwards: on a 1080 x 1920 screen (0.5, 0.25)
        // becomes (540, 1440).
        out.position = {e.tfinger.x * screen.x, (1.0f - e.tfinger.y) * screen.y};
        input.queue(out);
        return;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) {
            return; // made up from a touch, which reports itself
        }
        out.kind = K::MouseMove;
        out.position = mouseToScreen(e.motion.windowID, e.motion.x, e.motion.y, input);
        input.queue(out);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) {
            return;
        }
        out.button = buttonFromSdl(e.button.button);
        if (out.button < 0) {
            return;
        }
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
        out.position = mouseToScreen(e.button.windowID, e.button.x, e.button.y, input);
        input.queue(out);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) {
            return;
        }
        out.key = keyFromSdl(e.key.keysym.sym);
        if (out.key == Key::Unknown) {
            return;
        }
        out.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
        input.queue(out);
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if (SDL_Window* win = SDL_GetWindowFromID(e.window.windowID)) {
                int w = 0, h = 0;
                SDL_GetWindowSizeInPixels(win, &w, &h);
                // An empty size is ignored and the previous one kept, since a zero screen size
                // would scale every later position to 0.
                if (w > 0 && h > 0) {
                    // At once, so the touches and mouse events after it scale right.
                    input.setScreenSize(w, h);
                }
            }
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            out.kind = K::FocusLost;
            input.queue(out);
        }
        return;
    default:
        return;
    }
}

void feedSdlEvent(const SDL_Event& e) {
    if (Input* in = Input::current()) {
        feedSdlEvent(e, *in);
    }
}

} // namespace engine
