#include "engine/director/Director.h"

#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

#include <cstdio>

namespace engine {

bool Director::saveScreenshot(const std::string& pngPath) {
    if (!_renderer || _renderer->isNull()) {
        std::fprintf(stderr, "screenshot: no drawing back end; '%s' not written\n",
                     pngPath.c_str());
        return false;
    }
    // Drawn once more without advancing time: the result equals the last frame, and a window's
    // back buffer (undefined after presenting) holds it again until the next present.
    drawScene();
    Image image;
    if (!_renderer->readPixels(image)) {
        std::fprintf(stderr, "screenshot: the frame cannot be read back\n");
        return false;
    }
    return image.saveToPNG(pngPath);
}

} // namespace engine
