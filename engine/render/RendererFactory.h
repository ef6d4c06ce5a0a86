#pragma once

#include "engine/render/Renderer.h"

#include <memory>
#include <string>

namespace engine {

enum class RendererKind {
    Window,    // GLES2 in an SDL2 window: the game
    Offscreen, // GLES2 on an offscreen context (Mesa's software renderer): screenshots, headless
    Null,      // nothing drawn, images only measured: server and logic tests
};

struct RendererConfig {
    RendererKind kind = RendererKind::Window;
    int width = 1280; // surface size in pixels
    int height = 720;
    std::string title = "Zorvo";
    bool fullscreen = false;
};

// Builds the requested back end, or returns null (with one line on stderr) when it cannot be
// made here; callers choose their fallback.
std::unique_ptr<Renderer> createRenderer(const RendererConfig& config);

} // namespace engine
