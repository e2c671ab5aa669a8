#pragma once

namespace engine {
class Registry;
}

namespace game {

// The bird of the view from above: its flight record, flight, animation, fly
// button, banking control and the bobbing helper.
void registerBird(engine::Registry& r);

// Hints and the dissolve effect.
void registerHints(engine::Registry& r);

} // namespace game
