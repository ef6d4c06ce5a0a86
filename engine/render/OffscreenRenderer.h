#pragma once

#include "engine/render/GLRenderer.h"

#include <memory>

namespace engine {

// GLES2 with no window: an EGL surfaceless context (Mesa) drawing into a framebuffer object of
// the requested size. Falls back to SDL's "offscreen" video driver when EGL cannot make one.
// Used for screenshots in tests and for the headless mode.
class OffscreenRenderer : public GLRenderer {
public:
    // Null (with one stderr line) when no offscreen context can be made here.
    static std::unique_ptr<OffscreenRenderer> create(int width, int height);
    ~OffscreenRenderer() override;

    const char* name() const override;
    // Waits for the frame to be rasterised. Nothing else ever waits here (there is no swap to
    // pace frames), and the software rasteriser would otherwise queue frame after frame with
    // their buffers, growing without bound while drawing falls behind.
    void endFrame() override;

private:
    OffscreenRenderer() = default;
    bool initEGL(std::string& error);
    bool initSDL(std::string& error);
    bool initFramebuffer(int width, int height, std::string& error);
    void bindSurface() override;

    struct Context;
    std::unique_ptr<Context> _context;
    unsigned _framebuffer = 0;
    unsigned _colorTexture = 0;
    int _targetWidth = 0;
    int _targetHeight = 0;
};

} // namespace engine
