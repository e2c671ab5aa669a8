/*
 * Opens a 540 by 960 SDL window with an OpenGL 3.3 core context and ties it to the engine's frame.
 * openWindow acquires the video subsystem, the window and the context in that order, undoing the
 * earlier steps when a later one fails, then hands them to SdlWindow, whose destructor releases
 * them. beginFrame drains the events; afterLateUpdate clears the picture and presents it.
 */
#include "engine/engine.hpp"
#include "engine/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

namespace engine {
namespace {

class SdlWindow final : public Window {
public:
    SdlWindow(Engine& engine, SDL_Window* window, SDL_GLContext context)
        : engine_(engine), window_(window), context_(context) {}
    ~SdlWindow() override {
        // Reverse order of creation: the context goes before its window, and the video subsystem
        // last.
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    int width() const override {
        int w = 0, h = 0;
        // Asks for pixels, not window units: with high DPI allowed, a 540 wide window can be 1080
        // pixels wide, and glViewport needs the latter.
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return w;
    }
    int height() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return h;
    }

    void beginFrame(World&) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                engine_.quit();
            } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) {
                const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        }
    }

    void afterLateUpdate(World&) override {
        // Set again each frame because the window can be resized or go full screen.
        glViewport(0, 0, width(), height());
        glClearColor(0.42f, 0.62f, 0.78f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
    }

private:
    Engine& engine_;
    SDL_Window* window_;
    SDL_GLContext context_;
};

} // namespace

std::unique_ptr<Window> openWindow(Engine& engine, const std::string& title, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* w = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) {
        error = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(1);
    return std::make_unique<SdlWindow>(engine, w, ctx);
}

} // namespace engine
