#pragma once

#include "engine/render/GLRenderer.h"

#include <memory>
#include <string>

namespace engine {

// GLES2 on the page's canvas through WebGL 1: the game in the browser. The canvas's drawing
// buffer follows its size on the page times the device-pixel ratio (resizeToPage), so the
// picture stays sharp on a phone's dense screen. The browser presents each frame by itself
// when the frame callback returns.
class BrowserCanvasRenderer : public GLRenderer {
public:
    // Null (with one stderr line) when the page has no such canvas or no WebGL.
    static std::unique_ptr<BrowserCanvasRenderer> create(const std::string& canvasSelector);
    ~BrowserCanvasRenderer() override;

    const char* name() const override { return "webgl"; }

    // Sizes the drawing buffer to the canvas's CSS size times the device-pixel ratio; true when
    // that changed the size in pixels.
    bool resizeToPage();
    // The canvas's size on the page in CSS pixels (what touch coordinates are measured in).
    double cssWidth() const { return _cssWidth; }
    double cssHeight() const { return _cssHeight; }

private:
    BrowserCanvasRenderer() = default;
    void bindSurface() override;

    std::string _selector;
    int _context = 0;
    double _cssWidth = 0.0;
    double _cssHeight = 0.0;
};

} // namespace engine
