#pragma once
// The game's screen: a desktop window (SDL with an OpenGL 3.3 core or OpenGL ES 3.0
// context), or an offscreen picture of a fixed size drawn through EGL without any
// display (tests, benchmarks, screenshots on CI). Either takes part in the frame:
// events in at the start (desktop), the world and its interface drawn after the
// frame's after-frame calls.
//
// Desktop window: resizable, any aspect ratio, high-DPI (drawing uses the window's
// pixels), F11 toggles full screen; every event (Esc included) goes to the input
// service. Losing the input focus is reported through focusLost().

#include "engine/render/pictures.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class SceneRenderer;
class UiDrawer;

struct WindowOptions {
    std::string title = "Mazewing";
    // Window size in screen units (desktop) or pixels (offscreen).
    int width = 540;
    int height = 960;
    // Draw into an offscreen picture instead of a window (no display needed).
    bool offscreen = false;
    // Offscreen: ask for OpenGL ES 3.0 instead of desktop OpenGL 3.3 core.
    bool preferGles = false;
    // A desktop window larger than the display's usable area (the screen less its
    // panels and a title bar) is shrunk to fit, keeping its shape, and placed inside it.
    bool fitToDisplay = true;
    // Desktop: called when the player closes the window.
    std::function<void()> onClose;
    // Desktop: take width x height as sizes on a standard 96-dpi screen and grow
    // them on a denser display (fitted to it), so the window shows the same.
    bool scaleToDisplay = false;
    // Desktop: the window's icon (RGBA); none leaves the system's.
    std::shared_ptr<const Bitmap> icon;
};

// The size a window of `wanted` takes inside a usable area of `usable` (both in
// screen units) after `titleBar` units are kept for the window's title: `wanted`
// when it fits, else shrunk by one factor so it does, never below 160 either way.
struct WindowFit {
    int width = 0;
    int height = 0;
};
WindowFit fitWindow(int wantedWidth, int wantedHeight, int usableWidth, int usableHeight,
                    int titleBar);

class Window : public Service {
public:
    ~Window() override;

    // Drawing size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool offscreen() const = 0;
    // "OpenGL 3.3" or "OpenGL ES 3.0", with the driver's renderer name.
    virtual std::string contextDescription() const = 0;
    // The desktop window's title (offscreen pictures have none).
    virtual void setTitle(const std::string& title) { (void)title; }
    bool isGles() const { return gles_; }

    // Frames drawn so far.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Called once, as soon as the first frame has been handed to the screen.
    void setFirstFrameShown(std::function<void()> shown) { firstFrameShown_ = std::move(shown); }
    // What the last frame's drawing took.
    const RenderStats& renderStats() const;

    // The pixels of the last drawn frame (rows top to bottom).
    Bitmap readPixels();
    // Waits until the graphics driver has finished every frame handed to it (for
    // timing the drawing).
    void waitForDrawing();
    // Builds every variant of the scene shaders now (they are otherwise built the
    // first time something needs one, which can stall that frame); false with
    // `error` naming the first that does not build.
    bool prepareShaders(std::string& error);

    // Writes a PNG of frame `frame` (1 = the first drawn) when it is drawn, or with
    // no frame of whichever frame is last when finishScreenshot() runs.
    void requestScreenshot(std::filesystem::path file, std::optional<std::uint64_t> frame = {});
    // Writes a pending last-frame screenshot now. False with `error` set when the
    // file cannot be written or the asked-for frame was never drawn.
    bool finishScreenshot(std::string& error);

    // True while the game's window does not have the input focus (another window is
    // in front, it is minimised). Offscreen pictures never lose it.
    static bool focusLost();
    // While set and giving a value, focusLost() reports that value instead of the
    // window's (a replay reports the recorded focus).
    static void setFocusOverride(std::function<std::optional<bool>()> held);
    // Called on every change with the new focusLost() value, so the game can pause.
    static void setFocusHandler(std::function<void(bool lost)> handler);

    // While held, no window draws its frames and the last picture stays on screen (a
    // replay's rest run at once, frames nobody needs to see).
    static void holdDrawing(bool held);
    static bool drawingHeld();

    // Service: draws the world after the frame's after-frame calls.
    void afterLateUpdate(World& world) override;
    void componentRemoved(Component& c) override;

protected:
    Window() = default;
    // Draws into `target` (0 = the window), then presents.
    void drawWorld(World& world, unsigned target);
    virtual void makeCurrent() = 0;
    virtual unsigned drawTarget() const = 0;
    virtual void present() = 0;
    // Keep the last frame's pixels before presenting (a swap loses them).
    bool keepsPixels() const { return keepLastFrame_; }
    static void setFocusLost(bool lost);

    // The scene and interface drawing for the current context (false with `error` set
    // when a shader does not build); dropped while the context is still current.
    bool createDrawers(std::string& error);
    void dropDrawers();

    bool gles_ = false;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<UiDrawer> ui_;

private:
    void takeScreenshots(unsigned target);
    std::uint64_t framesDrawn_ = 0;
    std::function<void()> firstFrameShown_;
    std::filesystem::path screenshotFile_;
    std::optional<std::uint64_t> screenshotFrame_;
    bool screenshotPending_ = false;
    bool screenshotError_ = false;
    std::string screenshotErrorText_;
    bool keepLastFrame_ = false;
    Bitmap lastFrame_;
};

// Opens the desktop window (or the offscreen picture when options.offscreen);
// nullptr with `error` set when there is no display or no usable OpenGL. The
// engine's openWindow (engine.hpp) also quits the engine when the window closes.
std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error);
// An offscreen picture of width x height pixels.
std::unique_ptr<Window> openOffscreenWindow(int width, int height, std::string& error,
                                            bool preferGles = false);

} // namespace engine
