#pragma once
// The desktop window's title follows the game: "Mazewing - Level 7" while a level
// is played, "Mazewing" elsewhere.

#include "engine/scene/world.hpp"

#include <string>

namespace engine {
class Engine;
class Window;
} // namespace engine

namespace app {

// "Mazewing - Level N" for a level scene showing level N, "Mazewing" otherwise.
std::string windowTitle(int activeScene, int currentLevel);

// Keeps `window`'s title up to date, checking a few times a second.
class WindowTitle : public engine::Service {
public:
    WindowTitle(engine::Engine& engine, engine::Window& window)
        : engine_(engine), window_(window) {}
    void endFrame(engine::World& world) override;

private:
    engine::Engine& engine_;
    engine::Window& window_;
    std::string shown_;
};

} // namespace app
