/*
 * Opens the game's desktop window with SDL and draws frames into it with OpenGL; offscreen
 * requests are handed on. openWindow checks for a display, sizes the window, tries desktop GL and
 * then GL ES, and gives the result to an SdlWindow that owns it. In a frame, beginFrame drains the
 * events, then afterLateUpdate leads to drawWorld: scene, interface, screenshots, and present,
 * which swaps and paces. The focus and drawing-hold flags are shared by every window of the
 * process, and GL work needs makeCurrent first.
 */
#include "engine/core/log.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render_gl.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/ui_draw.hpp"

#if __has_include("engine/input/input.hpp")
#include "engine/input/input.hpp"
#define MAZEWING_HAVE_INPUT 1
#endif
#if __has_include("engine/platform/internal/input_sdl.hpp")
#include "engine/platform/internal/input_sdl.hpp"
#define MAZEWING_HAVE_INPUT_SDL 1
#endif

#include "engine/platform/frame_overlay.hpp"
#include "engine/platform/frame_pacer.hpp"
#include "engine/platform/internal/keep_libraries.hpp"
#include "engine/ui/density.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <epoxy/gl.h>
#include <thread>

namespace engine {

std::unique_ptr<Window> openOffscreenWindowImpl(int width, int height, bool preferGles,
                                                std::string& error);

// ---------------------------------------------------------------------------
// Window: what the desktop window and the offscreen picture share.

namespace {
bool windowFocusLost = false;
// The handler is a static inside a function, so it is constructed on first use and can be set from
// another file's static initialiser.
std::function<void(bool)>& focusHandler() {
    static std::function<void(bool)> handler;
    return handler;
}
// renderStats returns a reference, so the empty answer needs storage that outlives the call.
const RenderStats kNoStats{};

// The input service's screen is the drawn picture.
void syncScreenSize([[maybe_unused]] int w, [[maybe_unused]] int h) {
#ifdef MAZEWING_HAVE_INPUT
    // The size is passed on only when it differs, so calling this several times a frame costs two
    // comparisons.
    if (Input* in = Input::current(); in && (in->screenWidth() != w || in->screenHeight() != h)) {
        in->setScreenSize(w, h);
    }
#endif
}
} // namespace

Window::~Window() = default;

namespace {
std::function<std::optional<bool>()>& focusOverride() {
    static std::function<std::optional<bool>()> held;
    return held;
}
} // namespace

// An override that returns a value decides the answer; one that returns nullopt leaves it to the
// state last given to setFocusLost.
bool Window::focusLost() {
    if (focusOverride()) {
        if (const std::optional<bool> held = focusOverride()()) {
            return *held;
        }
    }
    return windowFocusLost;
}
void Window::setFocusOverride(std::function<std::optional<bool>()> held) {
    focusOverride() = std::move(held);
}
void Window::setFocusHandler(std::function<void(bool lost)> handler) {
    focusHandler() = std::move(handler);
}
// Runs the handler on changes only: minimising may report both a minimise and a focus loss, and
// the second finds the flag already set. The flag is stored before the call, so a handler that
// calls setFocusLost with the same value returns at once instead of recursing. The override plays
// no part here.
void Window::setFocusLost(bool lost) {
    if (windowFocusLost == lost) {
        return;
    }
    windowFocusLost = lost;
    if (focusHandler()) {
        focusHandler()(lost);
    }
}

const RenderStats& Window::renderStats() const {
    return renderer_ ? renderer_->stats() : kNoStats;
}

namespace {
bool heldDrawing = false;
}

void Window::holdDrawing(bool held) {
    heldDrawing = held;
}

bool Window::drawingHeld() {
    return heldDrawing;
}

// While drawing is held the whole frame is skipped: framesDrawn_ stays put, no screenshot is taken
// and present does no pacing.
void Window::afterLateUpdate(World& world) {
    if (heldDrawing) {
        return;
    }
    makeCurrent();
    drawWorld(world, drawTarget());
}

void Window::componentRemoved(Component& c) {
    // Without a renderer (creation failed, or dropDrawers has run) there is nothing to forget, so
    // late removals are harmless here.
    if (renderer_) {
        makeCurrent();
        renderer_->forget(c);
    }
}

void Window::drawWorld(World& world, unsigned target) {
    const int w = width(), h = height();
    syncScreenSize(w, h);
    renderer_->draw(world, w, h, target);
    // The interface goes on after the scene into the same picture, so it lies on top.
    ui_->draw(world, w, h);
    // Counted before takeScreenshots, so frames are numbered from 1: a request for frame 1 gets
    // the first picture drawn.
    ++framesDrawn_;
    // Must come before present: once the buffers are swapped, the back buffer's contents are
    // undefined.
    takeScreenshots(target);
    present();
    if (firstFrameShown_) {
        // Moved out and cleared before the call, so it runs once and may itself install a new
        // callback without that being wiped afterwards. The explicit nullptr is needed because a
        // moved-from std::function is left in an unspecified state.
        std::function<void()> shown = std::move(firstFrameShown_);
        firstFrameShown_ = nullptr;
        shown();
    }
}

// Serves two kinds of request. With a frame number it writes the file when framesDrawn_ reaches
// exactly that number; without one it refreshes lastFrame_ on each frame, and finishScreenshot
// writes the file at the end.
void Window::takeScreenshots(unsigned target) {
    if (!screenshotPending_) {
        return;
    }
    if (screenshotFrame_ && *screenshotFrame_ == framesDrawn_) {
        std::string error;
        const Bitmap img = renderer_->readPixels(target, width(), height());
        if (!writePng(screenshotFile_, img, error)) {
            screenshotError_ = true;
            screenshotErrorText_ = error;
        }
        // Cleared even when writing failed; the failure is kept in screenshotError_ for
        // finishScreenshot to report.
        screenshotPending_ = false;
    } else if (!screenshotFrame_ && keepLastFrame_) {
        lastFrame_ = renderer_->readPixels(target, width(), height());
    }
}

Bitmap Window::readPixels() {
    // The copy stands in for a back buffer that has already been swapped away. Before the first
    // copy exists its width is 0 and the target is read directly.
    if (keepLastFrame_ && lastFrame_.width > 0) {
        return lastFrame_;
    }
    makeCurrent();
    return renderer_->readPixels(drawTarget(), width(), height());
}

void Window::waitForDrawing() {
    makeCurrent();
    // glFinish blocks until the commands issued so far have been completed, not merely queued.
    glFinish();
}

// Stops at the first failure, so error describes the drawer that failed. A renderer made before
// the UI drawer failed stays in place until dropDrawers.
bool Window::createDrawers(std::string& error) {
    renderer_ = SceneRenderer::create(gles_, error);
    if (renderer_) {
        ui_ = UiDrawer::create(gles_, error);
    }
    return renderer_ && ui_;
}

// Reverse order of creation. The context must still exist and be current, as the drawers' GL
// objects belong to it.
void Window::dropDrawers() {
    ui_.reset();
    renderer_.reset();
}

bool Window::prepareShaders(std::string& error) {
    makeCurrent();
    return renderer_->buildAllPrograms(error);
}

void Window::requestScreenshot(std::filesystem::path file, std::optional<std::uint64_t> frame) {
    screenshotFile_ = std::move(file);
    screenshotFrame_ = frame;
    screenshotPending_ = true;
    screenshotError_ = false;
    // A window's picture is gone after it is shown: keep each frame's copy.
    keepLastFrame_ = !frame && !offscreen();
}

bool Window::finishScreenshot(std::string& error) {
    // Checked before the pending flag, because a failed write clears that flag too and would
    // otherwise count as success.
    if (screenshotError_) {
        error = screenshotErrorText_;
        return false;
    }
    if (!screenshotPending_) {
        return true;
    }
    screenshotPending_ = false;
    // Still pending with a frame number means the count never hit it: either the run ended too
    // early or the frame had already passed when it was requested.
    if (screenshotFrame_) {
        error = "frame " + std::to_string(*screenshotFrame_) + " was never drawn (" +
                std::to_string(framesDrawn_) + " frames were)";
        return false;
    }
    if (framesDrawn_ == 0) {
        error = "no frame was drawn";
        return false;
    }
    // No frame was named, so the most recent picture is written now.
    return writePng(screenshotFile_, readPixels(), error);
}

// ---------------------------------------------------------------------------
// The desktop window.

namespace {

// Owns the SDL window, the GL context and one reference on SDL's video subsystem from construction
// on, and gives all three back in its destructor.
class SdlWindow final : public Window {
public:
    SdlWindow(std::function<void()> onClose, SDL_Window* window, SDL_GLContext context, bool gles,
              double refreshHz, bool vsyncAccepted)
        : onClose_(std::move(onClose)), window_(window), context_(context),
          pacer_(refreshHz, vsyncAccepted) {
        // gles_ belongs to the base class, so it cannot stand in the initialiser list.
        gles_ = gles;
    }
    ~SdlWindow() override {
        // The order matters: the overlay and drawers are released while their context is current,
        // then the context goes, then its window, and the video subsystem last.
        SDL_GL_MakeCurrent(window_, context_);
        overlay_.reset();
        dropDrawers();
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool init(std::string& error) { return createDrawers(error); }

    // The drawable size in pixels, which on a high-density display can exceed the window size in
    // points. At least 1, so that code dividing by it never meets zero.
    int width() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return std::max(w, 1);
    }
    int height() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return std::max(h, 1);
    }
    bool offscreen() const override { return false; }
    std::string contextDescription() const override {
        const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // The version named is the one asked for when the context was created. glGetString needs a
        // current context and can return null, which becomes "?".
        return std::string(gles_ ? "OpenGL ES 3.0" : "OpenGL 3.3") + " (" + (r ? r : "?") + ")";
    }

    void setTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    void beginFrame(World& world) override {
        // Paused: nothing moves by itself, so fewer frames do.
        still_ = world.time().timeScale == 0.0f;
        // Minimised or hidden: nothing is drawn, and the loop waits for events
        // (a tenth of a second at most) instead of spinning.
        if (hidden()) {
            // With a null event SDL only waits and leaves the event in the queue, so the loop
            // below still receives it.
            SDL_WaitEventTimeout(nullptr, 100);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
#ifdef MAZEWING_HAVE_INPUT_SDL
            // Input sees each event first, including the F3 and F11 presses handled below.
            feedSdlEvent(e);
#else
            // Input hook: every event goes to the input service here once it exists.
#endif
            if (e.type == SDL_QUIT) {
                if (onClose_) {
                    onClose_();
                }
            } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F3 && !e.key.repeat) {
                // Key repeats are filtered out, otherwise holding F3 would flip the overlay on and
                // off.
                overlayShown_ = !overlayShown_;
            } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MOVED) {
                // Needs its own branch ahead of the general window-event one, which would
                // otherwise take the event and ignore it.
                noteDisplay();
            } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    setFocusLost(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    setFocusLost(false);
                    break;
                default:
                    break;
                }
            }
        }
        // After the events, so a resize handled in this loop is already known to input when the
        // frame goes on.
        syncScreenSize(width(), height());
    }

protected:
    void makeCurrent() override {
        SDL_GL_MakeCurrent(window_, context_);
    }
    unsigned drawTarget() const override {
        // Framebuffer 0 is the window's own back buffer.
        return 0;
    }
    void present() override {
        // Taken before the overlay and the swap, so the drawing time shown leaves out the
        // overlay's own cost, the wait for vsync and the pacer's sleep.
        const double drawn = seconds();
        if (overlayShown_) {
            if (!overlay_) {
                // Made on first use, when the context is current. Once made it is fed timings even
                // while hidden, so it has a history when shown again.
                overlay_ = std::make_unique<FrameOverlay>();
            }
            overlay_->setPacing(
                pacer_.capping()
                    ? "cap " + std::to_string(static_cast<int>(pacer_.refreshHz() + 0.5)) + " Hz"
                    : "vsync");
            overlay_->draw(width(), height());
        }
        SDL_GL_SwapWindow(window_);
        const double now = seconds();
        // The pacer decides how long to wait after the swap, given the time and whether the world
        // stands still; zero or less means no sleep.
        const double sleep = pacer_.afterPresent(now, still_);
        if (sleep > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
        }
        if (overlay_) {
            overlay_->frame(seconds(), drawn - frameStart_);
        }
        // Starts the next measurement after the sleep, so idle time is not counted as drawing.
        frameStart_ = seconds();
    }

public:
    // A hidden window draws and presents nothing, so the pacer does not slow the loop; the wait in
    // beginFrame does.
    void afterLateUpdate(World& world) override {
        if (!hidden()) {
            Window::afterLateUpdate(world);
        }
    }

    // The display's density for the interface, again when the window moves to
    // another display.
    void noteDisplay() {
        const int display = SDL_GetWindowDisplayIndex(window_);
        float ddpi = 0, hdpi = 0, vdpi = 0;
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0) {
            // Drawing in pixels: the density of the drawable, where the system
            // scales windows itself (points bigger than pixels).
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            const float pixelsPerPoint =
                ww > 0 ? static_cast<float>(width()) / static_cast<float>(ww) : 1.0f;
            // Example: a window 1000 points wide with a drawable of 2000 pixels gives 2 pixels per
            // point, so a reported 110 dpi becomes 220. If the display's density cannot be read,
            // the previous value stays.
            ui::setDisplayDpi(std::max(hdpi, vdpi) * pixelsPerPoint);
        }
    }

private:
    bool hidden() const {
        return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    }
    static double seconds() {
        return static_cast<double>(SDL_GetPerformanceCounter()) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    std::function<void()> onClose_;
    SDL_Window* window_;
    SDL_GLContext context_;
    FramePacer pacer_;
    bool still_ = false;
    bool overlayShown_ = false;
    std::unique_ptr<FrameOverlay> overlay_;
    double frameStart_ = 0;
};

// The display's refresh rate in Hz; 0 when it does not say.
double refreshRateOf(SDL_Window* w) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(w);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 0;
}

// width x height grown by the display's density over 96 dpi, fitted into its usable
// area; unchanged where the system already scales windows or says nothing.
void scaleToDisplay(int& width, int& height) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0 ||
        SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return;
    }
    const float dpi = std::max(hdpi, vdpi);
    // Densities up to 120 leave the size alone, and 1000 or more is treated as a bogus report.
    // Written as a negated range so that NaN is turned away as well.
    if (!(dpi > 120.0f && dpi < 1000.0f)) {
        return;
    }
    float scale = dpi / 96.0f;
    // Growth stops at 90% of the usable area. At 192 dpi a 400x300 window on 1920x1040 gets min(2,
    // 4.32, 3.12) = 2 and becomes 800x600. A 960 high window on 1000 usable rows gets at most
    // 0.94, and since only scales above 1 apply, it is left for placeWindow to shrink.
    scale = std::min({scale, 0.9f * static_cast<float>(usable.w) / static_cast<float>(width),
                      0.9f * static_cast<float>(usable.h) / static_cast<float>(height)});
    if (scale > 1.0f) {
        width = static_cast<int>(static_cast<float>(width) * scale);
        height = static_cast<int>(static_cast<float>(height) * scale);
    }
}

} // namespace

// Shrinks to fit below the title bar, keeping the proportions, and never enlarges. 540x960 on
// 1280x720 with a 40 pixel bar has 680 rows, so f = 680/960 and the result is 382x680. Sizes or
// room of zero or less come back unchanged. The floor of 160 per side wins over both proportions
// and room.
WindowFit fitWindow(int wantedWidth, int wantedHeight, int usableWidth, int usableHeight,
                    int titleBar) {
    const int roomW = usableWidth;
    const int roomH = usableHeight - titleBar;
    if (wantedWidth <= 0 || wantedHeight <= 0 || roomW <= 0 || roomH <= 0 ||
        (wantedWidth <= roomW && wantedHeight <= roomH)) {
        return {wantedWidth, wantedHeight};
    }
    const double f = std::min(static_cast<double>(roomW) / wantedWidth,
                              static_cast<double>(roomH) / wantedHeight);
    return {std::max(160, static_cast<int>(std::floor(wantedWidth * f))),
            std::max(160, static_cast<int>(std::floor(wantedHeight * f)))};
}

namespace {

struct Placement {
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = 0;
    int height = 0;
};

// A 540x960 window on a screen 720 high would open with its bottom off screen.
Placement placeWindow(const WindowOptions& options) {
    Placement p{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height};
    SDL_Rect usable{};
    if (!options.fitToDisplay || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        // Without fitting, or without known bounds, SDL centres the window at the size asked for.
        return p;
    }
    constexpr int kTitleBar = 40; // not part of the window's own size
    const WindowFit fit = fitWindow(options.width, options.height, usable.w, usable.h, kTitleBar);
    p.width = fit.width;
    p.height = fit.height;
    // Centred in the usable area, which need not start at 0,0. The max with 0 keeps the top left
    // corner inside when the 160 minimum is larger than the room. For 382x680 on 1280x720 this
    // gives x = 449 and y = 40.
    p.x = usable.x + std::max(0, (usable.w - fit.width) / 2);
    p.y = usable.y + kTitleBar + std::max(0, (usable.h - kTitleBar - fit.height) / 2);
    if (fit.width != options.width || fit.height != options.height) {
        log::info("window: " + std::to_string(options.width) + "x" +
                  std::to_string(options.height) + " does not fit the display's " +
                  std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                  " usable area; opening at " + std::to_string(fit.width) + "x" +
                  std::to_string(fit.height));
    }
    return p;
}

} // namespace

std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error) {
    if (options.offscreen) {
        return openOffscreenWindowImpl(options.width, options.height, options.preferGles, error);
    }
    const char* noDisplay =
        "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // Asking the video drivers would only add their own complaints to ours.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") &&
        !SDL_getenv("SDL_VIDEODRIVER")) {
        error = noDisplay;
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that draw nowhere: the game would
    // run on unseen. Drawing offscreen is for when it is asked for.
    const std::string videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((videoDriver == "offscreen" || videoDriver == "dummy") &&
        (!asked || videoDriver != asked)) {
        // Each failure after SDL_InitSubSystem has to undo it; once the SdlWindow exists, its
        // destructor does so.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = noDisplay;
        return nullptr;
    }
    // Has to be set before the window is created; "0" permits high-density drawables.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    int width = options.width, height = options.height;
    if (options.scaleToDisplay) {
        scaleToDisplay(width, height);
    }
    // Makes a window and context of one kind, or leaves nothing behind and returns two nulls. The
    // attributes are global to SDL and shape the window's pixel format, so they are reset and set
    // again before each SDL_CreateWindow.
    auto attempt = [&](bool gles) -> std::pair<SDL_Window*, SDL_GLContext> {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        WindowOptions sized = options; // grown to the display's density, then fitted
        sized.width = width;
        sized.height = height;
        const Placement place = placeWindow(sized);
        SDL_Window* w =
            SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.width, place.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!w) {
            return {nullptr, nullptr};
        }
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx) {
            SDL_DestroyWindow(w);
            return {nullptr, nullptr};
        }
        return {w, ctx};
    };
    bool gles = false;
    auto [w, ctx] = attempt(false);
    if (!w) {
        // Saved before the second attempt can overwrite it; the message therefore gives the reason
        // desktop GL failed.
        const std::string first = SDL_GetError();
        gles = true;
        std::tie(w, ctx) = attempt(true);
        if (!w) {
            error = "cannot open a window with OpenGL 3.3 or OpenGL ES 3.0: " + first;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
    }
    // Adaptive vsync where the driver has it (a late frame shows at once rather than
    // a whole period later), else plain vsync; the pacer checks that it waits.
    const bool vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    const double refresh = refreshRateOf(w);
    SDL_SetWindowMinimumSize(w, 160, 160);
    if (const Bitmap* icon = options.icon.get(); icon && icon->width > 0) {
        // The surface borrows the bitmap's pixels, 4 bytes each and width * 4 per row. SDL copies
        // the icon, so the surface can be freed straight away.
        if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint8_t*>(icon->rgba.data()), icon->width, icon->height, 32,
                icon->width * 4, SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(w, surface);
            SDL_FreeSurface(surface);
        }
    }
    // Ownership passes here: if init fails, returning destroys the SdlWindow, which frees the
    // context, the window and the subsystem reference.
    auto window = std::make_unique<SdlWindow>(options.onClose, w, ctx, gles, refresh, vsync);
    if (!window->init(error)) {
        return nullptr;
    }
    keepLoadedLibrariesForLeakReports(); // the driver is loaded by now
    // Before the log line below, which prints the density this sets.
    window->noteDisplay();
    const char* driver = SDL_GetCurrentVideoDriver();
    char display[96];
    std::snprintf(display, sizeof display, "%dx%d pixels, %.0f Hz, %.0f dpi", window->width(),
                  window->height(), refresh, static_cast<double>(ui::displayDpi()));
    log::info("window: " + window->contextDescription() + ", video driver " +
              (driver ? driver : "?") + ", " + display + (vsync ? ", vsync" : ", no vsync"));
    return window;
}

std::unique_ptr<Window> openOffscreenWindow(int width, int height, std::string& error,
                                            bool preferGles) {
    return openOffscreenWindowImpl(width, height, preferGles, error);
}

} // namespace engine
