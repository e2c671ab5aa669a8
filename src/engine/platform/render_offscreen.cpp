// Offscreen drawing through EGL without any display: Mesa's surfaceless platform
// (or the default display with surfaceless contexts), an OpenGL 3.3 core context, or
// OpenGL ES 3.0 when that is all there is, drawing into a framebuffer object.

#include "engine/core/log.hpp"
#include "engine/platform/internal/keep_libraries.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render_gl.hpp"
#include "engine/ui/ui_draw.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace engine {

namespace {

// An EGL context without a surface, whose frames go into a framebuffer object made of two
// renderbuffers. The handles start at their "none" values and init() fills them in order, so the
// destructor can tell how far a failed init() got and release just that much.
class EglOffscreen final : public Window {
public:
    ~EglOffscreen() override {
        if (context_ != EGL_NO_CONTEXT) {
            // The drawers and GL objects belong to this context, so it has to be current while
            // they are released; another window's context may have been current until now.
            makeCurrent();
            dropDrawers();
            if (fbo_) {
                glDeleteFramebuffers(1, &fbo_);
                glDeleteRenderbuffers(1, &color_);
                glDeleteRenderbuffers(1, &depth_);
            }
            // Unbound first, because EGL puts off destroying a context for as long as it is
            // current. The display stays initialised: EGL returns the same one for the same
            // platform, so terminating it would also end other offscreen windows.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
    }

    bool init(int width, int height, bool preferGles, std::string& error) {
        width_ = width;
        height_ = height;
        if (!epoxy_has_egl()) {
            error = "no EGL library (install libegl1 and libegl-mesa0) for offscreen drawing";
            return false;
        }
        // Asked without a display, because platform extensions belong to the EGL client library
        // and are known before any display exists.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                                nullptr);
        }
        if (display_ == EGL_NO_DISPLAY) {
            display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        }
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            error = "cannot start EGL for offscreen drawing";
            return false;
        }
        // Display extensions can be listed only after eglInitialize. This one is required because
        // makeCurrent() binds the context with no surface at all.
        if (!epoxy_has_egl_extension(display_, "EGL_KHR_surfaceless_context")) {
            error = "the EGL driver cannot draw without a surface (EGL_KHR_surfaceless_context)";
            return false;
        }
        // With either extension a context can be created from a null config; otherwise tryContext
        // has to choose a config that supports the wanted API.
        const bool noConfig = epoxy_has_egl_extension(display_, "EGL_KHR_no_config_context") ||
                              epoxy_has_egl_extension(display_, "EGL_MESA_configless_context");
        auto tryContext = [&](bool gles) {
            // eglCreateContext makes a context for whichever API is bound, so this comes before it
            // on each attempt.
            if (!eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
                return false;
            }
            EGLConfig config = nullptr;
            if (!noConfig) {
                const EGLint want[] = {EGL_RENDERABLE_TYPE,
                                       gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
                EGLint count = 0;
                if (!eglChooseConfig(display_, want, &config, 1, &count) || count == 0) {
                    return false;
                }
            }
            const EGLint glAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
            const EGLint esAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                      EGL_NONE};
            context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, gles ? esAttrs : glAttrs);
            if (context_ == EGL_NO_CONTEXT) {
                return false;
            }
            // Set only once a context exists, so it records the API obtained and not the one asked
            // for: with preferGles false on a driver that has only OpenGL ES, it ends up true.
            gles_ = gles;
            return true;
        };
        // The second attempt runs only when the first fails, which leaves context_ at
        // EGL_NO_CONTEXT again.
        if (!tryContext(preferGles) && !tryContext(!preferGles)) {
            error = "the EGL driver offers neither OpenGL 3.3 core nor OpenGL ES 3.0";
            return false;
        }
        makeCurrent();
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        // Depth and stencil share one packed buffer, attached to both points at once below.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth_);
        // Also catches a size within the accepted range but above the driver's own renderbuffer
        // limit: the storage call then fails and leaves an attachment without storage.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "cannot make an offscreen framebuffer of " + std::to_string(width) + "x" +
                    std::to_string(height);
            return false;
        }
        // Last, since building the shaders needs the context made current above.
        return createDrawers(error);
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    bool offscreen() const override { return true; }
    std::string contextDescription() const override {
        const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // glGetString gives null when no context is current, and a std::string must not be built
        // from null.
        return std::string(gles_ ? "OpenGL ES 3.0" : "OpenGL 3.3") + " offscreen (" +
               (r ? r : "?") + ")";
    }

protected:
    void makeCurrent() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    unsigned drawTarget() const override { return fbo_; }
    // There is no surface to swap. The flush hands the commands to the driver without waiting for
    // them to finish.
    void present() override { glFlush(); }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

} // namespace

std::unique_ptr<Window> openOffscreenWindowImpl(int width, int height, bool preferGles,
                                                std::string& error) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        error = "offscreen size " + std::to_string(width) + "x" + std::to_string(height) +
                " is outside 1..8192";
        return nullptr;
    }
    // On failure the unique_ptr destroys the half-built window, which releases whatever init() had
    // created.
    auto w = std::make_unique<EglOffscreen>();
    if (!w->init(width, height, preferGles, error)) {
        return nullptr;
    }
    keepLoadedLibrariesForLeakReports(); // the driver is loaded by now
    return w;
}

} // namespace engine
