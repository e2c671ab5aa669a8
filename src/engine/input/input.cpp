/*
 * Turns queued platform and script events into one frame's picture of touches, mouse and keys.
 * Events wait in queue_ until beginFrame takes them, shows them to the taps, applies them through
 * process() and rebuilds the touch list, then lets the event system route pointers. A press and
 * release within one frame are split over two, through upNext for buttons and endNext for touches.
 * Live services share a list whose last entry is current; input() falls back to an idle instance
 * when it is empty.
 */
#include "engine/input/input.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace engine {

namespace {

// Live input services, newest last; the newest is current.
std::vector<Input*>& liveInputs() {
    static std::vector<Input*> all;
    return all;
}

// Indexed by Key's numeric value, so the order must follow the enum; the assert below checks the
// count only.
constexpr const char* kKeyNames[] = {
    "Unknown",   "A",         "B",       "C",        "D",  "E",     "F",         "G",
    "H",         "I",         "J",       "K",        "L",  "M",     "N",         "O",
    "P",         "Q",         "R",       "S",        "T",  "U",     "V",         "W",
    "X",         "Y",         "Z",       "0",        "1",  "2",     "3",         "4",
    "5",         "6",         "7",       "8",        "9",  "Space", "Return",    "Escape",
    "Backspace", "Tab",       "Left",    "Right",    "Up", "Down",  "LeftShift", "RightShift",
    "LeftCtrl",  "RightCtrl", "LeftAlt", "RightAlt", "F1", "F2",    "F3",        "F4",
    "F5",        "F6",        "F7",      "F8",       "F9", "F10",   "F11",       "F12"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count), "a name per key");

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The pointer axes' sensitivity: pixels of movement per axis unit.
constexpr float kMouseAxisScale = 0.1f;

} // namespace

const char* keyName(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < std::size(kKeyNames) ? kKeyNames[i] : "Unknown";
}

std::optional<Key> keyFromName(std::string_view name) {
    for (std::size_t i = 1; i < std::size(kKeyNames); ++i) {
        if (equalsIgnoreCase(name, kKeyNames[i])) {
            return static_cast<Key>(i);
        }
    }
    // A few common other spellings.
    if (equalsIgnoreCase(name, "Enter")) {
        return Key::Return;
    }
    if (equalsIgnoreCase(name, "Esc")) {
        return Key::Escape;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

namespace {
// The interface lays itself out on the current input service's screen.
glm::vec2 currentScreenSize() {
    return input().screenSize();
}
} // namespace

Input::Input() : events_(std::make_unique<EventSystem>()) {
    liveInputs().push_back(this);
    // Installs a free function that asks input() on each call, so the interface follows whichever
    // service is current and no pointer to this one is kept.
    ui::setScreenSizeSource(&currentScreenSize);
}

// Stays out of the live list, so current() still returns nullptr and a real service made later
// takes over.
Input::Input(Idle) : events_(std::make_unique<EventSystem>()) {
    (void)liveInputs(); // made first, so it outlives this stand-in at exit
    ui::setScreenSizeSource(&currentScreenSize);
}

Input::~Input() {
    // Removal is by value, so services may die in any order; when the newest goes, the next newest
    // becomes current again.
    std::erase(liveInputs(), this);
}

Input* Input::current() {
    return liveInputs().empty() ? nullptr : liveInputs().back();
}

Input& input() {
    if (Input* in = Input::current()) {
        return *in;
    }
    static Input idle{Input::Idle{}};
    return idle;
}

void Input::queue(const InputEvent& e) {
    queue_.push_back(e);
}

const Touch& Input::touch(int i) const {
    // A bad index ends the program, so callers must check touchCount() first; with no touches even
    // 0 aborts.
    if (i < 0 || i >= touchCount()) {
        log::warning("touch index " + std::to_string(i) + " is out of range (" +
                     std::to_string(touchCount()) + " touches)");
        std::abort();
    }
    return touches_[static_cast<std::size_t>(i)];
}

namespace {
bool validButton(int button) {
    return button >= 0 && button < MouseButtonCount;
}
bool validKey(Key key) {
    return key > Key::Unknown && key < Key::Count;
}
} // namespace

bool Input::getMouseButtonDown(int button) const {
    return validButton(button) && mouseButtons_[button].down;
}
bool Input::getMouseButton(int button) const {
    return validButton(button) && mouseButtons_[button].held;
}
bool Input::getMouseButtonUp(int button) const {
    return validButton(button) && mouseButtons_[button].up;
}
bool Input::getKeyDown(Key key) const {
    return validKey(key) && keys_[static_cast<int>(key)].down;
}
bool Input::getKey(Key key) const {
    return validKey(key) && keys_[static_cast<int>(key)].held;
}
bool Input::getKeyUp(Key key) const {
    return validKey(key) && keys_[static_cast<int>(key)].up;
}

float Input::getAxis(std::string_view name) const {
    const bool x = name == "Mouse X";
    if (!x && name != "Mouse Y") {
        if (std::find(warnedAxes_.begin(), warnedAxes_.end(), name) == warnedAxes_.end()) {
            warnedAxes_.emplace_back(name);
            log::warning("input axis '" + std::string(name) + "' is not set up");
        }
        return 0.0f;
    }
    glm::vec2 d = mouseDelta();
    if (d == glm::vec2(0.0f) && !touches_.empty()) {
        d = touches_.front().deltaPosition;
    }
    // A mouse moved from x 100 to 130 this frame gives 30 * 0.1 = 3.
    return (x ? d.x : d.y) * kMouseAxisScale;
}

void Input::setScreenSize(int width, int height) {
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
}

void Input::installScript(InputScript script) {
    // The screen size must be read before the script is moved into the player, which replaces any
    // player installed earlier.
    if (script.screen) {
        setScreenSize(script.screen->x, script.screen->y);
    }
    script_ = std::make_unique<InputScriptPlayer>(std::move(script));
}

std::string Input::scriptError() const {
    return script_ ? script_->error() : std::string();
}

bool Input::scriptRunning() const {
    return script_ && !script_->finished();
}

// ---------------------------------------------------------------------------
// The input phase

void Input::press(Button& b) {
    if (!b.held) {
        b.held = true;
        b.down = true;
    }
}

void Input::release(Button& b) {
    // Releasing something not held does nothing, which lets FocusLost call this on every button; a
    // pending upNext is also left alone.
    if (!b.held || b.upNext) {
        return;
    }
    if (b.down) {
        b.upNext = true; // seen down this frame; up in the next
    } else {
        b.held = false;
        b.up = true;
    }
}

void Input::startFrame(Button& b) {
    b.down = false;
    b.up = false;
    // Finishes a deferred release. Pressed and released in frame 5: down and held in 5, up alone
    // in 6, all clear in 7.
    if (b.upNext) {
        b.upNext = false;
        b.held = false;
        b.up = true;
    }
}

Input::TouchState* Input::findAttached(std::int64_t platformFinger) {
    for (TouchState& s : states_) {
        // Lifted touches are skipped although they remain listed, so a reused platform number
        // finds the new touch and not the ending one.
        if (s.attached && s.platformFinger == platformFinger) {
            return &s;
        }
    }
    return nullptr;
}

int Input::freeFingerId() const {
    // With ids 0 and 2 in use this returns 1. An ending touch keeps its id until beginFrame erases
    // it.
    for (int id = 0;; ++id) {
        const bool used = std::any_of(states_.begin(), states_.end(),
                                      [id](const TouchState& s) { return s.touch.fingerId == id; });
        if (!used) {
            return id;
        }
    }
}

void Input::process(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
    case K::TouchDown: {
        if (TouchState* s = findAttached(e.finger)) {
            s->touch.position = e.position; // a repeated landing: treat as a move
            break;
        }
        TouchState s;
        s.touch.fingerId = freeFingerId();
        s.touch.position = e.position;
        s.platformFinger = e.finger;
        s.isNew = true;
        s.frameStart = e.position;
        states_.push_back(s);
        break;
    }
    case K::TouchMove:
        if (TouchState* s = findAttached(e.finger)) {
            s->touch.position = e.position;
        }
        break;
    case K::TouchUp:
    case K::TouchCancel:
        if (TouchState* s = findAttached(e.finger)) {
            if (e.kind == K::TouchUp) {
                s->touch.position = e.position;
            }
            s->cancel = e.kind == K::TouchCancel;
            s->attached = false; // the platform may reuse its number at once
            // A touch that landed this frame must be seen as Began first, so its end waits for the
            // next beginFrame.
            if (s->isNew) {
                s->endNext = true;
            } else {
                s->endNow = true;
            }
        }
        break;
    case K::MouseMove:
        mouse_ = e.position;
        break;
    case K::MouseDown:
        mouse_ = e.position;
        if (validButton(e.button)) {
            press(mouseButtons_[e.button]);
        }
        break;
    case K::MouseUp:
        mouse_ = e.position;
        if (validButton(e.button)) {
            release(mouseButtons_[e.button]);
        }
        break;
    case K::KeyDown:
        if (validKey(e.key)) {
            press(keys_[static_cast<int>(e.key)]);
        }
        break;
    case K::KeyUp:
        if (validKey(e.key)) {
            release(keys_[static_cast<int>(e.key)]);
        }
        break;
    case K::ScreenSize:
        setScreenSize(e.width, e.height);
        break;
    case K::FocusLost:
        // Goes through release(), so a key pressed in this same frame still shows down now and up
        // in the next.
        for (Button& b : keys_) {
            release(b);
        }
        for (Button& b : mouseButtons_) {
            release(b);
        }
        for (TouchState& s : states_) {
            if (s.attached) {
                s.attached = false;
                s.cancel = true;
                (s.isNew ? s.endNext : s.endNow) = true;
            }
        }
        break;
    }
}

void Input::addTap(InputTap* tap) {
    if (tap && std::find(taps_.begin(), taps_.end(), tap) == taps_.end()) {
        taps_.push_back(tap);
    }
}

void Input::removeTap(InputTap* tap) {
    std::erase(taps_, tap);
}

std::vector<InputEvent> Input::takeQueued() {
    // Polling here bypasses script, taps and process(), so the caller must deal with the events;
    // they will not reach a later frame by themselves.
    if (poll_) {
        poll_();
    }
    std::vector<InputEvent> events = std::move(queue_);
    queue_.clear();
    return events;
}

// Old state is retired first, then events are gathered and applied, then the touch list is
// rebuilt. Clearing down and up after process() would wipe this frame's presses.
void Input::beginFrame(World& world) {
    // Touches that ended last frame are gone now.
    std::erase_if(states_, [](const TouchState& s) {
        return s.touch.phase == TouchPhase::Ended || s.touch.phase == TouchPhase::Canceled;
    });
    for (TouchState& s : states_) {
        s.isNew = false;
        s.frameStart = s.touch.position;
        if (s.endNext) {
            s.endNext = false;
            s.endNow = true;
        }
    }
    for (Button& b : keys_) {
        startFrame(b);
    }
    for (Button& b : mouseButtons_) {
        startFrame(b);
    }
    // Taken before new events are applied, so mouseDelta() spans exactly this frame's movement.
    mouseFrameStart_ = mouse_;

    if (poll_) {
        poll_();
    }
    // The script queues after the poll and before the queue is taken, so its due events count in
    // this frame.
    if (script_) {
        script_->advance(world.time().realNs, *this, world);
    }
    // Handlers of this frame's events may queue more; those wait for the next frame.
    std::vector<InputEvent> events = std::move(queue_);
    queue_.clear();
    // Walks a copy, because a tap may add or remove taps during the call. Taps get the vector by
    // reference, and what they leave in it is what gets processed.
    for (InputTap* tap : std::vector<InputTap*>(taps_)) {
        tap->inputPhase(events, *this, world);
    }
    for (const InputEvent& e : events) {
        process(e);
    }

    touches_.clear();
    for (TouchState& s : states_) {
        // A reference, since the phase written here is what the next beginFrame reads to drop
        // ended touches.
        Touch& t = s.touch;
        if (s.isNew) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = glm::vec2(0.0f);
        } else {
            // A touch from (300, 400) to (320, 400) gets (20, 0) and Moved; one lifted this frame
            // still reports its last movement.
            t.deltaPosition = t.position - s.frameStart;
            if (s.endNow) {
                t.phase = s.cancel ? TouchPhase::Canceled : TouchPhase::Ended;
            } else {
                t.phase =
                    t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
            }
        }
        touches_.push_back(t);
    }
    // States are in landing order, which can differ: if finger 0 lifts and lands again while 1
    // stays down, the states hold 1 then 0.
    std::sort(touches_.begin(), touches_.end(),
              [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });

    events_->process(world, *this);
}

// ---------------------------------------------------------------------------

bool loadInputScriptFile(const std::filesystem::path& path, std::string& error) {
    // Parsed before the service is looked up, so a broken file is reported even when nothing could
    // play it; error is untouched on success.
    InputScriptResult r = loadInputScript(path);
    if (!r.script) {
        error = r.error;
        return false;
    }
    Input* in = Input::current();
    if (!in) {
        error = path.string() + ": no input service is running to play it";
        return false;
    }
    in->installScript(std::move(*r.script));
    return true;
}

} // namespace engine
