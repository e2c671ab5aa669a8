#pragma once
// Showing and hiding scene objects that a scene may leave out: a missing object
// is simply skipped, so screens work with partial scenes and in tests.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

namespace game {

inline void setShown(engine::GameObject* object, bool shown) {
    if (object) {
        object->setActive(shown);
    }
}

inline void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    setShown(object.get(), shown);
}

} // namespace game
