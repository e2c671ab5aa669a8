/*
 * Matches every direct child against the numbers one by one, and records tagged children so that a
 * later mismatch does not clear them.
 */
#include "game/scenehelpers/set_tag.hpp"

#include "engine/core/log.hpp"

#include <algorithm>

namespace game {

void SetTag::onEnable() {
    for (engine::GameObject* child : gameObject().children()) {
        for (const std::int32_t n : whichOne) {
            if (child->name().find(std::to_string(n)) != std::string::npos) {
                child->setTag(_tag);
                changed_To_Tag.emplace_back(child);
                continue;
            }
            // With 1 and 2 in the list, "Cube1" is tagged by 1 and must keep that tag when 2 fails
            // to match.
            const bool tagged = std::any_of(changed_To_Tag.begin(), changed_To_Tag.end(),
                                            [child](const auto& r) { return r.get() == child; });
            if (!tagged) {
                engine::log::info(child->name());
                child->setTag("Untagged");
            }
        }
    }
}

} // namespace game
