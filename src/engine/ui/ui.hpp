#pragma once
// The interface (UI) element model and pointer routing.
//
// Elements live on scene objects under a Canvas. Every interface object carries a
// RectTransform that places its rectangle inside its parent's rectangle; the
// root canvas's rectangle is the whole screen, measured in canvas units
// (screen pixels / scale factor). Drawing reads this model; nothing here draws.
//
// Layout of one RectTransform inside its parent's rectangle P (canvas units):
//   anchor box  = P.min + anchorMin * P.size ... P.min + anchorMax * P.size
//   size        = anchor box size + sizeDelta
//   pivot point = anchor box min + anchor box size * pivot + anchoredPosition
//   the rectangle spans pivot point - size * pivot ... + size * (1 - pivot).
// The object's local scale (x, y) and its rotation about Z turn and scale the
// rectangle (and its children) about the pivot; the object's local position is not
// used by interface objects. An object under a canvas without a RectTransform fills
// its parent's rectangle. A Canvas below another canvas is laid out like any
// element and draws in its root canvas's order.
//
// Screen coordinates are pixels with the origin at the bottom-left (see input/input.hpp).
// Pointer routing itself is the input module's (input/event_system.hpp).
//
// Draw order: root canvases by sortOrder (ties: hierarchy order), then each
// canvas's tree in hierarchy order, parents before children, later children on
// top; a nested canvas with overrideSorting draws after those of its siblings with
// a lower sortOrder (the others count as 0), so a cover can lie above its later
// siblings without moving in the hierarchy. A pointer hits the top-most Image or Text that is live,
// has raycastTarget set and whose (turned) rectangle holds the point.
//
// Pointer routing (each finger on its own, and the mouse's left button as pointer
// -1), once per frame in the input phase:
//   - down: the element under the pointer is hit. The receiver is the nearest object,
//     from that element up through its ancestors, that carries a live Behaviour or
//     a live Button, Toggle or Slider; every live Behaviour on the receiver gets
//     onPointerDown. The nearest Button/Toggle/Slider from the element up becomes
//     the current selection (before any handler runs) and, when interactable, is
//     pressed; a pressed slider moves its value to the pointer. (Toggles without
//     swapOnClick are picture switches and count as neither.)
//   - drag: every frame the pointer moves while down, the receiver's live behaviours
//     get onDrag (no movement threshold); a pressed slider follows the pointer.
//   - up: the receiver's live behaviours get onPointerUp, wherever the pointer is.
//     Then, when the pointer was lifted (not cancelled) over an element whose
//     nearest Button/Toggle/Slider is the pressed one, that is a click: a Button runs
//     its onClick calls, a Toggle with swapOnClick swaps.
// Drags and the up always go to the receiver of the down, even when the pointer has
// left it; a receiver or behaviour that is no longer live gets nothing.

#include "engine/core/color.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/world.hpp"

#include <glm/mat2x2.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What behaviours' onPointerDown / onPointerUp / onDrag receive.
struct PointerEvent {
    int pointerId = 0;             // the touch's finger id, or -1 for the mouse
    glm::vec2 position{0.0f};      // screen pixels, bottom-left origin
    glm::vec2 delta{0.0f};         // movement since the previous frame
    glm::vec2 pressPosition{0.0f}; // where the pointer went down
    Ref<GameObject> pressed;       // the object that received the down
    Ref<GameObject> hit;           // the element under the pointer now (may be none)
    int button = 0;                // mouse button (0 left); 0 for touches
};

// A 2D affine map: p -> m * p + t.
struct UiTransform {
    glm::mat2 m{1.0f};
    glm::vec2 t{0.0f};
    glm::vec2 apply(glm::vec2 p) const { return m * p + t; }
    UiTransform then(const UiTransform& inner) const { return {m * inner.m, m * inner.t + t}; }
    // nullopt when the map is degenerate (a zero scale).
    std::optional<glm::vec2> inverse(glm::vec2 p) const;
};

struct ScreenRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    // Min edges inside, max edges outside, so neighbours never share a point.
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
};

// ---------------------------------------------------------------------------

// How a canvas follows the screen.
//   MatchWidthOrHeight: scale = 2 ^ lerp(log2(screen.x / ref.x), log2(screen.y / ref.y),
//                       matchWidthOrHeight), so 0 follows the width, 1 the height, and
//                       values between blend them in log space.
//   ShorterSide:        scale = the screen's shorter side / the reference's shorter
//                       side, so a phone turned on its side keeps the same sizes: a
//                       1080x1920 reference is 1080 units across the short way on
//                       every screen, with the long way growing or shrinking.
enum class ScreenMatchMode { MatchWidthOrHeight, ShorterSide };

// The root of an interface. It covers the screen and scales its contents the way
// canvas scalers do in "scale with screen size" mode (see ScreenMatchMode).
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;
    int sortOrder = 0;
    bool overrideSorting = false; // a nested canvas: sortOrder places it among its siblings
    // Off: the event system routes no pointer to this canvas's elements (pointers pass
    // through to what lies below); its owner reads pointers itself. Hit tests for
    // tools (graphicAt, elementAt) still see it.
    bool pointerRouting = true;

    // For the current screen (the input service's screen size).
    float scaleFactor() const;
    float scaleFactor(glm::vec2 screenSize) const;
    // True when no canvas is above this one.
    bool isRootCanvas() const;

protected:
    // The draw order is kept between frames; these tell it the interface changed.
    void objectActive() override;
    void becameLive() override;
    void stoppedLive() override;
    void removed() override;
};

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // Computed from the parent chain, the canvas scale factor and the screen.
    // The screen-axis bounding box of the rectangle (the rectangle itself unless
    // turned).
    ScreenRect screenRect() const;
    // Corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec2, 4> screenCorners() const;
    // The rectangle's size in canvas units.
    glm::vec2 rectSize() const;
    bool containsScreenPoint(glm::vec2 screen) const;
    // A screen point in this rectangle's own units, relative to its pivot.
    std::optional<glm::vec2> screenToLocal(glm::vec2 screen) const;
    // The anchoredPosition that puts this rectangle's pivot on a screen point.
    glm::vec2 screenToAnchoredPosition(glm::vec2 screen) const;
};

// Anything that draws: images and texts.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

protected:
    // As for Canvas: the kept draw order is built again after any of these.
    void objectActive() override;
    void becameLive() override;
    void stoppedLive() override;
    void removed() override;
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    std::string sprite; // picture name; empty draws a plain rectangle in `color`
    float fillAmount = 1.0f;
    // None draws the whole picture. Horizontal / Vertical show the first fillAmount
    // of it from the origin side (fillOrigin 0 = left / bottom, 1 = right / top).
    // Radial360 shows a pie of fillAmount x 360 degrees starting at fillOrigin
    // (0 bottom, 1 right, 2 top, 3 left), clockwise unless fillClockwise is off.
    // Pointers hit the whole rectangle whatever the fill.
    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    bool richText = true; // <b>, <i>, <size=N>, <color=#RRGGBB|name> tags
    int fontSize = 14;    // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool italic = false;
    std::string font; // empty: the default font
};

// Buttons, toggles and sliders: what a press selects.
class Selectable : public Component {
public:
    bool interactable = true;
    // Tints the drawing multiplies the object's graphic with.
    Color normalColor = Color::white();
    Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};

    // A pointer is down on it.
    bool isPressed() const { return pressCount_ > 0; }
    Color tint() const;

    // False for a picture switch that presses pass through (a Toggle without
    // swapOnClick): it is never selected or pressed and does not stop the search
    // for a receiver.
    virtual bool takesPresses() const { return true; }
    // A completed press (down and up on it). Buttons run their calls.
    virtual void click() {}
    // A pointer pressed on it or dragged while pressed.
    virtual void pointerAt(glm::vec2 /*screen*/) {}

protected:
    void stoppedLive() override { pressCount_ = 0; }

private:
    friend class EventSystem;
    int pressCount_ = 0;
};

class Button : public Selectable {
public:
    std::vector<MethodCall> onClick;
    // Runs the onClick calls in order (a click, or the game pressing it).
    void click() override;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// Its value moves with a pointer pressed on it; the fill's and the handle's anchors
// follow the value along the slider's direction.
class Slider : public Selectable {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f; // as set in the scene; use setValue so handlers run
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    // Run when the value changes through setValue or a pointer. A call to an
    // operation with a number argument gets the new value as that argument.
    std::vector<MethodCall> onValueChanged;

    // Clamped to min ... max (and rounded with wholeNumbers); runs onValueChanged
    // when the value changed.
    void setValue(float v);
    // The same without running any handler.
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float n);

    void pointerAt(glm::vec2 screen) override;

protected:
    void becameLive() override;

private:
    float clampValue(float v) const;
    void set(float v, bool notify);
    void updateVisuals();
};

// A two-picture switch with an on/off state (on at the start). swap() flips the
// state and shows the matching picture: onGraphic while on, offGraphic while off,
// and, when set, the Image on this object shows onSprite / offSprite. The pictures
// are brought in line with the state whenever the toggle becomes live.
// Without swapOnClick it is only a picture switch: presses pass through it to the
// button or slider it belongs to (which usually calls swap itself). With
// swapOnClick it is pressed and selected like a button, and a click swaps.
class Toggle : public Selectable {
public:
    bool isOn = true;
    Ref<GameObject> onGraphic;
    Ref<GameObject> offGraphic;
    std::string onSprite;
    std::string offSprite;
    bool swapOnClick = false;
    // Run after every change; an operation with an integer or number argument gets
    // 1 (on) or 0 (off).
    std::vector<MethodCall> onValueChanged;

    void swap();
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);
    bool takesPresses() const override { return swapOnClick; }
    void click() override;

protected:
    void becameLive() override;

private:
    void show();
};

// ---------------------------------------------------------------------------
namespace ui {

// Placement of an object's rectangle: local units (pivot at the origin) to screen.
struct Layout {
    UiTransform toScreen;
    glm::vec2 size{0.0f}; // canvas units
    glm::vec2 pivot{0.5f};
    const Canvas* canvas = nullptr; // the root canvas; nullptr outside any canvas
    glm::vec2 localMin() const { return -size * pivot; }
    glm::vec2 localMax() const { return size * (glm::vec2(1.0f) - pivot); }
};
Layout layoutOf(const GameObject& object);
// The two steps layoutOf is made of: the whole screen as laid out by a root canvas
// (nullptr: at scale 1), and an object with its rectangle placed in its parent's
// layout.
Layout screenLayout(const Canvas* canvas);
Layout layoutIn(const Layout& parent, const GameObject& object, const RectTransform& rect);
// layoutOf from what the hit tests keep of the objects above this one (main thread
// only): the same layout, without searching the levels' components again while the
// hierarchy stands.
Layout keptLayoutOf(const GameObject& object);
// The screen-axis bounding box of an object's rectangle (for objects under a canvas;
// one without a RectTransform has its parent's).
ScreenRect screenRectOf(const GameObject& object);

// The interface element a script or a tool names: a plain name ("PlayButton") is the
// first live object of that name under a canvas, in hierarchy order; a path
// ("Home/Canvas/PlayButton", or its tail "Canvas/PlayButton") follows child names
// from an object of its first name anywhere in the tree, taking the first live match. nullptr when
// there is none, with the reason in `whyNot`.
GameObject* findElement(const World& world, std::string_view nameOrPath, std::string* whyNot);
// An element a finger can reach: live, under a canvas, with its centre on the screen.
// When not, the reason is in `whyNot`.
bool onScreen(const GameObject& element, std::string* whyNot);

// The root canvas an object is under (nullptr when none).
const Canvas* canvasOf(const GameObject& object);
// That canvas's scale factor for the current screen (1 outside any canvas).
float scaleFactorOf(const GameObject& object);

// Live images and texts in draw order (first drawn first).
std::vector<Graphic*> graphicsInDrawOrder(const World& world);
// The same list, kept from call to call: it is built again only after a canvas or
// graphic was created, removed, switched on or off, moved to another parent or
// activated with its object (all of which reach their components), or a canvas's
// sortOrder or overrideSorting changed. Valid until the interface next changes.
const std::vector<Graphic*>& drawOrder(const World& world);
// Counts every change of that kind (for the kept list).
void interfaceChanged();
// The top-most live raycast target under a screen point, or nullptr.
Graphic* graphicAt(const World& world, glm::vec2 screen);
// The same among the canvases the event system routes pointers to (pointerRouting).
Graphic* routedGraphicAt(const World& world, glm::vec2 screen);
// Its object, in the current world.
GameObject* elementAt(glm::vec2 screen);

// The screen the interface is laid out on, in pixels. The input service answers
// for it (it follows the window and input scripts) once it installs its source;
// before that it is the headless 1080x1920.
glm::vec2 screenSize();
void setScreenSizeSource(glm::vec2 (*source)());

// Rich text, split into runs of one style. Tags: <b>, <i>, <size=N>,
// <color=#RGB|#RRGGBB|#RRGGBBAA|name> with matching closing tags; anything that is
// not a well-formed, properly nested tag is shown as written.
struct TextRun {
    std::string text;
    Color color;
    int size = 14;
    bool bold = false;
    bool italic = false;
};
std::vector<TextRun> richTextRuns(std::string_view text, Color color, int size, bool bold,
                                  bool italic);
// A Text's runs (one run when richText is off).
std::vector<TextRun> runsOf(const Text& text);
// The text without its tags.
std::string plainText(std::string_view richText);

} // namespace ui

// Registers Canvas, RectTransform, Image, Text, Button, Slider and Toggle.
void registerUiTypes();

} // namespace engine
