#pragma once
// Drawing of the interface (internal to the engine): canvases with their images,
// texts, sliders and toggles, over the 3D view. Needs the scene renderer's context.

#include "engine/scene/world.hpp"

#include <memory>
#include <string>

namespace engine {

class UiDrawer {
public:
    static std::unique_ptr<UiDrawer> create(bool gles, std::string& error);
    virtual ~UiDrawer() = default;
    // Works out what draw() will draw this frame (layout, text, pictures handed to
    // the driver) without drawing, so that it can be done while the driver is busy
    // with the 3D view. Optional: draw() works it out itself when not called.
    virtual void prepare(World& world, int width, int height) = 0;
    // Draws every live canvas of the world into the bound framebuffer.
    virtual void draw(World& world, int width, int height) = 0;
};

} // namespace engine
