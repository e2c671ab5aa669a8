/*
 * Shows one child of the pages object at a time and keeps the label and the two page buttons in
 * step with it. The page buttons and swipes both end in ShowPage, which owns currentPage. A swipe
 * is followed across frames by update, which records where one finger or the mouse went down and
 * judges the travel when it lifts. Until then swiping can be asked from outside, so that a click
 * handler can tell a swipe from a press.
 */
#include "game/screens/level_pages.hpp"

#include "engine/core/text.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

engine::Ref<LevelPages> LevelPages::instance;

namespace {

// A level button's frame that marks the current level.
constexpr std::size_t kCurrentChild = 2;

engine::GameObject* childAt(engine::GameObject& o, std::size_t i) {
    return o.childCount() > i ? o.child(i) : nullptr;
}

} // namespace

void LevelPages::awake() {
    if (!instance) {
        instance = this;
    }
}

std::int32_t LevelPages::pageCount() const {
    const engine::GameObject* holder = pages.get();
    return holder ? static_cast<std::int32_t>(holder->childCount()) : 0;
}

// Compares whole names, so level 2 finds the button "2" and not "12". An unknown level falls back
// to the first page.
std::int32_t LevelPages::pageOfLevel(std::int32_t level) const {
    const engine::GameObject* holder = pages.get();
    if (!holder) {
        return 0;
    }
    const std::string name = std::to_string(level);
    for (std::size_t p = 0; p < holder->childCount(); ++p) {
        for (const engine::GameObject* button : holder->child(p)->children()) {
            if (button->name() == name) {
                return static_cast<std::int32_t>(p);
            }
        }
    }
    return 0;
}

void LevelPages::start() {
    markLevels();
    const std::int32_t current =
        std::clamp(SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault), 1, 27);
    ShowPage(pageOfLevel(current));
}

void LevelPages::markLevels() {
    engine::GameObject* holder = pages.get();
    if (!holder) {
        return;
    }
    // After the last level the stored level is 28: the frame stays on 27.
    const std::int32_t current =
        std::clamp(SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault), 1, 27);
    for (engine::GameObject* page : holder->children()) {
        for (engine::GameObject* button : page->children()) {
            // Children whose names are not numbers are passed over, so a page may hold other
            // objects too.
            if (const auto n = engine::parseInt32(button->name())) {
                setShown(childAt(*button, kCurrentChild), *n == current);
            }
        }
    }
}

void LevelPages::ShowPage(std::int32_t page) {
    const std::int32_t count = pageCount();
    if (count == 0) {
        return;
    }
    // Out-of-range requests land on the nearest page: with 3 pages, asking for 5 shows index 2,
    // labelled "3 / 3", with the previous button shown and the next one hidden.
    currentPage = std::clamp(page, 0, count - 1);
    engine::GameObject* holder = pages.get();
    for (std::int32_t p = 0; p < count; ++p) {
        holder->child(static_cast<std::size_t>(p))->setActive(p == currentPage);
    }
    if (engine::Text* label = pageText.get()) {
        label->text = std::to_string(currentPage + 1) + " / " + std::to_string(count);
    }
    setShown(previousButton.get(), currentPage > 0);
    setShown(nextButton.get(), currentPage + 1 < count);
}

void LevelPages::Pressed_NextPage() {
    if (currentPage + 1 < pageCount()) {
        ShowPage(currentPage + 1);
    }
}

void LevelPages::Pressed_PreviousPage() {
    if (currentPage > 0) {
        ShowPage(currentPage - 1);
    }
}

std::optional<glm::vec2> LevelPages::travel() const {
    if (!tracking_) {
        return std::nullopt;
    }
    // Where the pointer is this frame: a button's click, in the input phase, comes
    // before this behaviour's frame.
    const engine::Input& in = engine::input();
    // Falls back to the last recorded position when the tracked finger is no longer in the touch
    // list.
    glm::vec2 now = last_;
    if (mouse_) {
        now = in.mousePosition();
    } else {
        for (const engine::Touch& t : in.touches()) {
            if (t.fingerId == finger_) {
                now = t.position;
            }
        }
    }
    const engine::GameObject* holder = pages.get();
    const float scale = holder ? engine::ui::scaleFactorOf(*holder) : 1.0f;
    // Dividing by the canvas scale makes the distance independent of screen resolution: 400 pixels
    // to the left at scale 2 is -200 units, enough for the default swipeDistance of 160. A scale
    // of zero or less counts as 1.
    return (now - from_) / (scale > 0.0f ? scale : 1.0f);
}

bool LevelPages::swiping() const {
    const auto t = travel();
    // The sideways part must also exceed the vertical one, so a mostly upright drag does not turn
    // the page.
    return t && std::abs(t->x) >= swipeDistance && std::abs(t->x) > std::abs(t->y);
}

void LevelPages::update() {
    const engine::Input& in = engine::input();
    const engine::GameObject* holder = pages.get();
    if (!holder || !holder->activeInHierarchy()) {
        // Hiding the pages drops a swipe in progress, so it cannot turn a page when they come
        // back.
        tracking_ = false;
        return;
    }
    // The whole page area counts, over the level buttons too: a swipe that begins on
    // a button turns the page instead of pressing it.
    const engine::ScreenRect area = engine::ui::screenRectOf(*holder);
    bool ended = false;
    if (!tracking_) {
        for (const engine::Touch& t : in.touches()) {
            if (t.phase == engine::TouchPhase::Began && area.contains(t.position)) {
                tracking_ = true;
                mouse_ = false;
                finger_ = t.fingerId;
                from_ = last_ = t.position;
                break;
            }
        }
        // The mouse is tried only when no touch has just begun here, so one press is not followed
        // both ways.
        if (!tracking_ && in.getMouseButtonDown(0) && area.contains(in.mousePosition())) {
            tracking_ = true;
            mouse_ = true;
            from_ = last_ = in.mousePosition();
        }
        return;
    }
    if (mouse_) {
        last_ = in.mousePosition();
        ended = !in.getMouseButton(0);
    } else {
        // A finger missing from the list counts as lifted; otherwise tracking would never end and
        // no new swipe could begin.
        ended = true;
        for (const engine::Touch& t : in.touches()) {
            if (t.fingerId == finger_) {
                last_ = t.position;
                ended =
                    t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled;
            }
        }
    }
    if (!ended) {
        return;
    }
    // Both values are taken before tracking_ is cleared, because travel gives nothing once
    // tracking has stopped.
    const bool swipe = swiping();
    const float dx = travel().value_or(glm::vec2(0.0f)).x;
    tracking_ = false;
    if (swipe) {
        // A finger moving left brings the next page in from the right.
        if (dx < 0.0f) {
            Pressed_NextPage();
        } else {
            Pressed_PreviousPage();
        }
    }
}

} // namespace game
