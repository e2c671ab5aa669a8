// Interface elements: layout, the widgets' state and their registration.

#include "engine/ui/ui.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/density.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

// Undoes p -> m * p + t: the offset comes off first, then the turn and scale. A matrix that
// flattens the plane has no inverse, so callers get nothing and must cope. The limit is on the
// determinant, which is the product of both scales: a uniform scale of 0.001 gives 0.000001 and
// still passes, while a scale of 0 on either axis does not.
std::optional<glm::vec2> UiTransform::inverse(glm::vec2 p) const {
    const float det = glm::determinant(m);
    if (std::abs(det) < 1e-12f) {
        return std::nullopt;
    }
    return glm::inverse(m) * (p - t);
}

// ---------------------------------------------------------------------------
// Canvas

float Canvas::scaleFactor() const {
    return scaleFactor(ui::screenSize());
}

float Canvas::scaleFactor(glm::vec2 screen) const {
    // The code below divides by these sizes and takes log2 of their ratios, so a zero or negative
    // one would give infinities or NaN. A neutral scale of 1 stands in for them.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f ||
        screen.y <= 0.0f) {
        return 1.0f;
    }
    // Returns before densityLimited, so in this mode the scale depends on pixels alone. A
    // 1080x1920 screen with a 540x960 reference gives 1080 / 540 = 2.
    if (screenMatchMode == ScreenMatchMode::ShorterSide) {
        return std::min(screen.x, screen.y) /
               std::min(referenceResolution.x, referenceResolution.y);
    }
    // The two ratios are blended as logarithms so that doubling and halving weigh the same. With
    // match 0.5, a screen twice as wide and half as high as the reference has logs 1 and -1, which
    // blend to 0 and a scale of 1; a plain average would give 1.25.
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return ui::densityLimited(std::exp2(logW + (logH - logW) * match));
}

// Has to agree with the test in layoutOf, which gives the whole screen to a canvas without a
// canvas above it and lays out a nested canvas like an ordinary child.
bool Canvas::isRootCanvas() const {
    const GameObject* p = gameObject().parent();
    return !p || !p->getComponentInParent<Canvas>();
}

// Every refresh of an active object (a move to another parent among them) reaches
// objectActive, so these four see each change to what is drawn and in what order.
void Canvas::objectActive() {
    ui::interfaceChanged();
}
void Canvas::becameLive() {
    ui::interfaceChanged();
}
void Canvas::stoppedLive() {
    ui::interfaceChanged();
}
void Canvas::removed() {
    ui::interfaceChanged();
}

void Graphic::objectActive() {
    ui::interfaceChanged();
}
void Graphic::becameLive() {
    ui::interfaceChanged();
}
void Graphic::stoppedLive() {
    ui::interfaceChanged();
}
void Graphic::removed() {
    ui::interfaceChanged();
}

// ---------------------------------------------------------------------------
// Layout

namespace ui {

namespace {

// The object's own turn (about Z) and scale (x, y).
glm::mat2 turnAndScale(const GameObject& o) {
    // Turns the X axis by the object's rotation and reads the angle from where it lands in the XY
    // plane.
    const glm::vec3 s = o.localScale();
    const glm::vec3 x = o.localRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    // Nearly every element is not turned: there the angle is a zero (of x.y's sign),
    // whose cosine is 1 and sine that same zero, without the calls.
    float c = 1.0f, sn = x.y;
    // The sign of x.x matters: after a half turn x.y can be zero as well, but x.x is -1 and the
    // angle is pi, so that case has to take the long way.
    if (!(x.y == 0.0f && x.x > 0.0f)) {
        const float angle = std::atan2(x.y, x.x);
        c = std::cos(angle);
        sn = std::sin(angle);
    }
    const glm::mat2 rot(c, sn, -sn, c); // columns
    const glm::mat2 scale(s.x, 0.0f, 0.0f, s.y);
    // Scale acts first, along the element's own axes, and the turn follows. The other order would
    // skew a turned element whose two scales differ.
    return rot * scale;
}

} // namespace

Layout screenLayout(const Canvas* canvas) {
    const glm::vec2 screen = screenSize();
    const float sf = canvas ? canvas->scaleFactor(screen) : 1.0f;
    Layout l;
    // Local (0, 0) is the centre of the screen. At 1080x1920 with a factor of 2 the canvas is
    // 540x960 units, and the unit (-270, -480) lands on pixel (0, 0).
    l.toScreen = {glm::mat2(sf), screen * 0.5f};
    l.size = screen / sf;
    l.pivot = glm::vec2(0.5f);
    l.canvas = canvas;
    return l;
}

// Climbs to the top by recursion and builds the layout on the way back down. Nothing is cached, so
// each call sees the present anchors and costs one step per ancestor; a caller with several
// questions about one object should keep the Layout.
Layout layoutOf(const GameObject& o) {
    const GameObject* parent = o.parent();
    if (const Canvas* c = o.getComponent<Canvas>()) {
        // A canvas at the top fills the screen, and its own RectTransform, turn and scale play no
        // part.
        if (!parent || !parent->getComponentInParent<Canvas>()) {
            return screenLayout(c);
        }
    }
    // A root without a canvas also gets the whole screen, at one unit per pixel and with a null
    // canvas.
    if (!parent) {
        return screenLayout(nullptr);
    }
    const Layout p = layoutOf(*parent);
    const RectTransform* rt = o.getComponent<RectTransform>();
    // An object without a RectTransform passes its parent's layout on unchanged, so its own turn
    // and scale do not reach its children.
    return rt ? layoutIn(p, o, *rt) : p;
}

// Places `o` inside its parent's layout `p`. On one axis: a parent 400 wide that starts at -200,
// with anchors 0.25 and 0.75, gives an anchor box from -100 to 100. A sizeDelta of -20 makes the
// size 180, and pivot 0.5 with anchoredPosition 10 puts the pivot at 0 + 10 = 10.
Layout layoutIn(const Layout& p, const GameObject& o, const RectTransform& rt) {
    const glm::vec2 pMin = p.localMin();
    const glm::vec2 aMin = pMin + rt.anchorMin * p.size;
    const glm::vec2 aMax = pMin + rt.anchorMax * p.size;
    Layout l;
    // With equal anchors the box is empty and sizeDelta is the size itself; with anchors apart it
    // is what the element adds to the stretched box.
    l.size = (aMax - aMin) + rt.sizeDelta;
    l.pivot = rt.pivot;
    l.canvas = p.canvas;
    // screenToAnchoredPosition solves this same equation for anchoredPosition, so the two must
    // change together.
    const glm::vec2 pivotPoint = aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition;
    // The pivot point is in the parent's units, so the element's own transform has to come first
    // and the parent's after it. The element turns and scales about its pivot, which is its local
    // (0, 0).
    l.toScreen = p.toScreen.then(UiTransform{turnAndScale(o), pivotPoint});
    return l;
}

// The upright box around the four corners. For a turned element it is larger than the element: a
// 100x100 square turned by 45 degrees gives about 141x141. Use containsScreenPoint for an exact
// hit.
ScreenRect screenRectOf(const GameObject& o) {
    const Layout l = layoutOf(o);
    const glm::vec2 a = l.localMin(), b = l.localMax();
    const std::array<glm::vec2, 4> corners{l.toScreen.apply(a), l.toScreen.apply({a.x, b.y}),
                                           l.toScreen.apply(b), l.toScreen.apply({b.x, a.y})};
    // Starts from a real corner; starting from zeros would stretch the box to the screen's origin.
    ScreenRect r{corners[0], corners[0]};
    for (const glm::vec2& p : corners) {
        r.min = glm::min(r.min, p);
        r.max = glm::max(r.max, p);
    }
    return r;
}

namespace {

// Cuts at each slash and keeps empty parts: "a/b" gives "a" and "b", "a/" gives "a" and "". There
// is at least one part even for an empty path, which followPath relies on when it reads parts[0].
// The parts are views into `path`, which must outlive them.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The equality matters: after a trailing slash `start` equals the size, and one more round
    // adds the empty last part.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Matches parts[at] against this object and the later parts against its descendants, one level
// each. Only the object that matches the last part is collected. The early return there also keeps
// `at` within the list.
void followPath(GameObject& o, const std::vector<std::string_view>& parts, std::size_t at,
                std::vector<GameObject*>& out) {
    if (o.name() != parts[at]) {
        return;
    }
    if (at + 1 == parts.size()) {
        out.push_back(&o);
        return;
    }
    for (GameObject* c : o.children()) {
        followPath(*c, parts, at + 1, out);
    }
}

// A path may start at any object, so "Shop/CloseButton" is enough to tell one close
// button from another.
void collectByPath(GameObject& o, const std::vector<std::string_view>& parts,
                   std::vector<GameObject*>& out) {
    // An object cannot be collected twice: the path has a fixed length, so each end has a single
    // possible start, that many levels above it.
    followPath(o, parts, 0, out);
    for (GameObject* c : o.children()) {
        collectByPath(*c, parts, out);
    }
}

// Parents come before their children, and the search goes on below a match, so nested objects of
// the same name are found too.
void collectByName(GameObject& o, std::string_view name, std::vector<GameObject*>& out) {
    if (o.name() == name) {
        out.push_back(&o);
    }
    for (GameObject* c : o.children()) {
        collectByName(*c, name, out);
    }
}

} // namespace

// Collects all matches, drops those outside a canvas and returns the first active one in tree
// order. With several active matches the first one wins without notice; a longer path tells them
// apart.
GameObject* findElement(const World& world, std::string_view nameOrPath, std::string* whyNot) {
    std::vector<GameObject*> found;
    const bool isPath = nameOrPath.find('/') != std::string_view::npos;
    const auto parts = pathParts(nameOrPath);
    for (GameObject* r : world.roots()) {
        if (isPath) {
            collectByPath(*r, parts, found);
        } else {
            collectByName(*r, nameOrPath, found);
        }
    }
    // Must come before the checks below: otherwise an object of the same name outside the
    // interface could be returned, or be reported as hidden.
    std::erase_if(found, [](GameObject* o) { return canvasOf(*o) == nullptr; });
    for (GameObject* o : found) {
        if (o->activeInHierarchy()) {
            return o;
        }
    }
    // Whatever is still in `found` here is inactive, so an empty list means no such element and
    // any other list means a hidden one.
    if (whyNot) {
        *whyNot = found.empty() ? std::string("no interface element is named '") +
                                      std::string(nameOrPath) + "'"
                                : "'" + std::string(nameOrPath) + "' is hidden";
    }
    return nullptr;
}

// Tests in order for active, in the interface, with a size, and with its centre on the screen.
// `whyNot` is written only on failure, so an old text in it survives a success.
bool onScreen(const GameObject& element, std::string* whyNot) {
    auto fail = [&](std::string why) {
        if (whyNot) {
            *whyNot = std::move(why);
        }
        return false;
    };
    if (!element.activeInHierarchy()) {
        return fail("'" + element.name() + "' is hidden");
    }
    if (!canvasOf(element)) {
        return fail("'" + element.name() + "' is not an interface element");
    }
    const ScreenRect r = screenRectOf(element);
    const glm::vec2 c = r.center();
    const glm::vec2 screen = screenSize();
    // Written as a negated "greater than" so that NaN sizes fail as well.
    if (!(r.size().x > 0.0f && r.size().y > 0.0f)) {
        return fail("'" + element.name() + "' has no size on screen");
    }
    // Only the centre counts: an element that is partly cut off still passes while its middle is
    // on the screen.
    if (!ScreenRect{glm::vec2(0.0f), screen}.contains(c)) {
        // Screen y grows upwards, while the message counts from the top: a centre at y = 2000 on a
        // screen 1920 high reads as -80.
        return fail("the centre of '" + element.name() + "' (" +
                    std::to_string(static_cast<int>(c.x)) + ", " +
                    std::to_string(static_cast<int>(screen.y - c.y)) +
                    " from the top left) is off the " + std::to_string(static_cast<int>(screen.x)) +
                    "x" + std::to_string(static_cast<int>(screen.y)) + " screen");
    }
    return true;
}

// The loop does not stop at the first canvas, so the outermost one wins; its scale is the one that
// holds for nested canvases too. Null means that the object is not part of the interface.
const Canvas* canvasOf(const GameObject& o) {
    const Canvas* found = nullptr;
    for (const GameObject* g = &o; g; g = g->parent()) {
        if (const Canvas* c = g->getComponent<Canvas>()) {
            found = c;
        }
    }
    return found;
}

float scaleFactorOf(const GameObject& o) {
    const Canvas* c = canvasOf(o);
    return c ? c->scaleFactor() : 1.0f;
}

namespace {
glm::vec2 (*screenSizeSource)() = nullptr;
}

// Until a source is installed, or after a null one is, layouts are computed for 1080x1920.
glm::vec2 screenSize() {
    return screenSizeSource ? screenSizeSource() : glm::vec2(1080.0f, 1920.0f);
}

void setScreenSizeSource(glm::vec2 (*source)()) {
    screenSizeSource = source;
}

} // namespace ui

// ---------------------------------------------------------------------------
// RectTransform

ScreenRect RectTransform::screenRect() const {
    return ui::screenRectOf(gameObject());
}

// Goes round the rectangle: for an unturned element with positive size and scale, lower left,
// upper left, upper right, lower right.
std::array<glm::vec2, 4> RectTransform::screenCorners() const {
    const ui::Layout l = ui::layoutOf(gameObject());
    const glm::vec2 a = l.localMin(), b = l.localMax();
    return {l.toScreen.apply(a), l.toScreen.apply({a.x, b.y}), l.toScreen.apply(b),
            l.toScreen.apply({b.x, a.y})};
}

// In canvas units, before the element's own scale: a localScale of 2 does not change it.
glm::vec2 RectTransform::rectSize() const {
    return ui::layoutOf(gameObject()).size;
}

// The result is in the element's own units, measured from its pivot. It is empty when a scale of
// zero has flattened the element or an ancestor.
std::optional<glm::vec2> RectTransform::screenToLocal(glm::vec2 screen) const {
    return ui::layoutOf(gameObject()).toScreen.inverse(screen);
}

// Compares in local units, so a turned element is hit only inside its real outline. A flattened
// one contains no point.
bool RectTransform::containsScreenPoint(glm::vec2 screen) const {
    const ui::Layout l = ui::layoutOf(gameObject());
    const auto p = l.toScreen.inverse(screen);
    return p && ScreenRect{l.localMin(), l.localMax()}.contains(*p);
}

// Finds the anchoredPosition that would put the pivot under a screen point. When there is no
// answer (no parent, or a flattened one) it returns the present value, so assigning the result
// leaves the element where it is.
glm::vec2 RectTransform::screenToAnchoredPosition(glm::vec2 screen) const {
    const GameObject* parent = gameObject().parent();
    if (!parent) {
        return anchoredPosition;
    }
    const ui::Layout p = ui::layoutOf(*parent);
    const auto local = p.toScreen.inverse(screen);
    if (!local) {
        return anchoredPosition;
    }
    // pivot point = anchor box min + anchor box size * pivot + anchoredPosition
    const glm::vec2 pMin = p.localMin();
    const glm::vec2 aMin = pMin + anchorMin * p.size;
    const glm::vec2 aMax = pMin + anchorMax * p.size;
    return *local - (aMin + (aMax - aMin) * pivot);
}

// ---------------------------------------------------------------------------
// Widgets

Color Selectable::tint() const {
    // Disabled goes before pressed, so a widget switched off during a press shows the disabled
    // colour at once.
    if (!interactable) {
        return disabledColor;
    }
    return isPressed() ? pressedColor : normalColor;
}

void Button::click() {
    const std::vector<MethodCall> calls = onClick; // a handler may change the list
    for (const MethodCall& c : calls) {
        invokeMethod(c);
    }
}

float Slider::clampValue(float v) const {
    // The bounds may be given either way round; std::clamp needs the lower one first.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::set(float v, bool notify) {
    v = clampValue(v);
    // Compares the clamped value: at 10 on a slider that ends at 10, setting 12 gives 10 again and
    // calls no handler.
    const bool changed = v != value;
    value = v;
    // The value and visuals are settled before any handler runs, so a handler that reads the
    // slider sees the new state.
    updateVisuals();
    if (notify && changed) {
        const std::vector<MethodCall> calls = onValueChanged;
        // Each call is a copy because its number is overwritten. The number is read from the
        // slider anew each time, so if one handler moves the slider, the following ones get the
        // later value.
        for (MethodCall c : calls) {
            c.number = value;
            invokeMethod(c);
        }
    }
}

void Slider::setValue(float v) {
    set(v, true);
}
void Slider::setValueWithoutNotify(float v) {
    set(v, false);
}

float Slider::normalizedValue() const {
    // Equal bounds would divide by zero. Swapped bounds work: from 10 down to 0, a value of 7.5
    // gives -2.5 / -10 = 0.25.
    return maxValue == minValue ? 0.0f : (value - minValue) / (maxValue - minValue);
}

void Slider::setNormalizedValue(float n) {
    setValue(minValue + (maxValue - minValue) * n);
}

void Slider::becameLive() {
    // The fields may have been filled without going through set(), so the fill and handle are
    // brought in line here.
    updateVisuals();
}

// Moves only the anchors along the slide's axis; layoutIn turns them into a position and size at
// the next layout. The other axis keeps its anchors.
void Slider::updateVisuals() {
    const bool reversed =
        direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const int axis =
        direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0
                                                                                               : 1;
    // `value` is a plain field and may lie outside the bounds when it was not written through
    // set().
    const float n = std::clamp(normalizedValue(), 0.0f, 1.0f);
    if (RectTransform* f = fillRect.get()) {
        // At n = 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed, so it grows from the end
        // where the slide starts.
        f->anchorMin[axis] = reversed ? 1.0f - n : 0.0f;
        f->anchorMax[axis] = reversed ? 1.0f : n;
    }
    if (RectTransform* h = handleRect.get()) {
        const float at = reversed ? 1.0f - n : n;
        // Equal anchors leave the handle's length to its sizeDelta, so it moves without
        // stretching.
        h->anchorMin[axis] = at;
        h->anchorMax[axis] = at;
    }
}

void Slider::pointerAt(glm::vec2 screen) {
    // The handle's (or fill's) parent rectangle is the slide; else the slider itself.
    const GameObject* area = &gameObject();
    if (RectTransform* h = handleRect.get(); h && h->gameObject().parent()) {
        area = h->gameObject().parent();
    } else if (RectTransform* f = fillRect.get(); f && f->gameObject().parent()) {
        area = f->gameObject().parent();
    }
    const ui::Layout l = ui::layoutOf(*area);
    const auto p = l.toScreen.inverse(screen);
    const bool horizontal =
        direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const int axis = horizontal ? 0 : 1;
    // A slide that is flattened or has no length cannot tell where the pointer is, so the value
    // stays.
    if (!p || l.size[axis] <= 0.0f) {
        return;
    }
    // On a slide 200 wide that starts at -100, a pointer at local 50 gives 150 / 200 = 0.75. A
    // pointer beyond an end counts as that end, so a drag may leave the slide.
    float n = std::clamp(((*p)[axis] - l.localMin()[axis]) / l.size[axis], 0.0f, 1.0f);
    // Mirrors the flip in updateVisuals, so that the handle ends up under the pointer.
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) {
        n = 1.0f - n;
    }
    setNormalizedValue(n);
}

void Toggle::show() {
    if (GameObject* on = onGraphic.get()) {
        on->setActive(isOn);
    }
    if (GameObject* off = offGraphic.get()) {
        off->setActive(!isOn);
    }
    // An empty sprite name leaves the image as it is, so a toggle can work through its two
    // graphics alone.
    const std::string& sprite = isOn ? onSprite : offSprite;
    if (!sprite.empty()) {
        if (Image* img = gameObject().getComponent<Image>()) {
            img->sprite = sprite;
        }
    }
}

void Toggle::becameLive() {
    show();
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn = on;
    show();
}

void Toggle::setIsOn(bool on) {
    // Has to be taken before the next line overwrites isOn.
    const bool changed = on != isOn;
    setIsOnWithoutNotify(on);
    if (changed) {
        const std::vector<MethodCall> calls = onValueChanged;
        for (MethodCall c : calls) {
            // The state goes into both number slots, and is read anew for each call in case an
            // earlier handler changed it.
            c.integer = isOn ? 1 : 0;
            c.number = isOn ? 1.0f : 0.0f;
            invokeMethod(c);
        }
    }
}

void Toggle::swap() {
    setIsOn(!isOn);
}

void Toggle::click() {
    if (swapOnClick) {
        swap();
    }
}

// ---------------------------------------------------------------------------
// Rich text

namespace ui {

namespace {

std::optional<Color> namedColor(std::string_view name) {
    struct Named {
        const char* name;
        Color color;
    };
    static const Named table[] = {
        {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},
        {"red", {1, 0, 0, 1}},           {"green", {0, 0.5f, 0, 1}},
        {"lime", {0, 1, 0, 1}},          {"blue", {0, 0, 1, 1}},
        {"yellow", {1, 1, 0, 1}},        {"cyan", {0, 1, 1, 1}},
        {"magenta", {1, 0, 1, 1}},       {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.647f, 0, 1}},
        {"purple", {0.5f, 0, 0.5f, 1}},  {"brown", {0.647f, 0.165f, 0.165f, 1}},
    };
    for (const Named& n : table) {
        if (name == n.name) {
            return n.color;
        }
    }
    return std::nullopt;
}

// One level of open tags. It holds the complete resulting style, not just the tag's change, so
// closing a tag is a plain pop.
struct Style {
    std::string tag; // the tag that opened it ("b", "i", "size", "color")
    Color color;
    int size;
    bool bold;
    bool italic;
};

// Parses a tag starting at text[i] == '<'. Sets `close` for "</x>". Returns the
// tag's length, or 0 when it is not a tag.
std::size_t readTag(std::string_view text, std::size_t i, std::string& name, std::string& arg,
                    bool& close) {
    const std::size_t end = text.find('>', i);
    if (end == std::string_view::npos) {
        return 0;
    }
    // For "<size=20>" the '>' is 8 characters after the '<': the body is the 7 between them, and
    // the length returned is 9.
    std::string_view body = text.substr(i + 1, end - i - 1);
    close = !body.empty() && body.front() == '/';
    if (close) {
        body.remove_prefix(1);
    }
    const std::size_t eq = body.find('=');
    name = std::string(body.substr(0, eq));
    arg = eq == std::string_view::npos ? "" : std::string(body.substr(eq + 1));
    // Zero makes the caller show the text as written, so unknown tags such as "<x>" stay visible.
    if (name != "b" && name != "i" && name != "size" && name != "color") {
        return 0;
    }
    if (close && eq != std::string_view::npos) {
        return 0;
    }
    if (!close && (name == "size" || name == "color") && arg.empty()) {
        return 0;
    }
    if (!close && (name == "b" || name == "i") && eq != std::string_view::npos) {
        return 0;
    }
    return end - i + 1;
}

} // namespace

std::vector<TextRun> richTextRuns(std::string_view text, Color color, int size, bool bold,
                                  bool italic) {
    // The bottom entry is the text's own style. Its tag is empty and the size check at closing
    // tags keeps it in place, so stack.back() is valid throughout.
    std::vector<Style> stack{{"", color, size, bold, italic}};
    std::vector<TextRun> runs;
    auto append = [&](std::string_view piece) {
        const Style& s = stack.back();
        // Neighbours of equal style are joined, so "a<b></b>c" gives one run, and text cut at a
        // refused '<' grows together again.
        if (!runs.empty() && runs.back().color == s.color && runs.back().size == s.size &&
            runs.back().bold == s.bold && runs.back().italic == s.italic) {
            runs.back().text += piece;
        } else {
            runs.push_back({std::string(piece), s.color, s.size, s.bold, s.italic});
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            std::string name, arg;
            bool close = false;
            if (const std::size_t len = readTag(text, i, name, arg, close)) {
                if (close) {
                    // Only the innermost tag can be closed: in "<b><i>x</b>" the "</b>" does not
                    // match "i" and is shown as text.
                    if (stack.size() > 1 && stack.back().tag == name) {
                        stack.pop_back();
                        i += len;
                        continue;
                    }
                } else {
                    // Starts from the current style, so nested tags add up: "<b><i>" is bold and
                    // italic.
                    Style s = stack.back();
                    s.tag = name;
                    bool ok = true;
                    if (name == "b") {
                        s.bold = true;
                    } else if (name == "i") {
                        s.italic = true;
                    } else if (name == "size") {
                        const auto n = std::atoi(arg.c_str());
                        // Converting back catches what atoi lets through: "20" passes, while
                        // "20px", "020" and "0" are refused and the tag is shown as text.
                        ok = n > 0 && std::to_string(n) == arg;
                        s.size = n;
                    } else {
                        std::string a = arg;
                        if (a.size() >= 2 && a.front() == '"' && a.back() == '"') {
                            a = a.substr(1, a.size() - 2);
                        }
                        auto c = !a.empty() && a[0] == '#' ? parseHtmlColor(a) : namedColor(a);
                        ok = c.has_value();
                        if (c) {
                            s.color = *c;
                        }
                    }
                    if (ok) {
                        // A tag that is not closed holds to the end of the text.
                        stack.push_back(s);
                        i += len;
                        continue;
                    }
                }
            }
        }
        // Searching from i + 1 steps over a '<' that was refused above. It goes out as ordinary
        // text, and each round moves on by at least one character.
        const std::size_t next = text.find('<', i + 1);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        append(text.substr(i, end - i));
        i = end;
    }
    return runs;
}

// Plain text gives exactly one run, even when empty; empty rich text gives none, so callers must
// accept an empty list.
std::vector<TextRun> runsOf(const Text& t) {
    if (!t.richText) {
        return {TextRun{t.text, t.color, t.fontSize, t.bold, t.italic}};
    }
    return richTextRuns(t.text, t.color, t.fontSize, t.bold, t.italic);
}

std::string plainText(std::string_view richText) {
    std::string out;
    // The style passed in is arbitrary, as only the text is kept. "<b>Hi</b> <x>" becomes "Hi
    // <x>", since only tags that take effect are dropped.
    for (const TextRun& r : richTextRuns(richText, Color::white(), 14, false, false)) {
        out += r.text;
    }
    return out;
}

} // namespace ui

// ---------------------------------------------------------------------------
// Registration

void registerUiTypes() {
    Registry& r = Registry::get();
    r.add<Canvas>("Canvas")
        .field("referenceResolution", &Canvas::referenceResolution)
        .enumField("screenMatchMode", &Canvas::screenMatchMode,
                   {"MatchWidthOrHeight", "ShorterSide"})
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("sortOrder", &Canvas::sortOrder)
        .field("pointerRouting", &Canvas::pointerRouting)
        .field("overrideSorting", &Canvas::overrideSorting);
    r.add<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
    r.add<Image>("Image")
        .field("sprite", &Image::sprite)
        .field<Color>("color", &Image::color)
        .field("fillAmount", &Image::fillAmount)
        .enumField("fillMethod", &Image::fillMethod,
                   {"None", "Horizontal", "Vertical", "Radial360"})
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("preserveAspect", &Image::preserveAspect)
        .field<bool>("raycastTarget", &Image::raycastTarget);
    r.add<Text>("Text")
        .field("text", &Text::text)
        .field("richText", &Text::richText)
        .field<Color>("color", &Text::color)
        .field("fontSize", &Text::fontSize)
        .enumField("alignment", &Text::alignment,
                   {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                    "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"})
        .field("bold", &Text::bold)
        .field("italic", &Text::italic)
        .field("font", &Text::font)
        .field<bool>("raycastTarget", &Text::raycastTarget);
    // The inherited members name their type because &Button::interactable is a pointer to a member
    // of the base class; with the type given it can convert to one of Button.
    r.add<Button>("Button")
        .field<bool>("interactable", &Button::interactable)
        .field<Color>("normalColor", &Button::normalColor)
        .field<Color>("pressedColor", &Button::pressedColor)
        .field<Color>("disabledColor", &Button::disabledColor)
        .field("onClick", &Button::onClick)
        .method("Press", &Button::click);
    // `value` is registered as the bare member, so writing through it skips the clamping and the
    // handlers of SetValue. SetValueWithoutNotify clamps and redraws but calls no handler, which
    // suits sliders that follow each other.
    r.add<Slider>("Slider")
        .field<bool>("interactable", &Slider::interactable)
        .field<Color>("normalColor", &Slider::normalColor)
        .field<Color>("pressedColor", &Slider::pressedColor)
        .field<Color>("disabledColor", &Slider::disabledColor)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .enumField("direction", &Slider::direction,
                   {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"})
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("SetValue", &Slider::setValue)
        .method("SetValueWithoutNotify", &Slider::setValueWithoutNotify);
    // "Swap" is bound to swap() and not to click(), so a call by that name changes the state even
    // when swapOnClick is off.
    r.add<Toggle>("Toggle")
        .field<bool>("interactable", &Toggle::interactable)
        .field<Color>("normalColor", &Toggle::normalColor)
        .field<Color>("pressedColor", &Toggle::pressedColor)
        .field<Color>("disabledColor", &Toggle::disabledColor)
        .field("isOn", &Toggle::isOn)
        .field("onGraphic", &Toggle::onGraphic)
        .field("offGraphic", &Toggle::offGraphic)
        .field("onSprite", &Toggle::onSprite)
        .field("offSprite", &Toggle::offSprite)
        .field("swapOnClick", &Toggle::swapOnClick)
        .field("onValueChanged", &Toggle::onValueChanged)
        .method("Swap", &Toggle::swap);
}

} // namespace engine
