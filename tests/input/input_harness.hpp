/*
 * Sets up a world joined to an input service on a 1080 x 1920 screen and lets tests act on it as a
 * platform would. A test builds a canvas and elements, hangs logs on them, queues input events and
 * then runs a frame to have them handled. The logs write into one journal held by the fixture, so
 * the order of calls across objects can be checked, and taking the journal empties it. Buttons
 * reach a log by its registered name, so registration comes before any object is built.
 */
#pragma once
// A world with its own input service, driven by real frames, and helpers to build
// interface objects and to press on them.

#include "engine/input/input.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/world.hpp"
#include "engine/ui/ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inputtest {

// The fixed step makes time countable: 30 frames reach 0.5 s.
constexpr double kFrame = 1.0 / 60.0;

// Writes every pointer call it gets, and counts calls made by buttons.
class PointerLog : public engine::Behaviour {
public:
    std::string id;
    // When null, no line is written, but events, pressed and selectedAtPress are still kept.
    std::vector<std::string>* out = nullptr;
    std::vector<engine::PointerEvent> events;

    void onPointerDown(const engine::PointerEvent& e) override { note("down", e); }
    void onPointerUp(const engine::PointerEvent& e) override { note("up", e); }
    void onDrag(const engine::PointerEvent& e) override { note("drag", e); }

    // Operations for buttons and sliders.
    int pressed = 0;
    std::vector<float> values;
    std::string selectedAtPress; // the selection seen by the handler
    // The selection is read during the call, since it may be another one by the time the test
    // looks.
    void Press() {
        ++pressed;
        auto* s = engine::ui::currentSelectedGameObject();
        selectedAtPress = s ? s->name() : "(none)";
        if (out) {
            out->push_back(id + ".Press");
        }
    }
    void Value(float v) { values.push_back(v); }

private:
    // Builds lines such as "Pad.down(0)" from the id, the call and the pointer id.
    void note(const char* what, const engine::PointerEvent& e) {
        events.push_back(e);
        if (out) {
            out->push_back(id + "." + what + "(" + std::to_string(e.pointerId) + ")");
        }
    }
};

// Runs for each test's fixture, so one process registers the same types repeatedly. The name given
// here has to match the one in call().
inline void registerTestTypes() {
    engine::registerUiTypes();
    engine::Registry::get()
        .add<PointerLog>("InputTestPointerLog")
        .method("Press", &PointerLog::Press)
        .method("Value", &PointerLog::Value);
}

class UiWorld : public ::testing::Test {
protected:
    UiWorld() {
        registerTestTypes();
        world.addService(&in);
        in.setScreenSize(1080, 1920);
    }
    // The input service is declared after the world and so destroyed before it; taking it out here
    // keeps the world from holding a pointer to a dead service.
    ~UiWorld() override { world.removeService(&in); }

    void frame() { world.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    // A root canvas at the reference size of the screen (scale 1).
    engine::GameObject& canvas(const std::string& name = "Canvas", int sortOrder = 0) {
        engine::GameObject& o = world.createObject(name);
        auto& c = o.addComponent<engine::Canvas>();
        c.referenceResolution = {1080, 1920};
        c.sortOrder = sortOrder;
        o.addComponent<engine::RectTransform>();
        return o;
    }

    // An element placed by its bottom-left corner and size in canvas units (the
    // parent's bottom-left corner is the origin).
    engine::GameObject& element(const std::string& name, engine::GameObject& parent, glm::vec2 min,
                                glm::vec2 size, bool image = true) {
        engine::GameObject& o = world.createObject(name, &parent);
        auto& rt = o.addComponent<engine::RectTransform>();
        // With anchors and pivot all at zero, anchoredPosition is the bottom-left corner and
        // sizeDelta the whole size: {100, 100} with {400, 400} covers 100 to 500 on both axes.
        rt.anchorMin = {0, 0};
        rt.anchorMax = {0, 0};
        rt.pivot = {0, 0};
        rt.anchoredPosition = min;
        rt.sizeDelta = size;
        if (image) {
            o.addComponent<engine::Image>();
        }
        return o;
    }

    PointerLog& logOn(engine::GameObject& o, const std::string& id) {
        auto& l = o.addComponent<PointerLog>();
        l.id = id;
        l.out = &journal;
        return l;
    }

    // Swaps in an empty list; the logs point at the journal itself, so they go on writing to it.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    // Platform events, through the same queue the window and scripts use.
    void touchDown(std::int64_t finger, glm::vec2 p) {
        queue(engine::InputEvent::Kind::TouchDown, p, finger);
    }
    void touchMove(std::int64_t finger, glm::vec2 p) {
        queue(engine::InputEvent::Kind::TouchMove, p, finger);
    }
    void touchUp(std::int64_t finger, glm::vec2 p) {
        queue(engine::InputEvent::Kind::TouchUp, p, finger);
    }
    void mouseDown(glm::vec2 p, int button = 0) {
        queue(engine::InputEvent::Kind::MouseDown, p, 0, button);
    }
    void mouseMove(glm::vec2 p) { queue(engine::InputEvent::Kind::MouseMove, p); }
    void mouseUp(glm::vec2 p, int button = 0) {
        queue(engine::InputEvent::Kind::MouseUp, p, 0, button);
    }
    void key(engine::InputEvent::Kind kind, engine::Key k) {
        engine::InputEvent e;
        e.kind = kind;
        e.key = k;
        in.queue(e);
    }
    void queue(engine::InputEvent::Kind kind, glm::vec2 p, std::int64_t finger = 0,
               int button = 0) {
        engine::InputEvent e;
        e.kind = kind;
        e.position = p;
        e.finger = finger;
        e.button = button;
        in.queue(e);
    }

    engine::World world;
    engine::Input in;
    std::vector<std::string> journal;
};

inline engine::MethodCall call(engine::GameObject& target, const std::string& method) {
    engine::MethodCall c;
    c.target = engine::Ref<engine::GameObject>(&target);
    c.component = "InputTestPointerLog";
    c.method = method;
    return c;
}

} // namespace inputtest
