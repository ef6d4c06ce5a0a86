/*
 * Opens a WebGL 1 context on a page's canvas and keeps the renderer's pixel size in step with it.
 * create() makes the context current before initGL(), since GL calls act on the current context.
 * resizeToPage() sets the drawing buffer's size, while bindSurface() reads it back from the
 * canvas.
 */
#include "engine/render/BrowserCanvasRenderer.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

std::unique_ptr<BrowserCanvasRenderer>
BrowserCanvasRenderer::create(const std::string& canvasSelector) {
    std::unique_ptr<BrowserCanvasRenderer> r(new BrowserCanvasRenderer());
    r->_selector = canvasSelector;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    // Kept so that a screenshot taken between frames (the page's tests) sees the last frame.
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(canvasSelector.c_str(), &attributes);
    if (context <= 0) {
        std::fprintf(stderr, "renderer: no WebGL on the canvas %s (%d)\n", canvasSelector.c_str(),
                     static_cast<int>(context));
        return nullptr;
    }
    // Stored before the next steps can fail: the destructor destroys only a context whose handle
    // is above 0.
    r->_context = static_cast<int>(context);
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "renderer: the WebGL context cannot be made current\n");
        return nullptr;
    }
    r->resizeToPage();
    if (!r->initGL()) return nullptr;
    r->bindSurface();
    return r;
}

BrowserCanvasRenderer::~BrowserCanvasRenderer() {
    if (_context > 0) {
        // shutdownGL() must act on this context, so it is made current first and destroyed last.
        emscripten_webgl_make_context_current(_context);
        shutdownGL();
        emscripten_webgl_destroy_context(_context);
    }
}

bool BrowserCanvasRenderer::resizeToPage() {
    double cssW = 0.0, cssH = 0.0;
    emscripten_get_element_css_size(_selector.c_str(), &cssW, &cssH);
    _cssWidth = std::max(1.0, cssW);
    _cssHeight = std::max(1.0, cssH);
    // A phone reports 2 or 3; capped so that a huge screen does not cost four times the fill.
    const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, 3.0);
    // A canvas of 390 by 844 CSS pixels at ratio 3 gets 1170 by 2532; a ratio of 4 is clamped and
    // gives the same.
    const int w = std::max(1, static_cast<int>(std::lround(_cssWidth * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(_cssHeight * ratio)));
    int oldW = 0, oldH = 0;
    emscripten_get_canvas_element_size(_selector.c_str(), &oldW, &oldH);
    // Setting a canvas's size clears it even when the size is unchanged, so equal sizes are left
    // alone.
    if (oldW != w || oldH != h) emscripten_set_canvas_element_size(_selector.c_str(), w, h);
    const bool changed = w != _width || h != _height;
    _width = w;
    _height = h;
    return changed;
}

// Framebuffer 0 is the canvas itself. If its size reads as 0, the last known size stays.
void BrowserCanvasRenderer::bindSurface() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(_selector.c_str(), &w, &h);
    if (w > 0 && h > 0) {
        _width = w;
        _height = h;
    }
}

} // namespace engine
