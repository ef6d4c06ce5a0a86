/*
 * Opens an SDL window with a GLES2 context and connects the base renderer to it. create() builds
 * in a fixed order: video subsystem, GL attributes, window, context, initGL(), then the first
 * bindSurface(). A step that fails returns null, and the destructor undoes what was already made.
 */
#include "engine/render/WindowRenderer.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdio>

namespace engine {

std::unique_ptr<WindowRenderer> WindowRenderer::create(int width, int height,
                                                       const std::string& title, bool fullscreen) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "renderer: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    // Constructed only after the video subsystem has started, so the destructor's
    // SDL_QuitSubSystem() pairs with exactly one successful init.
    std::unique_ptr<WindowRenderer> r(new WindowRenderer());
    // Ask for a real GLES driver (EGL) before a desktop GL one that emulates ES.
    SDL_SetHintWithPriority(SDL_HINT_OPENGL_ES_DRIVER, "1", SDL_HINT_DEFAULT);
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    r->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, flags);
    if (!r->_window) {
        std::fprintf(stderr, "renderer: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    r->_glContext = SDL_GL_CreateContext(r->_window);
    if (!r->_glContext || SDL_GL_MakeCurrent(r->_window, r->_glContext) != 0) {
        std::fprintf(stderr, "renderer: no GLES2 context for the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // Vsync paces the loop where the driver offers it; otherwise the loop paces itself.
    if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    if (!r->initGL()) return nullptr;
    // Takes the size from the real drawable, which may differ from the requested `width` and
    // `height`.
    r->bindSurface();
    return r;
}

WindowRenderer::~WindowRenderer() {
    // The context is made current first so that shutdownGL() works on this window's objects; it is
    // then deleted before the window it draws to. The null checks cover a create() that stopped
    // half way.
    if (_glContext) {
        SDL_GL_MakeCurrent(_window, _glContext);
        shutdownGL();
        SDL_GL_DeleteContext(_glContext);
    }
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Framebuffer 0 is the window itself. The size is read in pixels, not window units: on a 2x
// high-DPI screen an 800x600 window can give 1600x1200.
void WindowRenderer::bindSurface() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    _width = w;
    _height = h;
}

void WindowRenderer::present() {
    SDL_GL_SwapWindow(_window);
}

bool WindowRenderer::setFullscreen(bool fullscreen) {
    // The drawable size follows through the window's size-changed event.
    return SDL_SetWindowFullscreen(_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool WindowRenderer::isFullscreen() const {
    // The desktop flag contains the plain fullscreen bit, so this is true for either kind of
    // fullscreen.
    return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

} // namespace engine
