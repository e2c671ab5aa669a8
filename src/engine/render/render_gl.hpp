#pragma once
// The OpenGL drawing of a world (for the platform module: the window owns it). Needs a
// current OpenGL 3.3 core or OpenGL ES 3.0 context; shaders are written for both.

#include "engine/render/pictures.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/world.hpp"

#include <memory>
#include <string>

namespace engine {

class SceneRenderer {
public:
    // `gles`: the current context is OpenGL ES (shaders get the ES header).
    // nullptr with `error` set when a shader does not build.
    static std::unique_ptr<SceneRenderer> create(bool gles, std::string& error);
    virtual ~SceneRenderer() = default;

    // Draws the world through its active camera into the framebuffer `target` (0 =
    // the window's) of width x height pixels, and leaves that framebuffer bound for
    // the interface drawn over it.
    virtual void draw(World& world, int width, int height, unsigned target) = 0;
    // The framebuffer's pixels, rows top to bottom.
    virtual Bitmap readPixels(unsigned target, int width, int height) = 0;
    virtual const RenderStats& stats() const = 0;
    // Drops what is kept for a removed component.
    virtual void forget(const Component& component) = 0;
    // Builds every shader variant now instead of on first use; false with `error`
    // naming the first that does not build.
    virtual bool buildAllPrograms(std::string& error) = 0;
};

} // namespace engine
