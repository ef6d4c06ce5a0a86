/*
 * Picks and builds a drawing back end from a config, after refusing a surface without positive
 * width and height and a second GL back end while one is live.
 */
#include "engine/render/RendererFactory.h"

#include "engine/render/GLRenderer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/WindowRenderer.h"

#include <cstdio>

namespace engine {

std::unique_ptr<Renderer> createRenderer(const RendererConfig& config) {
    if (config.width <= 0 || config.height <= 0) {
        std::fprintf(stderr, "renderer: invalid surface size %dx%d\n", config.width, config.height);
        return nullptr;
    }
    // Decided ahead of the live-context check, so a null renderer can be built while a GL one is
    // running.
    if (config.kind == RendererKind::Null)
        return std::make_unique<NullRenderer>(config.width, config.height);
    // Textures and programs are made in the one live context; a second one would not see them.
    if (GLRenderer::current()) {
        std::fprintf(stderr, "renderer: a GL back end (%s) is already live\n",
                     GLRenderer::current()->name());
        return nullptr;
    }
    if (config.kind == RendererKind::Offscreen)
        return OffscreenRenderer::create(config.width, config.height);
    // Title and fullscreen matter to this kind alone.
    return WindowRenderer::create(config.width, config.height, config.title, config.fullscreen);
}

} // namespace engine
