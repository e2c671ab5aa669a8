// Headless input scripts: the parser and the player (format in input.hpp).

#include "engine/input/input.hpp"

#include "engine/core/text.hpp"
#include "engine/ui/ui.hpp"

#include <charconv>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace engine {

namespace {

using Kind = InputEvent::Kind;

// Everything from the first '#' is dropped, even inside a word, so "tap A#1" yields "tap" and "A".
// Without a '#', find gives npos and substr keeps the whole line. Runs of blanks count as one
// separator, and a blank or comment-only line yields an empty list, which parseLine skips.
std::vector<std::string> words(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(std::move(w));
    }
    return out;
}

// Thrown by Parser::fail and caught in run, which puts the script name and line number in front,
// so the messages themselves carry no position.
struct Failure {
    std::string what;
};

// Checks each line against what earlier lines left behind: the last time, and the fingers, buttons
// and keys still down. An instance serves one script, because run moves script_ out and does not
// reset the rest.
class Parser {
public:
    Parser(const std::string& name) : name_(name) {}

    InputScriptResult run(const std::string& text) {
        script_.name = name_;
        std::istringstream in(text);
        std::string line;
        try {
            while (std::getline(in, line)) {
                // Counted before parsing, so the first line is 1 and 0 is free to mean "not set"
                // in screenLine_ and "up" in buttonsDown_.
                ++lineNo_;
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                parseLine(words(line));
            }
        } catch (const Failure& f) {
            // The first failure ends the parse, and the entries read so far are not returned.
            return {std::nullopt, name_ + ":" + std::to_string(lineNo_) + ": " + f.what};
        }
        // Pointers and keys still down at the end of the text are accepted.
        return {std::move(script_), ""};
    }

private:
    [[noreturn]] static void fail(std::string what) { throw Failure{std::move(what)}; }

    // A decimal number; times are read in double precision so "2.1" lands on the
    // nanosecond.
    double number(const std::string& w, const char* what) {
        double v = 0.0;
        const char* end = w.data() + w.size();
        auto [ptr, ec] = std::from_chars(w.data(), end, v);
        // The ptr check refuses trailing text such as "2.1s", and isfinite refuses "inf" and
        // "nan", which from_chars itself accepts. from_chars ignores the locale, so the decimal
        // separator is a point on every machine.
        if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
            fail(std::string(what) + " must be a number, got '" + w + "'");
        }
        return v;
    }
    float coordinate(const std::string& w, const char* what) {
        return static_cast<float>(number(w, what));
    }

    int positiveInt(const std::string& w, const char* what) {
        auto v = parseInt32(w);
        if (!v || *v <= 0) {
            fail(std::string(what) + " must be a whole number above 0, got '" + w + "'");
        }
        return *v;
    }

    // Callers limit seconds to 1e6, which is 1e15 ns: that fits in 64 bits, and a double still
    // holds whole numbers of that size exactly. Rounding instead of truncating keeps a product
    // just below a whole nanosecond from losing one.
    static std::int64_t toNs(double seconds) { return std::llround(seconds * 1e9); }

    void expectCount(const std::vector<std::string>& w, std::size_t from, std::size_t min,
                     std::size_t max, const char* usage) {
        // Callers make sure that w has at least `from` words, otherwise this unsigned subtraction
        // would wrap. `from` is the index of the first argument after the command words.
        const std::size_t n = w.size() - from;
        if (n < min || n > max) {
            fail(std::string("expected '") + usage + "'");
        }
    }

    void parseLine(const std::vector<std::string>& w) {
        if (w.empty()) {
            return;
        }
        if (w[0] == "screen") {
            // This line gives the script's starting size and may stand anywhere in the text, but
            // only once. Timed changes are entries of their own, made by the 'at T screen' branch
            // below.
            if (screenLine_) {
                fail("the screen size is already set on line " + std::to_string(screenLine_) +
                     " (use 'at T screen W H' to change it later)");
            }
            expectCount(w, 1, 2, 2, "screen WIDTH HEIGHT");
            script_.screen =
                glm::ivec2(positiveInt(w[1], "the width"), positiveInt(w[2], "the height"));
            screenLine_ = lineNo_;
            return;
        }
        if (w[0] != "at") {
            fail("unknown command '" + w[0] + "' (expected 'at TIME ...', 'screen W H' or '#')");
        }
        // From here on w[1] and w[2] can be read. The branches below check for further words
        // themselves.
        if (w.size() < 3) {
            fail("expected 'at TIME touch|mouse|key|tap|screen ...'");
        }
        const double t = number(w[1], "the time");
        if (t < 0) {
            fail("the time must not be negative, got '" + w[1] + "'");
        }
        // The upper limit also keeps toNs within the range of a 64-bit nanosecond count.
        if (t > 1e6) {
            fail("the time must be at most 1000000 seconds, got '" + w[1] + "'");
        }
        InputScriptEntry e;
        e.timeNs = toNs(t);
        e.line = lineNo_;
        // Entries must be in time order, because the player stops at the first one that is not due
        // yet. Equal times pass and play in the order written. The comparison is made after
        // rounding, so times less than a nanosecond apart may count as equal.
        if (e.timeNs < lastNs_) {
            fail("time " + w[1] + " comes before the time of line " + std::to_string(lastLine_));
        }
        lastNs_ = e.timeNs;
        lastLine_ = lineNo_;

        const std::string& what = w[2];
        if (what == "touch") {
            touch(w, e);
        } else if (what == "mouse") {
            mouse(w, e);
        } else if (what == "key") {
            key(w, e);
        } else if (what == "tap") {
            if (w.size() < 4) {
                fail("expected 'at TIME tap NAME' or 'at TIME tap PATH/TO/ELEMENT'");
            }
            std::string name = w[3];
            // An element name may contain blanks. The words are joined again with one space each,
            // so "tap Main   Menu/Play" looks for "Main Menu/Play".
            for (std::size_t i = 4; i < w.size(); ++i) {
                name += " " + w[i];
            }
            // A non-empty tapElement is what marks an entry as a tap for the player, which then
            // does not look at the entry's event.
            e.tapElement = std::move(name);
            script_.entries.push_back(e);
        } else if (what == "screen") {
            expectCount(w, 3, 2, 2, "at TIME screen WIDTH HEIGHT");
            e.event.kind = Kind::ScreenSize;
            e.event.width = positiveInt(w[3], "the width");
            e.event.height = positiveInt(w[4], "the height");
            script_.entries.push_back(e);
        } else {
            fail("unknown input '" + what + "' (expected touch, mouse, key, tap or screen)");
        }
    }

    // "X Y" at w[i], w[i+1]
    glm::vec2 position(const std::vector<std::string>& w, std::size_t i) {
        // Reads two words without checking, so callers must have checked the word count first.
        return {coordinate(w[i], "x"), coordinate(w[i + 1], "y")};
    }

    // Optional "over D" at w[i].
    void slide(const std::vector<std::string>& w, std::size_t i, InputScriptEntry& e,
               const char* usage) {
        // Nothing after the coordinates means an immediate move, and overNs stays as it was. In
        // "at 1 touch 1 move 10 20 over 0.5" there are 9 words and i is 7, so w[7] is "over" and
        // w[8] gives 500000000 ns.
        if (w.size() == i) {
            return;
        }
        if (w.size() != i + 2 || w[i] != "over") {
            fail(std::string("expected '") + usage + "'");
        }
        const double d = number(w[i + 1], "the slide time");
        // A time above 0 but under half a nanosecond passes here and rounds to 0 ns, which the
        // player treats as an immediate move.
        if (d <= 0 || d > 1e6) {
            fail("the slide time must be above 0 (and at most 1000000), got '" + w[i + 1] + "'");
        }
        e.overNs = toNs(d);
    }

    // Fingers must go down before they move, lift or cancel, and cannot go down twice. The player
    // leans on this: it looks up the position of a finger that is down.
    void touch(const std::vector<std::string>& w, InputScriptEntry& e) {
        if (w.size() < 5) {
            fail("expected 'at TIME touch FINGER down|move|up|cancel ...'");
        }
        auto finger = parseInt64(w[3]);
        if (!finger) {
            fail("the finger must be a whole number, got '" + w[3] + "'");
        }
        e.event.finger = *finger;
        const std::string& action = w[4];
        // The iterator stays valid up to the erase calls below, since the map is not changed
        // before them on those paths.
        auto down = fingersDown_.find(*finger);
        const bool isDown = down != fingersDown_.end();
        const std::string name = "touch " + w[3];
        if (action == "down") {
            expectCount(w, 5, 2, 2, "at TIME touch FINGER down X Y");
            if (isDown) {
                fail(name + " is already down (since line " + std::to_string(down->second) + ")");
            }
            e.event.kind = Kind::TouchDown;
            e.event.position = position(w, 5);
            fingersDown_[*finger] = lineNo_;
        } else if (action == "move") {
            if (w.size() < 7) {
                fail("expected 'at TIME touch FINGER move X Y [over SECONDS]'");
            }
            if (!isDown) {
                fail(name + " moves but is not down");
            }
            e.event.kind = Kind::TouchMove;
            e.event.position = position(w, 5);
            slide(w, 7, e, "at TIME touch FINGER move X Y [over SECONDS]");
        } else if (action == "up") {
            // Six words would be an X without a Y, so only none or both are accepted.
            if (w.size() != 5 && w.size() != 7) {
                fail("expected 'at TIME touch FINGER up [X Y]'");
            }
            if (!isDown) {
                fail(name + " is lifted but is not down");
            }
            e.event.kind = Kind::TouchUp;
            // Without a position the player lifts the finger where it last was, including the
            // point a slide has reached.
            e.hasPosition = w.size() == 7;
            if (e.hasPosition) {
                e.event.position = position(w, 5);
            }
            // Once erased, the same finger number may go down again later in the script.
            fingersDown_.erase(down);
        } else if (action == "cancel") {
            expectCount(w, 5, 0, 0, "at TIME touch FINGER cancel");
            if (!isDown) {
                fail(name + " is cancelled but is not down");
            }
            e.event.kind = Kind::TouchCancel;
            e.hasPosition = false;
            fingersDown_.erase(down);
        } else {
            fail("unknown touch action '" + action + "' (expected down, move, up or cancel)");
        }
        script_.entries.push_back(e);
    }

    // The results are used as indexes into buttonNames and buttonsDown_, so the three must agree.
    static std::optional<int> buttonNamed(const std::string& w) {
        if (w == "left") {
            return 0;
        }
        if (w == "right") {
            return 1;
        }
        if (w == "middle") {
            return 2;
        }
        return std::nullopt;
    }

    void mouse(const std::vector<std::string>& w, InputScriptEntry& e) {
        if (w.size() < 4) {
            fail("expected 'at TIME mouse down|move|up ...'");
        }
        const std::string& action = w[3];
        // Trailing button name for down/up.
        std::size_t end = w.size();
        int button = 0;
        // With end > 4 there is a word after the action, so the action itself is never taken for a
        // button. For "at 1 mouse down 10 20 right", w[6] gives button 1, end drops to 6 and args
        // holds "10" and "20". An unknown button name stays in args and fails the count check
        // below.
        if ((action == "down" || action == "up") && end > 4) {
            if (auto b = buttonNamed(w[end - 1])) {
                button = *b;
                --end;
            }
        }
        const std::vector<std::string> args(w.begin() + 4, w.begin() + static_cast<long>(end));
        static const char* buttonNames[] = {"left", "right", "middle"};
        const std::string name = std::string("the ") + buttonNames[button] + " mouse button";
        e.event.button = button;
        if (action == "down") {
            if (args.size() != 2) {
                fail("expected 'at TIME mouse down X Y [left|right|middle]'");
            }
            // The stored line number doubles as the flag: lines start at 1, so any value but 0
            // means the button is down.
            if (buttonsDown_[button]) {
                fail(name + " is already down (since line " + std::to_string(buttonsDown_[button]) +
                     ")");
            }
            e.event.kind = Kind::MouseDown;
            e.event.position = {coordinate(args[0], "x"), coordinate(args[1], "y")};
            buttonsDown_[button] = lineNo_;
        } else if (action == "up") {
            if (args.size() != 0 && args.size() != 2) {
                fail("expected 'at TIME mouse up [X Y] [left|right|middle]'");
            }
            if (!buttonsDown_[button]) {
                fail(name + " is released but is not down");
            }
            e.event.kind = Kind::MouseUp;
            e.hasPosition = args.size() == 2;
            if (e.hasPosition) {
                e.event.position = {coordinate(args[0], "x"), coordinate(args[1], "y")};
            }
            buttonsDown_[button] = 0;
        } else if (action == "move") {
            if (w.size() < 6) {
                fail("expected 'at TIME mouse move X Y [over SECONDS]'");
            }
            // Moves need no button down, and their event keeps button 0 from above.
            e.event.kind = Kind::MouseMove;
            e.event.position = position(w, 4);
            slide(w, 6, e, "at TIME mouse move X Y [over SECONDS]");
        } else {
            fail("unknown mouse action '" + action + "' (expected down, move or up)");
        }
        script_.entries.push_back(e);
    }

    void key(const std::vector<std::string>& w, InputScriptEntry& e) {
        expectCount(w, 3, 1, 2, "at TIME key NAME [down|up]");
        auto k = keyFromName(w[3]);
        if (!k) {
            fail("unknown key '" + w[3] + "'");
        }
        e.event.key = *k;
        const std::string name = std::string("key ") + keyName(*k);
        auto held = keysDown_.find(*k);
        const bool isHeld = held != keysDown_.end();
        // A tap becomes two entries with the same time, so the player queues both in the same
        // advance. It needs the key to be up and leaves it up, which is why keysDown_ is not
        // touched.
        if (w.size() == 4) { // a tap
            if (isHeld) {
                fail(name + " is already down (since line " + std::to_string(held->second) + ")");
            }
            e.event.kind = Kind::KeyDown;
            // push_back stores a copy, so changing the kind afterwards affects the second entry
            // alone.
            script_.entries.push_back(e);
            e.event.kind = Kind::KeyUp;
            script_.entries.push_back(e);
            return;
        }
        if (w[4] == "down") {
            if (isHeld) {
                fail(name + " is already down (since line " + std::to_string(held->second) + ")");
            }
            e.event.kind = Kind::KeyDown;
            keysDown_[*k] = lineNo_;
        } else if (w[4] == "up") {
            if (!isHeld) {
                fail(name + " is released but is not down");
            }
            e.event.kind = Kind::KeyUp;
            keysDown_.erase(held);
        } else {
            fail("unknown key action '" + w[4] + "' (expected down or up, or nothing for a tap)");
        }
        script_.entries.push_back(e);
    }

    std::string name_;
    InputScript script_;
    int lineNo_ = 0;
    // 0 until a 'screen' line has been read.
    int screenLine_ = 0;
    // Starts at 0, and since negative times are refused the first entry cannot fail the order
    // check.
    std::int64_t lastNs_ = 0;
    int lastLine_ = 0;
    std::map<std::int64_t, int> fingersDown_; // finger -> line it went down
    // The line each button went down on, or 0 while it is up.
    int buttonsDown_[MouseButtonCount] = {0, 0, 0};
    // Key to the line it went down on. Held keys are listed here, taps are not.
    std::map<Key, int> keysDown_;
};

} // namespace

InputScriptResult parseInputScript(const std::string& text, const std::string& name) {
    return Parser(name).run(text);
}

InputScriptResult loadInputScript(const std::filesystem::path& path) {
    // Binary mode passes the bytes through unchanged, so a '\r' before the line end can reach run,
    // which removes it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {std::nullopt, path.string() + ": cannot read the input script"};
    }
    std::ostringstream text;
    // An empty file adds nothing to the text, which then parses as a script without entries, not
    // as an error.
    text << in.rdbuf();
    return parseInputScript(text.str(), path.string());
}

// ---------------------------------------------------------------------------
// The player

InputScriptPlayer::InputScriptPlayer(InputScript script) : script_(std::move(script)) {}

// A slide outlasts the entry that started it, so the script goes on until the last slide has
// ended. A failed tap also makes this true, so a finished script has not necessarily succeeded.
bool InputScriptPlayer::finished() const {
    return next_ >= script_.entries.size() && slides_.empty();
}

// For the mouse the finger is ignored. A finger that is not down gives (0, 0).
glm::vec2 InputScriptPlayer::positionOf(bool mouse, std::int64_t finger) const {
    if (mouse) {
        return mouse_;
    }
    for (const auto& [f, p] : fingers_) {
        if (f == finger) {
            return p;
        }
    }
    return glm::vec2(0.0f);
}

// Stores the position as well as queueing the event, so that a later slide, lift or button event
// without coordinates starts from here.
void InputScriptPlayer::moveTo(bool mouse, std::int64_t finger, glm::vec2 p, Input& input) {
    InputEvent e;
    if (mouse) {
        mouse_ = p;
        e.kind = Kind::MouseMove;
    } else {
        for (auto& [f, q] : fingers_) {
            if (f == finger) {
                q = p;
            }
        }
        e.kind = Kind::TouchMove;
        e.finger = finger;
    }
    e.position = p;
    input.queue(e);
}

namespace {
glm::vec2 slideAt(glm::vec2 from, glm::vec2 to, std::int64_t startNs, std::int64_t endNs,
                  std::int64_t atNs) {
    // Returns the target itself, free of rounding, and keeps a slide of no length from dividing by
    // zero. Otherwise the way is linear: from 0 to 100 between 1 s and 3 s, the time 1.5 s gives f
    // = 0.25 and so 25.
    if (atNs >= endNs) {
        return to;
    }
    const double f = static_cast<double>(atNs - startNs) / static_cast<double>(endNs - startNs);
    return from + (to - from) * static_cast<float>(std::clamp(f, 0.0, 1.0));
}
} // namespace

void InputScriptPlayer::finishSlide(bool mouse, std::int64_t finger, std::int64_t atNs,
                                    Input& input) {
    for (auto it = slides_.begin(); it != slides_.end(); ++it) {
        // A pointer has at most one slide, because each new action on it comes through here before
        // it can start another. That is why the search stops at the first match.
        if (it->mouse == mouse && (mouse || it->finger == finger)) {
            // Worked out before the erase, which invalidates the iterator. atNs is the time of the
            // new entry, not of the frame: with a slide from 0 to 100 over 1 s to 2 s, a lift at
            // 1.5 s happens at 50 even if the frame is already at 1.6 s.
            const glm::vec2 p = slideAt(it->from, it->to, it->startNs, it->endNs, atNs);
            slides_.erase(it);
            moveTo(mouse, finger, p, input);
            return;
        }
    }
}

void InputScriptPlayer::tap(const InputScriptEntry& entry, Input& input, const World& world) {
    std::string why;
    GameObject* element = ui::findElement(world, entry.tapElement, &why);
    // When the element is not found, onScreen is not called, so `why` keeps the reason from the
    // search.
    if (element && ui::onScreen(*element, &why)) {
        // Tap fingers are numbered apart from the script's own fingers.
        InputEvent e;
        // Each tap takes a new number, so several taps played in one frame are separate fingers.
        e.finger = std::numeric_limits<std::int64_t>::min() / 2 + taps_++;
        e.position = ui::screenRectOf(*element).center();
        e.kind = Kind::TouchDown;
        input.queue(e);
        e.kind = Kind::TouchUp; // lands this frame, lifts in the next
        input.queue(e);
        return;
    }
    error_ =
        script_.name + ":" + std::to_string(entry.line) + ": tap " + entry.tapElement + ": " + why;
    // A failed tap ends the whole script: no entry is left to play and no slide goes on, so
    // finished() turns true and error_ holds the reason.
    next_ = script_.entries.size();
    slides_.clear();
}

// Plays the entries due by nowNs in script order, then moves the running slides. One long frame
// can play many entries. Calls should come with times that do not go backwards.
void InputScriptPlayer::advance(std::int64_t nowNs, Input& input, const World& world) {
    while (next_ < script_.entries.size() && script_.entries[next_].timeNs <= nowNs) {
        // next_ moves on before the entry is played, so when a failing tap sets it to the end,
        // nothing changes it afterwards.
        const InputScriptEntry& entry = script_.entries[next_++];
        if (!entry.tapElement.empty()) {
            tap(entry, input, world);
            continue;
        }
        InputEvent e = entry.event;
        const bool mouse =
            e.kind == Kind::MouseMove || e.kind == Kind::MouseDown || e.kind == Kind::MouseUp;
        const bool finger = e.kind == Kind::TouchDown || e.kind == Kind::TouchMove ||
                            e.kind == Kind::TouchUp || e.kind == Kind::TouchCancel;
        // This has to come before the switch, where positionOf and mouse_ must already give the
        // point the slide reached.
        if (mouse || finger) {
            // A new action on a sliding pointer ends the slide where it has got to.
            finishSlide(mouse, e.finger, entry.timeNs, input);
        }
        switch (e.kind) {
        case Kind::TouchDown:
            fingers_.emplace_back(e.finger, e.position);
            input.queue(e);
            break;
        case Kind::TouchMove:
        case Kind::MouseMove:
            if (entry.overNs > 0) {
                // No event is queued here: the loop at the end of this call makes the first step.
                // A slide that is already over by nowNs goes straight to its target there.
                slides_.push_back(Slide{mouse, e.finger, positionOf(mouse, e.finger), e.position,
                                        entry.timeNs, entry.timeNs + entry.overNs});
            } else {
                moveTo(mouse, e.finger, e.position, input);
            }
            break;
        case Kind::TouchUp:
        case Kind::TouchCancel:
            // Read the position before the finger is erased below, otherwise positionOf would find
            // nothing and give (0, 0).
            if (!entry.hasPosition) {
                e.position = positionOf(false, e.finger);
            }
            std::erase_if(fingers_, [&](const auto& f) { return f.first == e.finger; });
            input.queue(e);
            break;
        case Kind::MouseDown:
        case Kind::MouseUp:
            if (!entry.hasPosition) {
                e.position = mouse_;
            }
            mouse_ = e.position;
            input.queue(e);
            break;
        default:
            // Keys and screen sizes have no pointer state to follow and are passed on unchanged.
            input.queue(e);
            break;
        }
    }
    // Slides step to where they are at this frame's time.
    for (std::size_t i = 0; i < slides_.size();) {
        const Slide s = slides_[i];
        moveTo(s.mouse, s.finger, slideAt(s.from, s.to, s.startNs, s.endNs, nowNs), input);
        // The step just queued was at the target, so the slide can go. After the erase the next
        // slide sits at index i, so i advances only when nothing was removed.
        if (nowNs >= s.endNs) {
            slides_.erase(slides_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace engine
