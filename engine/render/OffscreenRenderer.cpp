/*
 * Makes a GLES2 context without a visible window and gives it a texture-backed framebuffer to draw
 * into. create() runs the steps in a fixed order: a context from EGL or else from SDL, then the
 * framebuffer, then the shared GL set-up of the base class, since each step needs the one before.
 * The handles live in Context and the framebuffer members, and the destructor looks at which of
 * them are set, so it can also clean up after a create() that stopped half way. The EGL display is
 * shared by the whole process and outlives the renderers.
 */
#include "engine/render/OffscreenRenderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

// Handles of whichever path succeeded; the other path's stay at their null values, and name() and
// the destructor tell the paths apart by that. Defining it here keeps the EGL and SDL headers out
// of the class header.
struct OffscreenRenderer::Context {
    // EGL path
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // SDL fallback path
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;
    // True only if this renderer started SDL video itself, which decides whether it may also stop
    // it.
    bool sdlVideoStarted = false;
};

namespace {

// The surfaceless display is initialised once per process and kept: Mesa's start-up is the
// slow part, and tests make many short-lived renderers.
EGLDisplay surfacelessDisplay(std::string& error) {
    // The outcome of the first call is kept, good or bad. Later calls return the same display, or
    // copy the saved failure text to their own error string, without trying again.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string failure;
    if (tried) {
        if (display == EGL_NO_DISPLAY) error = failure;
        return display;
    }
    tried = true;
    // Asking with EGL_NO_DISPLAY lists the extensions of the EGL library itself, before any
    // display exists. The result is null where such a query is not supported.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        failure = "EGL_MESA_platform_surfaceless is not offered";
        error = failure;
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        failure = "eglGetPlatformDisplayEXT is missing";
        error = failure;
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        failure = "cannot initialise the surfaceless EGL display";
        error = failure;
        return EGL_NO_DISPLAY;
    }
    // Stored only after eglInitialize has succeeded, so a later call cannot be handed a display
    // that is not ready.
    display = d;
    return display;
}

} // namespace

// The software setting goes into the environment before any GL start-up here, and with an
// overwrite flag of 0 a value already set by the user wins. A return of null after the object
// exists runs its destructor, which releases what the earlier steps made.
std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(int width, int height) {
    // Tests and the headless mode draw with Mesa's software rasteriser unless told otherwise,
    // so results do not depend on whatever GPU the machine has.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<OffscreenRenderer> r(new OffscreenRenderer());
    r->_context = std::make_unique<Context>();
    std::string eglError, sdlError, fboError;
    const char* forced = std::getenv("ZORVO_OFFSCREEN_BACKEND"); // "sdl" tries the fallback only
    bool useSdl = forced && std::strcmp(forced, "sdl") == 0;
    bool ok = !useSdl && r->initEGL(eglError);
    if (!ok) {
        ok = r->initSDL(sdlError);
        if (ok && !useSdl)
            std::fprintf(stderr, "renderer: EGL offscreen unavailable (%s); using SDL's\n",
                         eglError.c_str());
    }
    if (!ok) {
        // When the SDL path was forced, EGL was not tried and eglError is empty, hence "skipped".
        std::fprintf(stderr, "renderer: no offscreen GL context (EGL: %s; SDL: %s)\n",
                     eglError.empty() ? "skipped" : eglError.c_str(), sdlError.c_str());
        return nullptr;
    }
    if (!r->initFramebuffer(width, height, fboError)) {
        std::fprintf(stderr, "renderer: offscreen framebuffer failed: %s\n", fboError.c_str());
        return nullptr;
    }
    if (!r->initGL()) return nullptr;
    // Copies the target size to _width and _height, so pixelWidth() and pixelHeight() are right
    // before the first frame begins.
    r->bindSurface();
    return r;
}

const char* OffscreenRenderer::name() const {
    return _context && _context->window ? "offscreen (SDL)" : "offscreen (EGL)";
}

// Writes to _context only as its last step, so after a failure the SDL path starts with clean
// handles.
bool OffscreenRenderer::initEGL(std::string& error) {
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return false;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Without this extension a context cannot be made current with no surface, as is done below.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        error = "EGL_KHR_surfaceless_context is not offered";
        return false;
    }
    // eglCreateContext makes a context for the API bound at that moment, so this has to come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "cannot bind the GLES API";
        return false;
    }
    // The surfaceless platform offers no window configs (the default surface type); we draw
    // into our own framebuffer, so any GLES2 config will do, or none where that is allowed.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed and still find nothing, so the count is checked as well as the
    // result.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        if (!std::strstr(extensions, "EGL_KHR_no_config_context")) {
            error = "no GLES2 config";
            return false;
        }
        config = nullptr; // EGL_NO_CONFIG_KHR
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "cannot create a GLES2 context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The context is not in _context yet, so the destructor would not find it; it must be
        // destroyed here.
        eglDestroyContext(display, context);
        error = "cannot make the surfaceless context current";
        return false;
    }
    _context->display = display;
    _context->context = context;
    return true;
}

bool OffscreenRenderer::initSDL(std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Another video driver is running (a window); the offscreen one cannot start beside it.
        const char* driver = SDL_GetCurrentVideoDriver();
        // An "offscreen" driver that is already running is shared, and sdlVideoStarted stays false
        // so that its owner remains the one to stop it.
        if (!driver || std::strcmp(driver, "offscreen") != 0) {
            error = "SDL video already runs another driver";
            return false;
        }
    } else {
        if (SDL_VideoInit("offscreen") != 0) {
            error = SDL_GetError();
            return false;
        }
        _context->sdlVideoStarted = true;
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // The window exists only to carry the context; drawing goes to the framebuffer object, so 16
    // by 16 does for any target size.
    _context->window =
        SDL_CreateWindow("zorvo offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (_context->window) _context->sdlContext = SDL_GL_CreateContext(_context->window);
    if (!_context->sdlContext || SDL_GL_MakeCurrent(_context->window, _context->sdlContext) != 0) {
        // Read before the clean-up, whose SDL calls could replace the message.
        error = SDL_GetError();
        if (_context->sdlContext) SDL_GL_DeleteContext(_context->sdlContext);
        if (_context->window) SDL_DestroyWindow(_context->window);
        // Cleared because the destructor still runs on this object and would free the handles a
        // second time.
        _context->sdlContext = nullptr;
        _context->window = nullptr;
        if (_context->sdlVideoStarted) SDL_VideoQuit();
        _context->sdlVideoStarted = false;
        return false;
    }
    return true;
}

bool OffscreenRenderer::initFramebuffer(int width, int height, std::string& error) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // A limit of 0 means the query gave no answer, and the check is skipped. With a limit of 4096,
    // a 5000 by 100 target is refused here with a readable message.
    if (maxSize > 0 && (width > maxSize || height > maxSize)) {
        error = "size " + std::to_string(width) + "x" + std::to_string(height) +
                " exceeds the GL limit " + std::to_string(maxSize);
        return false;
    }
    glGenTextures(1, &_colorTexture);
    glBindTexture(GL_TEXTURE_2D, _colorTexture);
    // Null data reserves storage without filling it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // There is a single level, so the filters must not ask for mipmaps, and GLES2 wants clamped
    // edges for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colorTexture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_2D, 0);
    // On failure the texture and framebuffer names stay in their members for the destructor to
    // delete.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "framebuffer incomplete (status " + std::to_string(status) + ")";
        return false;
    }
    _targetWidth = width;
    _targetHeight = height;
    return true;
}

void OffscreenRenderer::endFrame() {
    // The base class must issue the frame's commands first, because glFinish waits only for those
    // already issued.
    GLRenderer::endFrame();
    if (_framebuffer) glFinish();
}

void OffscreenRenderer::bindSurface() {
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    _width = _targetWidth;
    _height = _targetHeight;
}

// Tears down in reverse order: GL objects while their context still exists, then the context, then
// the window, then SDL video. shutdownGL() also runs when create() failed before reaching
// initGL().
OffscreenRenderer::~OffscreenRenderer() {
    if (!_context) return;
    const bool current = _context->context != EGL_NO_CONTEXT || _context->sdlContext;
    if (current) {
        if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
        if (_colorTexture) glDeleteTextures(1, &_colorTexture);
        shutdownGL();
    }
    if (_context->context != EGL_NO_CONTEXT) {
        // EGL puts off destroying a context that is still current, so it is released first. The
        // display is left initialised for other renderers.
        eglMakeCurrent(_context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(_context->display, _context->context);
    }
    if (_context->sdlContext) SDL_GL_DeleteContext(_context->sdlContext);
    if (_context->window) SDL_DestroyWindow(_context->window);
    if (_context->sdlVideoStarted) SDL_VideoQuit();
}

} // namespace engine
