#pragma once

namespace engine {
class Registry;
}

namespace game {
// The store and the prize wheel.
void registerEconomy(engine::Registry& r);
} // namespace game
