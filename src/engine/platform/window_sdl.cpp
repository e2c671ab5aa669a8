#include "engine/core/log.hpp"
#include "engine/render/render_gl.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/platform/window.hpp"

#if __has_include("engine/input/input.hpp")
#include "engine/input/input.hpp"
#define MAZEWING_HAVE_INPUT 1
#endif
#if __has_include("engine/platform/internal/input_sdl.hpp")
#include "engine/platform/internal/input_sdl.hpp"
#define MAZEWING_HAVE_INPUT_SDL 1
#endif

#include <SDL.h>
#include <epoxy/gl.h>

namespace engine {

std::unique_ptr<Window> openOffscreenWindowImpl(int width, int height, bool preferGles,
                                                std::string& error);

// ---------------------------------------------------------------------------
// Window: what the desktop window and the offscreen picture share.

namespace {
bool windowFocusLost = false;
std::function<void(bool)>& focusHandler() {
    static std::function<void(bool)> handler;
    return handler;
}
const RenderStats kNoStats{};

// The input service's screen is the drawn picture.
void syncScreenSize([[maybe_unused]] int w, [[maybe_unused]] int h) {
#ifdef MAZEWING_HAVE_INPUT
    if (Input* in = Input::current(); in && (in->screenWidth() != w || in->screenHeight() != h)) {
        in->setScreenSize(w, h);
    }
#endif
}
} // namespace

Window::~Window() = default;

bool Window::focusLost() {
    return windowFocusLost;
}
void Window::setFocusHandler(std::function<void(bool lost)> handler) {
    focusHandler() = std::move(handler);
}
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

void Window::afterLateUpdate(World& world) {
    makeCurrent();
    drawWorld(world, drawTarget());
}

void Window::componentRemoved(Component& c) {
    if (renderer_) {
        makeCurrent();
        renderer_->forget(c);
    }
}

void Window::drawWorld(World& world, unsigned target) {
    const int w = width(), h = height();
    syncScreenSize(w, h);
    renderer_->draw(world, w, h, target);
    ui_->draw(world, w, h);
    ++framesDrawn_;
    takeScreenshots(target);
    present();
}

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
        screenshotPending_ = false;
    } else if (!screenshotFrame_ && keepLastFrame_) {
        lastFrame_ = renderer_->readPixels(target, width(), height());
    }
}

Bitmap Window::readPixels() {
    if (keepLastFrame_ && lastFrame_.width > 0) {
        return lastFrame_;
    }
    makeCurrent();
    return renderer_->readPixels(drawTarget(), width(), height());
}

void Window::waitForDrawing() {
    makeCurrent();
    glFinish();
}

bool Window::createDrawers(std::string& error) {
    renderer_ = SceneRenderer::create(gles_, error);
    if (renderer_) {
        ui_ = UiDrawer::create(gles_, error);
    }
    return renderer_ && ui_;
}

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
    if (screenshotError_) {
        error = screenshotErrorText_;
        return false;
    }
    if (!screenshotPending_) {
        return true;
    }
    screenshotPending_ = false;
    if (screenshotFrame_) {
        error = "frame " + std::to_string(*screenshotFrame_) + " was never drawn (" +
                std::to_string(framesDrawn_) + " frames were)";
        return false;
    }
    if (framesDrawn_ == 0) {
        error = "no frame was drawn";
        return false;
    }
    return writePng(screenshotFile_, readPixels(), error);
}

// ---------------------------------------------------------------------------
// The desktop window.

namespace {

class SdlWindow final : public Window {
public:
    SdlWindow(std::function<void()> onClose, SDL_Window* window, SDL_GLContext context, bool gles)
        : onClose_(std::move(onClose)), window_(window), context_(context) {
        gles_ = gles;
    }
    ~SdlWindow() override {
        SDL_GL_MakeCurrent(window_, context_);
        dropDrawers();
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool init(std::string& error) { return createDrawers(error); }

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
        return std::string(gles_ ? "OpenGL ES 3.0" : "OpenGL 3.3") + " (" + (r ? r : "?") + ")";
    }

    void beginFrame(World&) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
#ifdef MAZEWING_HAVE_INPUT_SDL
            feedSdlEvent(e);
#else
            // Input hook: every event goes to the input service here once it exists.
#endif
            if (e.type == SDL_QUIT) {
                if (onClose_) {
                    onClose_();
                }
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
        syncScreenSize(width(), height());
    }

protected:
    void makeCurrent() override {
        SDL_GL_MakeCurrent(window_, context_);
    }
    unsigned drawTarget() const override {
        return 0;
    }
    void present() override {
        SDL_GL_SwapWindow(window_);
    }

private:
    std::function<void()> onClose_;
    SDL_Window* window_;
    SDL_GLContext context_;
};

} // namespace

std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error) {
    if (options.offscreen) {
        return openOffscreenWindowImpl(options.width, options.height, options.preferGles, error);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    auto attempt = [&](bool gles) -> std::pair<SDL_Window*, SDL_GLContext> {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_Window* w = SDL_CreateWindow(
            options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
            options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
        const std::string first = SDL_GetError();
        gles = true;
        std::tie(w, ctx) = attempt(true);
        if (!w) {
            error = "cannot open a window with OpenGL 3.3 or OpenGL ES 3.0: " + first;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
    }
    SDL_GL_SetSwapInterval(1);
    SDL_SetWindowMinimumSize(w, 160, 160);
    auto window = std::make_unique<SdlWindow>(options.onClose, w, ctx, gles);
    if (!window->init(error)) {
        return nullptr;
    }
    log::info("window: " + window->contextDescription());
    return window;
}

std::unique_ptr<Window> openOffscreenWindow(int width, int height, std::string& error,
                                            bool preferGles) {
    return openOffscreenWindowImpl(width, height, preferGles, error);
}

} // namespace engine
