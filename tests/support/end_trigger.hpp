#pragma once
// The end trigger of the level on show: the one object tagged "EndTrigger" that is
// active under `root` (the hidden levels' triggers are inactive).

#include "engine/scene/world.hpp"

namespace testsupport {

inline engine::GameObject* activeEndTrigger(engine::GameObject& root) {
    if (root.tag() == "EndTrigger" && root.activeInHierarchy()) {
        return &root;
    }
    for (engine::GameObject* c : root.children()) {
        if (engine::GameObject* f = activeEndTrigger(*c)) {
            return f;
        }
    }
    return nullptr;
}

} // namespace testsupport
