#include "engine/director/BrowserApplication.h"

#include "engine/director/Director.h"
#include "engine/input/BrowserEventPump.h"
#include "engine/render/BrowserCanvasRenderer.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace engine {

namespace {

struct Running {
    std::unique_ptr<BrowserCanvasRenderer> renderer;
    std::unique_ptr<BrowserEventPump> pump;
    BrowserApplication::Hooks hooks;
    double lastMs = 0.0;
    long frames = 0;
    double busyMs = 0.0;
    bool paused = false;
};

Running& running() {
    // Lives until the tab goes: the browser calls into it for as long as the page is open.
    static Running* state = new Running();
    return *state;
}

void frame() {
    Running& r = running();
    Director* director = Director::getInstance();
    if (director->isEndRequested()) {
        emscripten_cancel_main_loop();
        return;
    }
    const double now = emscripten_get_now();
    const double elapsed = (now - r.lastMs) / 1000.0;
    r.lastMs = now;
    director->step(static_cast<float>(
        std::clamp(elapsed, 0.0, static_cast<double>(BrowserApplication::MAX_FRAME_TIME))));
    ++r.frames;
    r.busyMs += emscripten_get_now() - now;
}

void enterBackground() {
    Running& r = running();
    if (r.paused) return;
    r.paused = true;
    emscripten_pause_main_loop();
    if (r.hooks.didEnterBackground) r.hooks.didEnterBackground();
}

void enterForeground() {
    Running& r = running();
    if (!r.paused) return;
    r.paused = false;
    if (r.hooks.willEnterForeground) r.hooks.willEnterForeground();
    // The time away is not a frame: the next step starts from now.
    r.lastMs = emscripten_get_now();
    emscripten_resume_main_loop();
}

} // namespace

int BrowserApplication::run(const std::string& canvasSelector, std::function<void()> onLaunch,
                            Hooks hooks) {
    Running& r = running();
    r.renderer = BrowserCanvasRenderer::create(canvasSelector);
    if (!r.renderer) return 1;
    r.hooks = std::move(hooks);

    Director* director = Director::getInstance();
    director->setFrameSize(static_cast<float>(r.renderer->pixelWidth()),
                           static_cast<float>(r.renderer->pixelHeight()));
    director->setRenderer(r.renderer.get());
    BrowserEventPump::Hooks pumpHooks;
    pumpHooks.onHidden = enterBackground;
    pumpHooks.onShown = enterForeground;
    r.pump = std::make_unique<BrowserEventPump>(*r.renderer, canvasSelector, pumpHooks);
    if (onLaunch) onLaunch();

    r.lastMs = emscripten_get_now();
    // 0 frames per second: one frame per display refresh (requestAnimationFrame), which the
    // browser also stops by itself in a hidden tab. Not an endless loop: main returns.
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}

BrowserCanvasRenderer* BrowserApplication::renderer() {
    return running().renderer.get();
}

long BrowserApplication::framesRun() {
    return running().frames;
}

double BrowserApplication::frameMillis() {
    return running().busyMs;
}

} // namespace engine
