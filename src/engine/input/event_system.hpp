#pragma once
// The pointer router: turns the input service's touches and mouse into the
// interface's pointer events, as described at the top of ui/ui.hpp. The input
// service owns one and runs it in its input phase.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"
#include "engine/ui/ui.hpp"

#include <glm/vec2.hpp>

#include <vector>

namespace engine {

class Input;

// ---------------------------------------------------------------------------
// One per input service, so one per world.
class EventSystem {
public:
    // The last pressed button, toggle or slider (none at first, or when it is gone).
    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void setSelectedGameObject(GameObject* o) { selected_ = Ref<GameObject>(o); }
    // The receiver of the pointer's down while it is held, else nullptr.
    GameObject* pressedObject(int pointerId) const;
    // Routes this frame's pointer changes (called by Input in the input phase).
    void process(World& world, const Input& input);

private:
    struct Pointer {
        int id = 0;
        glm::vec2 pressPosition{0.0f};
        Ref<GameObject> receiver;
        Ref<Selectable> selectable; // pressed (interactable) selectable
    };
    void press(World& world, int id, glm::vec2 pos);
    void drag(World& world, int id, glm::vec2 pos, glm::vec2 delta);
    void release(World& world, int id, glm::vec2 pos, glm::vec2 delta, bool click);

    std::vector<Pointer> pointers_;
    Ref<GameObject> selected_;
};

namespace ui {

// The current input service's selection.
GameObject* currentSelectedGameObject();
void setSelectedGameObject(GameObject* object);

} // namespace ui

} // namespace engine
