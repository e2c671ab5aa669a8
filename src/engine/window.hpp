#pragma once
// The desktop window: an SDL window with an OpenGL context that takes part in the
// frame (events in, picture out). Headless runs have none.

#include "engine/world.hpp"

#include <memory>
#include <string>

namespace engine {

class Engine;

class Window : public Subsystem {
public:
    ~Window() override = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// Opens the window; nullptr with `error` set when no display is available.
std::unique_ptr<Window> openWindow(Engine& engine, const std::string& title, std::string& error);

} // namespace engine
