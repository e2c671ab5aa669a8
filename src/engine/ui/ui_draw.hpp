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
    // Draws every live canvas of the world into the bound framebuffer.
    virtual void draw(World& world, int width, int height) = 0;
};

} // namespace engine
