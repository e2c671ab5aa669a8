// Pointer routing of the interface (rules in ui/ui.hpp).

#include "engine/input/event_system.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------
// EventSystem

namespace {

// Selectable is tested before Behaviour, so for a selectable takesPresses() alone decides. Any
// other active Behaviour counts as a handler, whether or not it does anything with the events.
bool handlesPointers(const Component& c) {
    if (!c.isActiveAndEnabled()) {
        return false;
    }
    if (const auto* s = dynamic_cast<const Selectable*>(&c)) {
        return s->takesPresses();
    }
    return dynamic_cast<const Behaviour*>(&c) != nullptr;
}

// The search starts at the hit object itself and goes up, so a plain label inside a panel passes
// its events to the nearest ancestor that handles them. Null when there is none.
GameObject* receiverFrom(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            if (!c->pendingRemoval() && handlesPointers(*c)) {
                return o;
            }
        }
    }
    return nullptr;
}

// A selectable that is not interactable still ends the search, so a press on it does not fall
// through to one further up. The result may sit on another object than receiverFrom's, for
// instance when a child of a button has a behaviour of its own.
Selectable* selectableFrom(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent()) {
        for (Selectable* s : o->getComponents<Selectable>()) {
            if (s->isActiveAndEnabled() && s->takesPresses()) {
                return s;
            }
        }
    }
    return nullptr;
}

// Calls the behaviours on the receiver alone, not those of its parents. One added by a handler
// during the call does not get this event.
void deliver(GameObject* receiver, void (Behaviour::*fn)(const PointerEvent&),
             const PointerEvent& e) {
    if (!receiver) {
        return;
    }
    // A handler may add, remove or switch off behaviours: take the list first and
    // check each one again before its call.
    std::vector<Ref<Behaviour>> targets;
    for (const auto& c : receiver->components()) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->isActiveAndEnabled()) {
            targets.emplace_back(b);
        }
    }
    for (const Ref<Behaviour>& r : targets) {
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) {
            (b->*fn)(e);
        }
    }
}

GameObject* hitObject(const World& world, glm::vec2 pos) {
    Graphic* g = ui::routedGraphicAt(world, pos);
    return g ? &g->gameObject() : nullptr;
}

} // namespace

// Null both for a pointer that is not pressed and for one whose press found no receiver.
GameObject* EventSystem::pressedObject(int pointerId) const {
    for (const Pointer& p : pointers_) {
        if (p.id == pointerId) {
            return p.receiver.get();
        }
    }
    return nullptr;
}

void EventSystem::press(World& world, int id, glm::vec2 pos) {
    // Keeps at most one entry per id, which the searches in drag and release count on.
    std::erase_if(pointers_, [id](const Pointer& p) { return p.id == id; });
    GameObject* hit = hitObject(world, pos);
    // A press on nothing leaves no entry, so the drags and release that follow are ignored. The
    // selection stays as it was.
    if (!hit) {
        return;
    }
    Pointer p;
    p.id = id;
    p.pressPosition = pos;
    p.receiver = Ref<GameObject>(receiverFrom(hit));
    Selectable* sel = selectableFrom(hit);
    if (sel) {
        // The press selects even a selectable that is not interactable, but only an interactable
        // one is remembered for pointerAt and the click.
        selected_ = Ref<GameObject>(&sel->gameObject());
        if (sel->interactable) {
            p.selectable = Ref<Selectable>(sel);
            // Counts the pointers holding this selectable, since several fingers may press it at
            // once. release takes one off again.
            ++sel->pressCount_;
        }
    }
    // Stored before the handlers run, so pressedObject already answers for this pointer inside
    // onPointerDown.
    pointers_.push_back(p);

    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.pressPosition = pos;
    e.pressed = p.receiver;
    e.hit = Ref<GameObject>(hit);
    deliver(p.receiver.get(), &Behaviour::onPointerDown, e);
    if (Selectable* s = p.selectable.get(); s && s->isActiveAndEnabled() && s->interactable) {
        s->pointerAt(pos);
    }
}

void EventSystem::drag(World& world, int id, glm::vec2 pos, glm::vec2 delta) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [id](const Pointer& p) { return p.id == id; });
    if (it == pointers_.end()) {
        return;
    }
    // A copy, so the values hold even if a handler changes pointers_.
    const Pointer p = *it;
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.delta = delta;
    e.pressPosition = p.pressPosition;
    e.pressed = p.receiver;
    // `hit` is what lies under the pointer now, while the events keep going to the object that was
    // pressed, even after the pointer has left it.
    e.hit = Ref<GameObject>(hitObject(world, pos));
    deliver(p.receiver.get(), &Behaviour::onDrag, e);
    if (Selectable* s = p.selectable.get(); s && s->isActiveAndEnabled() && s->interactable) {
        s->pointerAt(pos);
    }
}

void EventSystem::release(World& world, int id, glm::vec2 pos, glm::vec2 delta, bool click) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [id](const Pointer& p) { return p.id == id; });
    if (it == pointers_.end()) {
        return;
    }
    const Pointer p = *it;
    // Removed before the handlers run, so inside onPointerUp pressedObject no longer reports this
    // pointer.
    pointers_.erase(it);
    Selectable* pressed = p.selectable.get();
    if (pressed && pressed->pressCount_ > 0) {
        --pressed->pressCount_;
    }
    GameObject* hit = hitObject(world, pos);
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.delta = delta;
    e.pressPosition = p.pressPosition;
    e.pressed = p.receiver;
    e.hit = Ref<GameObject>(hit);
    deliver(p.receiver.get(), &Behaviour::onPointerUp, e);

    // The up handlers may have changed the interface: look again.
    pressed = p.selectable.get();
    if (!click || !pressed || !pressed->isActiveAndEnabled() || !pressed->interactable) {
        return;
    }
    hit = hitObject(world, pos);
    // The click needs the release to lead to the same selectable as the press. Pressing a button's
    // icon and letting go on its label still clicks, as both searches end at the button.
    if (hit && selectableFrom(hit) == pressed) {
        pressed->click();
    }
}

void EventSystem::process(World& world, const Input& input) {
    for (const Touch& t : input.touches()) {
        switch (t.phase) {
        case TouchPhase::Began:
            press(world, t.fingerId, t.position);
            break;
        case TouchPhase::Moved:
            drag(world, t.fingerId, t.position, t.deltaPosition);
            break;
        case TouchPhase::Stationary:
            // A finger that rests sends no drag event.
            break;
        case TouchPhase::Ended:
            release(world, t.fingerId, t.position, t.deltaPosition, true);
            break;
        case TouchPhase::Canceled:
            // A cancelled touch still gets onPointerUp, so handlers can end what they began, but
            // it never clicks.
            release(world, t.fingerId, t.position, t.deltaPosition, false);
            break;
        }
    }
    // The mouse's left button is pointer -1.
    constexpr int mouse = -1;
    const glm::vec2 pos = input.mousePosition();
    const glm::vec2 delta = input.mouseDelta();
    // In the frame of the press, movement is not sent as a drag.
    if (input.getMouseButtonDown(0)) {
        press(world, mouse, pos);
    } else if (input.getMouseButton(0) && delta != glm::vec2(0.0f)) {
        drag(world, mouse, pos, delta);
    }
    // Not an else branch: a button that goes down and up within one frame must be pressed and then
    // released here to give a click.
    if (input.getMouseButtonUp(0)) {
        release(world, mouse, pos, delta, true);
    }
}

namespace ui {

GameObject* currentSelectedGameObject() {
    return input().eventSystem().currentSelectedGameObject();
}

void setSelectedGameObject(GameObject* object) {
    input().eventSystem().setSelectedGameObject(object);
}

} // namespace ui

} // namespace engine
