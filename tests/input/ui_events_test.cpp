// Pointer routing to interface elements over real frames: fingers and the mouse,
// clicks and the current selection, sliders, toggles, visibility and stacking.

#include "input_harness.hpp"

#include "engine/scene/scene_file.hpp"

#include <gtest/gtest.h>

namespace {

using engine::GameObject;
using inputtest::call;
using inputtest::PointerLog;
using Strings = std::vector<std::string>;

// Sends touches and mouse events through real frames and checks which interface element hears
// them. A pointer's receiver is chosen when it goes down and gets the drags and the up as well,
// wherever the pointer is by then. Elements carry a PointerLog that writes lines such as
// "L.down(0)", which take() hands out and clears, so each check sees only what came since the last
// one. Buttons, sliders and toggles call a log on a separate Handler object, which counts clicks
// and values.
class UiEvents : public inputtest::UiWorld {};

TEST_F(UiEvents, TwoFingersEachDriveTheirOwnElement) {
    GameObject& root = canvas();
    // The two elements split the 1080 px width in half at x = 540, so each finger lands on its
    // own.
    logOn(element("Left", root, {0, 0}, {540, 1920}), "L");
    logOn(element("Right", root, {540, 0}, {540, 1920}), "R");

    touchDown(11, {100, 500});
    touchDown(22, {900, 500});
    frame();
    // The number in brackets is the finger number given by the input service, not the platform's
    // id 11 or 22.
    EXPECT_EQ(take(), (Strings{"L.down(0)", "R.down(1)"}));

    touchMove(11, {150, 520});
    touchMove(22, {880, 500});
    frame();
    EXPECT_EQ(take(), (Strings{"L.drag(0)", "R.drag(1)"}));

    frame(); // nobody moves: no drags
    EXPECT_EQ(take(), Strings{});

    // The left finger slides over the right half: its drags stay with Left.
    touchMove(11, {700, 520});
    touchUp(22, {880, 500});
    frame();
    EXPECT_EQ(take(), (Strings{"L.drag(0)", "R.up(1)"}));

    touchUp(11, {700, 520});
    frame();
    EXPECT_EQ(take(), (Strings{"L.up(0)"}));

    const PointerLog& left = *world.findObject("Left")->getComponent<PointerLog>();
    // Left heard a down, two drags and an up. Index 1 is the first drag: from (100, 500) to (150,
    // 520), a delta of (50, 20).
    ASSERT_EQ(left.events.size(), 4u);
    const engine::PointerEvent& drag = left.events[1];
    EXPECT_EQ(drag.position, glm::vec2(150, 520));
    EXPECT_EQ(drag.delta, glm::vec2(50, 20));
    EXPECT_EQ(drag.pressPosition, glm::vec2(100, 500));
    // `pressed` stays the object that took the down, while `hit` follows what lies under the
    // pointer.
    EXPECT_EQ(drag.pressed.get(), world.findObject("Left"));
    const engine::PointerEvent& up = left.events[3];
    EXPECT_EQ(up.hit.get(), world.findObject("Right")); // where it was lifted
    EXPECT_EQ(up.pressed.get(), world.findObject("Left"));
}

TEST_F(UiEvents, TheMouseIsPointerMinusOneAndOnlyItsLeftButtonPresses) {
    GameObject& root = canvas();
    logOn(element("Pad", root, {0, 0}, {1080, 1920}), "P");
    mouseDown({10, 10}, 1); // right button
    frame();
    mouseUp({10, 10}, 1);
    frame();
    EXPECT_EQ(take(), Strings{});

    mouseDown({10, 10});
    frame();
    mouseMove({20, 15});
    frame();
    frame(); // held still
    mouseUp({20, 15});
    frame();
    // Three frames follow the down but only one drag is logged: the frame without movement adds
    // none, and the up comes at the place already reached.
    EXPECT_EQ(take(), (Strings{"P.down(-1)", "P.drag(-1)", "P.up(-1)"}));
    EXPECT_EQ(in.eventSystem().pressedObject(-1), nullptr);
}

TEST_F(UiEvents, AClickRunsOnClickOnceWithTheButtonAlreadySelected) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    // Both buttons call this one log, so its count covers the two together, and selectedAtPress
    // tells which was clicked last.
    PointerLog& shared = logOn(handler, "H");
    GameObject& a = element("ButtonA", root, {0, 0}, {200, 100});
    GameObject& b = element("ButtonB", root, {300, 0}, {200, 100});
    a.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    b.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), nullptr);

    touchDown(1, {50, 50});
    frame();
    EXPECT_EQ(shared.pressed, 0); // a press is not a click yet
    // The selection changes at the down, one step before the click, so a handler can ask which
    // button called it.
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), &a);
    EXPECT_TRUE(a.getComponent<engine::Button>()->isPressed());
    // The finger has slid 10 px but is still on the 200 px wide button, so the lift counts as a
    // click.
    touchUp(1, {60, 50});
    frame();
    EXPECT_EQ(shared.pressed, 1);
    EXPECT_EQ(shared.selectedAtPress, "ButtonA");
    EXPECT_FALSE(a.getComponent<engine::Button>()->isPressed());

    mouseDown({350, 50});
    frame();
    mouseUp({350, 50});
    frame();
    // Idle frames, to show that the click is not run again.
    frames(3);
    EXPECT_EQ(shared.pressed, 2);
    EXPECT_EQ(shared.selectedAtPress, "ButtonB");
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), &b);
}

TEST_F(UiEvents, ReleasingAwayFromTheButtonIsNoClickComingBackIs) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    PointerLog& shared = logOn(handler, "H");
    GameObject& button = element("Button", root, {0, 0}, {200, 100});
    button.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    // A second behaviour on the button's own object: it hears the pointer alongside the Button.
    logOn(button, "B");
    // Covers x 500 to 700, so the lift at 600 lands on another element and not on an empty spot.
    element("Elsewhere", root, {500, 0}, {200, 100});

    touchDown(1, {50, 50});
    frame();
    touchMove(1, {600, 50});
    frame();
    touchUp(1, {600, 50});
    frame();
    EXPECT_EQ(shared.pressed, 0);
    // The button still hears the whole gesture.
    EXPECT_EQ(take(), (Strings{"B.down(0)", "B.drag(0)", "B.up(0)"}));

    touchDown(1, {50, 50});
    frame();
    touchMove(1, {600, 50});
    frame();
    touchMove(1, {100, 60});
    frame();
    // Only the place of the lift decides. (100, 60) is back on the 200 x 100 button, so having
    // left it on the way does not matter.
    touchUp(1, {100, 60});
    frame();
    EXPECT_EQ(shared.pressed, 1);

    // A cancelled touch is never a click.
    touchDown(1, {50, 50});
    frame();
    // The cancel comes over the button, where a plain lift would have been a click.
    queue(engine::InputEvent::Kind::TouchCancel, {50, 50}, 1);
    frame();
    EXPECT_EQ(shared.pressed, 1);
}

TEST_F(UiEvents, ANonInteractableButtonIsSelectedButNotClicked) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    PointerLog& shared = logOn(handler, "H");
    GameObject& button = element("Button", root, {0, 0}, {200, 100});
    auto& b = button.addComponent<engine::Button>();
    b.onClick = {call(handler, "Press")};
    b.interactable = false;
    touchDown(1, {50, 50});
    frame();
    // A button that is not interactable does not show as pressed either, although the finger is on
    // it.
    EXPECT_FALSE(b.isPressed());
    touchUp(1, {50, 50});
    frame();
    EXPECT_EQ(shared.pressed, 0);
}

TEST_F(UiEvents, SliderRunsItsHandlerOnlyWhenNotified) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    PointerLog& log = logOn(handler, "H");
    GameObject& track = element("Slider", root, {100, 100}, {400, 40});
    auto& slider = track.addComponent<engine::Slider>();
    slider.onValueChanged = {call(handler, "Value")};
    auto* fill = element("Fill", track, {0, 0}, {0, 0}).getComponent<engine::RectTransform>();
    // Without a size of its own the fill is as wide as its anchors make it, so anchorMax.x is the
    // filled part of the track.
    fill->sizeDelta = {0, 0};
    slider.fillRect = engine::Ref<engine::RectTransform>(fill);

    // Setting the value quietly skips the handler but still redraws the fill.
    slider.setValueWithoutNotify(1.0f);
    EXPECT_EQ(slider.value, 1.0f);
    EXPECT_TRUE(log.values.empty());
    EXPECT_EQ(fill->anchorMax.x, 1.0f);

    slider.setValue(0.0f);
    slider.setValue(0.0f); // unchanged: no second call
    slider.setValue(7.0f); // clamped to the maximum
    // The value stood at 1, so the first 0 is a change and the second is not. The 7 is cut to the
    // maximum of 1, which is a change again.
    EXPECT_EQ(log.values, (std::vector<float>{0.0f, 1.0f}));

    slider.wholeNumbers = true;
    slider.maxValue = 10.0f;
    // Whole numbers round 3.4 to 3, and 3 of 10 fills 0.3 of the track.
    slider.setValue(3.4f);
    EXPECT_EQ(slider.value, 3.0f);
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.3f);
    // Drops the calls made so far, so that the count below covers the touch alone.
    log.values.clear();

    // A press moves the value to the pointer, and the drag follows.
    slider.wholeNumbers = false;
    touchDown(1, {200, 120}); // a quarter along
    frame();
    touchMove(1, {400, 120});
    frame();
    // The track runs from x = 100 to 500. The press at 200 is (200 - 100) / 400 = 0.25 of 10, or
    // 2.5, and the drag to 400 is 0.75, or 7.5. Each of the two runs the handler once.
    EXPECT_FLOAT_EQ(slider.value, 7.5f);
    ASSERT_EQ(log.values.size(), 2u);
    EXPECT_FLOAT_EQ(log.values[0], 2.5f);
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), &track);
}

TEST_F(UiEvents, ToggleSwapFlipsStateAndPictures) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    PointerLog& log = logOn(handler, "H");
    // A switch picture inside a button.
    GameObject& holder = element("Holder", root, {0, 0}, {100, 100});
    holder.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    // The switch covers its holder completely, so a press at (50, 50) meets the switch or its
    // pictures before the button.
    GameObject& sw = element("Switch", holder, {0, 0}, {100, 100});
    GameObject& on = element("On", sw, {0, 0}, {100, 100});
    GameObject& off = element("Off", sw, {0, 0}, {100, 100});
    auto& t = sw.addComponent<engine::Toggle>();
    t.onGraphic = on.ref();
    t.offGraphic = off.ref();
    t.onSprite = "switch_on";
    t.offSprite = "switch_off";
    t.onValueChanged = {call(handler, "Value")};
    sw.setActive(false); // pictures follow the state once the switch is live
    sw.setActive(true);
    EXPECT_TRUE(t.isOn);
    EXPECT_TRUE(on.activeSelf());
    EXPECT_FALSE(off.activeSelf());

    // swap() flips the state, shows the matching picture object and changes the sprite on the
    // switch's own Image.
    t.swap();
    EXPECT_FALSE(t.isOn);
    EXPECT_FALSE(on.activeSelf());
    EXPECT_TRUE(off.activeSelf());
    EXPECT_EQ(sw.getComponent<engine::Image>()->sprite, "switch_off");
    t.swap();
    EXPECT_TRUE(t.isOn);
    EXPECT_EQ(sw.getComponent<engine::Image>()->sprite, "switch_on");
    // The handler gets 0 for off and 1 for on. Just two calls means that hiding and showing the
    // switch above ran it not once.
    EXPECT_EQ(log.values, (std::vector<float>{0.0f, 1.0f}));

    // Presses pass through the picture switch to the button around it ...
    touchDown(1, {50, 50});
    frame();
    touchUp(1, {50, 50});
    frame();
    EXPECT_TRUE(t.isOn);
    EXPECT_EQ(log.pressed, 1);
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), &holder);
    // ... unless it swaps on clicks itself: then it is pressed and selected.
    t.swapOnClick = true;
    touchDown(1, {50, 50});
    frame();
    touchUp(1, {50, 50});
    frame();
    EXPECT_FALSE(t.isOn);
    // Still 1 from the press before: once the switch takes the click, the button around it hears
    // nothing.
    EXPECT_EQ(log.pressed, 1);
    EXPECT_EQ(engine::ui::currentSelectedGameObject(), &sw);
}

TEST_F(UiEvents, HiddenOrSwitchedOffElementsReceiveNothing) {
    GameObject& root = canvas();
    logOn(element("Back", root, {0, 0}, {1080, 1920}), "Back");
    // Made after Back and of the same size, so it lies on top at every point.
    GameObject& cover = element("Cover", root, {0, 0}, {1080, 1920});
    PointerLog& coverLog = logOn(cover, "Cover");

    cover.setActive(false);
    touchDown(1, {10, 10});
    frame();
    touchUp(1, {10, 10});
    frame();
    EXPECT_EQ(take(), (Strings{"Back.down(0)", "Back.up(0)"}));

    // Shown, but its picture does not take touches: they go through.
    cover.setActive(true);
    cover.getComponent<engine::Image>()->raycastTarget = false;
    touchDown(1, {10, 10});
    frame();
    touchUp(1, {10, 10});
    frame();
    EXPECT_EQ(take(), (Strings{"Back.down(0)", "Back.up(0)"}));

    // Taking touches but with its behaviour switched off: the cover swallows them.
    cover.getComponent<engine::Image>()->raycastTarget = true;
    coverLog.setEnabled(false);
    touchDown(1, {10, 10});
    frame();
    // The Image decides whether the cover is hit, and the log's being off does not change that, so
    // Back gets nothing.
    EXPECT_EQ(take(), Strings{});

    // The receiver is chosen at the down: switched on again, it hears no up of that
    // touch.
    coverLog.setEnabled(true);
    touchUp(1, {10, 10});
    frame();
    EXPECT_EQ(take(), Strings{});

    // Hidden while pressed: the up goes nowhere.
    touchDown(1, {10, 10});
    frame();
    cover.setActive(false);
    touchUp(1, {10, 10});
    frame();
    // The up does not fall to Back either, although Back is the top element at that point once the
    // cover is gone.
    EXPECT_EQ(take(), (Strings{"Cover.down(0)"}));
}

TEST_F(UiEvents, TheTopMostElementWins) {
    // Made before its rival but drawn over it: sortOrder decides between canvases.
    GameObject& first = canvas("First", 5);
    GameObject& second = canvas("Second", 0);
    // Both elements fill the same square, so only the order of their canvases can decide.
    logOn(element("OnFirst", first, {0, 0}, {500, 500}), "first");
    logOn(element("OnSecond", second, {0, 0}, {500, 500}), "second");

    touchDown(1, {10, 10});
    frame();
    EXPECT_EQ(take(), (Strings{"first.down(0)"}));
    touchUp(1, {10, 10});
    frame();
    // Clears the up line, so that the next check starts with an empty log.
    take();

    // Within a canvas: later siblings over earlier ones, children over parents.
    GameObject& panel = element("Panel", first, {0, 600}, {500, 500});
    logOn(panel, "panel");
    logOn(element("Under", panel, {0, 0}, {500, 500}), "under");
    logOn(element("Over", panel, {0, 0}, {250, 500}), "over");
    touchDown(1, {100, 700});
    // Over reaches only to x = 250, so the finger at 400 meets Under. The panel below is covered
    // at both points and hears neither.
    touchDown(2, {400, 700});
    frame();
    EXPECT_EQ(take(), (Strings{"over.down(0)", "under.down(1)"}));
    EXPECT_EQ(engine::ui::elementAt({100, 700}), world.findObject("Over"));
    // The panel ends at y = 1100 and the other elements at 500, so nothing is there.
    EXPECT_EQ(engine::ui::elementAt({100, 1200}), nullptr);
}

TEST_F(UiEvents, PointersPassThroughACanvasThatReadsPointersItself) {
    GameObject& game = canvas("Game", 0);
    GameObject& controls = canvas("Controls", 10);
    // Takes the whole canvas out of pointer routing, although its sortOrder of 10 still draws it
    // over the game.
    controls.getComponent<engine::Canvas>()->pointerRouting = false;
    GameObject& handler = world.createObject("Handler");
    PointerLog& shared = logOn(handler, "H");
    GameObject& below = element("Below", game, {0, 0}, {400, 400});
    below.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    GameObject& above = element("Above", controls, {0, 0}, {400, 400});
    // Uses the same handler as the button below, so a click that went to the wrong one would show
    // in selectedAtPress.
    above.addComponent<engine::Button>().onClick = {call(handler, "Press")};
    logOn(above, "above");

    // A tool still sees what is drawn on top.
    EXPECT_EQ(engine::ui::elementAt({100, 100}), &above);
    touchDown(1, {100, 100});
    frame();
    touchUp(1, {100, 100});
    frame();
    EXPECT_EQ(take(), Strings{"H.Press"}); // the controls hear nothing
    EXPECT_EQ(shared.pressed, 1);
    EXPECT_EQ(shared.selectedAtPress, "Below");
}

TEST_F(UiEvents, AnElementWithoutBehavioursPassesEventsToItsAncestors) {
    GameObject& root = canvas();
    GameObject& stick = element("Stick", root, {0, 0}, {500, 500});
    PointerLog& log = logOn(stick, "stick");
    GameObject& ring = element("Ring", stick, {100, 100}, {300, 300});
    // Positions add up from parent to child: Ring starts at (100, 100) and Knob at (200, 200), so
    // a touch at (250, 250) lands on Knob.
    element("Knob", ring, {100, 100}, {100, 100}); // no behaviours anywhere below Stick

    touchDown(1, {250, 250});
    frame();
    touchMove(1, {260, 250});
    frame();
    touchUp(1, {260, 250});
    frame();
    EXPECT_EQ(take(), (Strings{"stick.down(0)", "stick.drag(0)", "stick.up(0)"}));
    // `hit` names the element under the finger and `pressed` the ancestor that took the event.
    EXPECT_EQ(log.events[0].hit.get(), world.findObject("Knob"));
    EXPECT_EQ(log.events[0].pressed.get(), &stick);

    // A behaviour nearer the element takes them instead.
    logOn(ring, "ring");
    touchDown(1, {250, 250});
    frame();
    // The search upwards stops at the first object with a behaviour, so Stick no longer hears the
    // press.
    EXPECT_EQ(take(), (Strings{"ring.down(0)"}));
}

TEST_F(UiEvents, ElementsBuiltFromASceneFileWork) {
    // The button names its target by id, "#handler", and not by object name. Play is stretched
    // over the canvas width, and its label fills it completely.
    const std::string text = R"({
      "format": "mazewing-scene", "version": 1,
      "objects": [
        { "name": "Handler", "id": "handler",
          "components": [ { "type": "InputTestPointerLog" } ] },
        { "name": "Canvas",
          "components": [
            { "type": "Canvas", "fields": { "referenceResolution": [540, 960],
                                            "matchWidthOrHeight": 0.5, "sortOrder": 2 } },
            { "type": "RectTransform" } ],
          "children": [
            { "name": "Play",
              "components": [
                { "type": "RectTransform",
                  "fields": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                              "anchoredPosition": [0, 20], "sizeDelta": [-40, 100] } },
                { "type": "Image", "fields": { "sprite": "button_play", "color": "#FF8800",
                                               "fillMethod": "Radial360", "fillAmount": 0.5 } },
                { "type": "Button", "fields": { "onClick": [
                    { "target": "#handler", "component": "InputTestPointerLog",
                      "method": "Press" } ] } } ],
              "children": [
                { "name": "Label",
                  "components": [
                    { "type": "RectTransform", "fields": { "anchorMin": [0, 0],
                                                           "anchorMax": [1, 1],
                                                           "sizeDelta": [0, 0] } },
                    { "type": "Text", "fields": { "text": "<b>PLAY</b>", "fontSize": 40,
                                                  "alignment": "MiddleCenter" } } ] } ] } ] } ]
    })";
    auto r = engine::parseSceneText(text, "menu.json");
    ASSERT_TRUE(r.scene) << r.error;
    // Parsing leaves the world alone; the objects exist only after this call, so the lookups must
    // follow it.
    engine::instantiateScene(world, *r.scene, 1);

    GameObject* play = world.findObject("Play");
    ASSERT_TRUE(play);
    const auto* img = play->getComponent<engine::Image>();
    EXPECT_EQ(img->sprite, "button_play");
    EXPECT_EQ(img->fillMethod, engine::FillMethod::Radial360);
    const auto* label = world.findObject("Label")->getComponent<engine::Text>();
    EXPECT_EQ(label->alignment, engine::TextAnchor::MiddleCenter);
    // The text keeps its tags in the component, and plainText() returns it without them.
    EXPECT_EQ(engine::ui::plainText(label->text), "PLAY");

    // Reference 540 x 960 on a 1080 x 1920 screen: everything doubles.
    const engine::ScreenRect rect = play->getComponent<engine::RectTransform>()->screenRect();
    // In reference units the width is 540 - 40 = 500, centred from 20 to 520, which doubles to 40
    // and 1040. The pivot is at the bottom, so y runs from 20 to 120 and doubles to 40 and 240.
    EXPECT_NEAR(rect.min.x, 40, 1e-3f);
    EXPECT_NEAR(rect.min.y, 40, 1e-3f);
    EXPECT_NEAR(rect.max.x, 1040, 1e-3f);
    EXPECT_NEAR(rect.max.y, 240, 1e-3f);

    // A click on the label presses the button under it.
    touchDown(1, {540, 100});
    frame();
    touchUp(1, {540, 100});
    frame();
    const auto* handler = world.findObject("Handler")->getComponent<PointerLog>();
    EXPECT_EQ(handler->pressed, 1);
    // The label was hit, yet the selected object is the button that took the press.
    EXPECT_EQ(handler->selectedAtPress, "Play");
}

TEST_F(UiEvents, ScriptedTouchesReachTheInterface) {
    GameObject& root = canvas();
    GameObject& handler = world.createObject("Handler");
    PointerLog& shared = logOn(handler, "H");
    element("Button", root, {0, 0}, {200, 100}).addComponent<engine::Button>().onClick = {
        call(handler, "Press")};
    // Gives two clicks. The finger slides to (80, 60) and lifts there, still on the 200 x 100
    // button. The mouse goes down and up at the same moment, which still counts as a full click,
    // and its up needs no position.
    auto r = engine::parseInputScript("at 0.1 touch 3 down 50 50\n"
                                      "at 0.2 touch 3 move 80 60 over 0.1\n"
                                      "at 0.4 touch 3 up\n"
                                      "at 0.5 mouse down 20 20\n"
                                      "at 0.5 mouse up\n",
                                      "tap.txt");
    ASSERT_TRUE(r.script) << r.error;
    in.installScript(std::move(*r.script));
    // The frames have to run past 0.5 seconds, when the last lines of the script are due.
    frames(40);
    EXPECT_EQ(shared.pressed, 2);
}

} // namespace
