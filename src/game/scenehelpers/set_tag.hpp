#pragma once
// Tags the direct children whose names contain one of the numbers of `whichOne`
// (as decimal text, anywhere in the name) with `_tag`, and clears the tag of the
// others that it never tagged. Runs each time the object becomes active.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace game {

class SetTag : public engine::Behaviour {
public:
    std::vector<std::int32_t> whichOne;
    std::string _tag;
    // Every child tagged so far; it only grows.
    std::vector<engine::Ref<engine::GameObject>> changed_To_Tag;

    void onEnable() override;
};

} // namespace game
