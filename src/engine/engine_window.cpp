// The engine's side of opening a window: the platform window knows nothing of the
// engine, so the close button is wired to quit here.

#include "engine/engine.hpp"
#include "engine/platform/window.hpp"

#include <chrono>

namespace engine {

std::unique_ptr<Window> openWindow(Engine& engine, const WindowOptions& options,
                                   std::string& error) {
    WindowOptions o = options;
    if (!o.onClose) {
        o.onClose = [&engine] { engine.quit(); };
    }
    auto window = openWindow(o, error);
    if (window) {
        window->setFirstFrameShown([&engine] {
            engine.frameStats().addFirstFrameShown(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        });
    }
    return window;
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
