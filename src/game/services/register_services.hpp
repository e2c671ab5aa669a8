#pragma once

namespace engine {
class Registry;
}

namespace game {
// The advert controller, the house advert screen and the analytics behaviours.
void registerServices(engine::Registry& r);
} // namespace game
