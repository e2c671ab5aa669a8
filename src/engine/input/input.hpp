#pragma once
// Touch, mouse and keyboard input, read once per frame.
//
// Platform events (from the window, or from a headless input script) are queued as
// InputEvents and turned into this frame's state in the input phase of the frame
// (Input::beginFrame), before any behaviour runs. Behaviours then read a stable
// picture for the whole frame: the touch list, the mouse, the keys.
//
// Coordinates are screen pixels with the origin at the BOTTOM-LEFT corner of the
// screen, x to the right and y up (as game engines report touches). Positions of
// touches, the mouse and pointer events all use this convention.
//
// Fingers are numbered from 0 in the order they land, each taking the lowest number
// no finger on the screen uses (as phones do); the touch list is ordered by that
// number. A touch is listed in every frame from the one it lands in (Began) to the
// one it lifts in (Ended or Canceled) and is gone in the frame after.
//
// A press never vanishes inside one frame: a touch, mouse button or key that goes
// down and up between two frames is reported down (Began) in one frame and up
// (Ended) in the next.
//
// Headless runs have no window; the screen is 1080x1920 (portrait) until set, and
// the state changes only through queued events or an installed input script.

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/event_system.hpp"
#include "engine/scene/world.hpp"

namespace engine {

class EventSystem;
class Input;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};      // screen pixels, bottom-left origin
    glm::vec2 deltaPosition{0.0f}; // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// clang-format off
enum class Key {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Return, Escape, Backspace, Tab,
    Left, Right, Up, Down,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

// "C", "Space", "Return", "Escape", "Left", "F11", "0" ... (as in input scripts).
const char* keyName(Key key);
// By name, ignoring case; nullopt for an unknown name.
std::optional<Key> keyFromName(std::string_view name);

// Mouse buttons: 0 left, 1 right, 2 middle.
constexpr int MouseButtonCount = 3;

// One platform event. The window and the input script both feed these into
// Input::queue, so scripted runs go through the same code as real play.
struct InputEvent {
    enum class Kind {
        TouchDown,   // finger, position
        TouchMove,   // finger, position
        TouchUp,     // finger, position
        TouchCancel, // finger
        MouseMove,   // position
        MouseDown,   // button (the mouse is at `position`)
        MouseUp,     // button (the mouse is at `position`)
        KeyDown,     // key
        KeyUp,       // key
        ScreenSize,  // width, height
        FocusLost,   // every key and button is released, every touch cancelled
    };
    Kind kind = Kind::MouseMove;
    std::int64_t finger = 0; // the platform's (or script's) finger number
    glm::vec2 position{0.0f};
    int button = 0;
    Key key = Key::Unknown;
    int width = 0;
    int height = 0;
};

// ---------------------------------------------------------------------------
// Headless input scripts: timed touches, mouse and keys in a small text format.
//
//   # a comment (also after a command)
//   screen 1080 1920                     screen size in pixels, applied at once
//   at 0.5 touch 1 down 300 400          finger 1 lands at (300, 400)
//   at 0.6 touch 1 move 500 400 over 0.5 slides there in 0.5 s, a step every frame
//   at 1.2 touch 1 move 520 410          jumps there
//   at 1.3 touch 1 up                    lifts where it is (or "up X Y")
//   at 1.4 touch 2 cancel                the platform cancels the touch
//   at 2.0 mouse down 800 900            left button down at (800, 900)
//   at 2.0 mouse down 800 900 right      ... or "left", "right", "middle"
//   at 2.1 mouse move 900 900 over 0.2   the mouse moves (held or not)
//   at 2.4 mouse up                      releases the left button (or "up X Y [button]")
//   at 3.0 key C                         key C pressed and released (down this frame,
//                                        up the next)
//   at 3.5 key Space down / key Space up hold and release
//   at 4.0 screen 1920 1080              the screen changes size
//   at 5.0 tap PlayButton                a finger taps the centre of the interface
//   at 6.0 tap Home/Canvas/PlayButton    element of that name (or path, from any
//                                        object down) where it is on screen then
//
// Times are seconds of real time since the world started (realtimeSinceStartup);
// an event is delivered in the first frame whose real time has reached it. Times
// never go backwards. Positions are screen pixels, bottom-left origin, as everywhere
// in the engine. Finger numbers name fingers within the script; the engine numbers
// fingers itself from 0 (see above). A slide ("over D") starts from where the
// pointer is at its start and reaches the target D seconds later.
// The parser checks everything up front, including that a finger is down before it
// moves or lifts, and names the file and line of the first mistake. A tap is looked
// up when it comes due (names and paths as ui::findElement reads them); one naming an
// element that is not on screen then stops the script with an error naming the
// file, the line and why (Input::scriptError).
struct InputScriptEntry {
    std::int64_t timeNs = 0;
    InputEvent event;
    std::int64_t overNs = 0; // moves: slide duration, 0 = jump
    bool hasPosition = true; // ups: false = where the pointer is
    int line = 0;
    std::string tapElement; // a tap: the element's name or path
};

struct InputScript {
    std::string name;
    std::optional<glm::ivec2> screen;      // from a "screen W H" line outside "at"
    std::vector<InputScriptEntry> entries; // in time order
};

struct InputScriptResult {
    std::optional<InputScript> script;
    std::string error; // "file:line: what is wrong"; empty on success
};

InputScriptResult parseInputScript(const std::string& text, const std::string& name);
InputScriptResult loadInputScript(const std::filesystem::path& path);

// Plays a script: each frame, advance() queues every event that has come due.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(InputScript script);
    // Queues into `input` what is due at real time `nowNs`. Taps look their element
    // up in `world`.
    void advance(std::int64_t nowNs, Input& input, const World& world);
    bool finished() const;
    // Why the script stopped early ("file:line: tap X: ..."), or empty.
    const std::string& error() const { return error_; }
    const InputScript& script() const { return script_; }

private:
    struct Slide {
        bool mouse = false;
        std::int64_t finger = 0;
        glm::vec2 from{0.0f};
        glm::vec2 to{0.0f};
        std::int64_t startNs = 0;
        std::int64_t endNs = 0;
    };
    glm::vec2 positionOf(bool mouse, std::int64_t finger) const;
    void tap(const InputScriptEntry& entry, Input& input, const World& world);
    void moveTo(bool mouse, std::int64_t finger, glm::vec2 p, Input& input);
    void finishSlide(bool mouse, std::int64_t finger, std::int64_t atNs, Input& input);

    InputScript script_;
    std::size_t next_ = 0;
    std::vector<Slide> slides_;
    std::vector<std::pair<std::int64_t, glm::vec2>> fingers_;
    glm::vec2 mouse_{0.0f};
    std::int64_t taps_ = 0;
    std::string error_;
};

// ---------------------------------------------------------------------------
// A look at (and a hand in) each input phase's events: recording sees every event
// the phase is about to process; playback swaps in the recorded ones.
class InputTap {
public:
    virtual ~InputTap() = default;
    // Called in every input phase after the platform poll and the script, with the
    // events about to be processed (in order).
    virtual void inputPhase(std::vector<InputEvent>& events, Input& input, World& world) = 0;
};

// ---------------------------------------------------------------------------
// The input service. One per engine (the Engine creates it); tests may make their
// own and add it to a world. The most recently made one is current.
class Input : public Service {
public:
    Input();
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The current input service (the newest one still alive), or nullptr.
    static Input* current();

    // Queues a platform event for the next input phase.
    void queue(const InputEvent& e);

    // Called at the start of every input phase, before the queue is read: the window
    // polls its platform events here, so they count in the frame they arrive in.
    void setPlatformPoll(std::function<void()> poll) { poll_ = std::move(poll); }

    // --- this frame's touches
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The touch at list position i (0 <= i < touchCount()).
    const Touch& touch(int i) const;
    const std::vector<Touch>& touches() const { return touches_; }

    // --- this frame's mouse
    glm::vec2 mousePosition() const { return mouse_; }
    glm::vec2 mouseDelta() const { return mouse_ - mouseFrameStart_; }
    bool getMouseButtonDown(int button) const;
    bool getMouseButton(int button) const;
    bool getMouseButtonUp(int button) const;

    // Axes: "Mouse X" / "Mouse Y" = this frame's horizontal / vertical pointer
    // movement in pixels x 0.1 (the usual mouse sensitivity): the mouse's when it
    // moved this frame, otherwise the first touch's. Unknown names read 0 (with a
    // warning once per name).
    float getAxis(std::string_view name) const;

    // --- this frame's keys
    bool getKeyDown(Key key) const;
    bool getKey(Key key) const;
    bool getKeyUp(Key key) const;

    // --- the screen, in pixels
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    glm::vec2 screenSize() const {
        return {static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)};
    }
    // Takes effect at once (the window sets it on opening and on resizes).
    void setScreenSize(int width, int height);

    // --- recording and playback: taps see each input phase's events, in the order
    // added. Not owned.
    void addTap(InputTap* tap);
    void removeTap(InputTap* tap);
    // Runs the platform poll and hands over every event queued since the last input
    // phase, leaving this frame's state as it is: for controls that must hear the
    // platform while no frame runs (a paused replay).
    std::vector<InputEvent> takeQueued();

    // --- headless scripts
    void installScript(InputScript script);
    // True while an installed script still has events to play.
    bool scriptRunning() const;
    // Why the installed script stopped early (a tap on an element that is not on
    // screen), or empty. The engine stops running frames when it is set.
    std::string scriptError() const;

    // The interface's pointer routing, run in every input phase after the touches.
    EventSystem& eventSystem() { return *events_; }
    const EventSystem& eventSystem() const { return *events_; }

    void beginFrame(World& world) override;

private:
    friend Input& input();
    struct Idle {};
    explicit Input(Idle);

    struct TouchState {
        Touch touch;
        std::int64_t platformFinger = 0;
        bool attached = true; // still follows its platform finger
        bool isNew = false;   // landed this frame
        bool endNext = false; // lifted in the frame it landed: ends next frame
        bool endNow = false;  // lifts this frame
        bool cancel = false;  // ends as Canceled
        glm::vec2 frameStart{0.0f};
    };
    struct Button {
        bool held = false;
        bool down = false;
        bool up = false;
        bool upNext = false;
    };

    void process(const InputEvent& e);
    TouchState* findAttached(std::int64_t platformFinger);
    int freeFingerId() const;
    static void press(Button& b);
    static void release(Button& b);
    static void startFrame(Button& b);

    std::vector<InputEvent> queue_;
    std::function<void()> poll_;
    std::unique_ptr<InputScriptPlayer> script_;
    std::vector<InputTap*> taps_;

    std::vector<TouchState> states_;
    std::vector<Touch> touches_;
    glm::vec2 mouse_{0.0f};
    glm::vec2 mouseFrameStart_{0.0f};
    Button mouseButtons_[MouseButtonCount];
    Button keys_[static_cast<int>(Key::Count)];
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    std::unique_ptr<EventSystem> events_;
    mutable std::vector<std::string> warnedAxes_;
};

// The current input service; a quiet stand-in (no touches, default screen) when
// none was made, so code that reads input runs in any test world.
Input& input();

// Loads an input script and installs it into the current input service (the
// --input flag). False with `error` ("file:line: what is wrong") on a broken file.
bool loadInputScriptFile(const std::filesystem::path& path, std::string& error);

} // namespace engine
