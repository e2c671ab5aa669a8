// The engine's side of opening a window: the platform window knows nothing of the
// engine, so the close button is wired to quit here.

#include "engine/engine.hpp"
#include "engine/platform/window.hpp"

namespace engine {

std::unique_ptr<Window> openWindow(Engine& engine, const WindowOptions& options,
                                   std::string& error) {
    WindowOptions o = options;
    if (!o.onClose) {
        o.onClose = [&engine] { engine.quit(); };
    }
    return openWindow(o, error);
}

std::unique_ptr<Window> openWindow(Engine& engine, const std::string& title, std::string& error) {
    WindowOptions o;
    o.title = title;
    return openWindow(engine, o, error);
}

std::unique_ptr<Window> openOffscreenWindow(Engine&, int width, int height, std::string& error,
                                            bool preferGles) {
    return openOffscreenWindow(width, height, error, preferGles);
}

} // namespace engine
