/*
 * Drives the shared director frame by frame, either in a window paced by the clock or headless
 * with a fixed step. Both ways attach the renderer before onLaunch and step until the director
 * asks to end. Only the windowed way starts SDL and owns its renderer, so only it tears them down.
 */
#include "engine/director/Application.h"

#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/input/SdlEventPump.h"
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace engine {

int Application::run(const RendererConfig& config, std::function<void()> onLaunch) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zorvo: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::unique_ptr<Renderer> renderer = createRenderer(config);
    if (!renderer) {
        SDL_Quit();
        return 1;
    }

    Director* director = Director::getInstance();
    director->setFrameSize(static_cast<float>(renderer->pixelWidth()),
                           static_cast<float>(renderer->pixelHeight()));
    director->setRenderer(renderer.get());
    if (onLaunch) onLaunch();

    SdlEventPump pump;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    // Taken after onLaunch, so time spent loading the first scene is not counted as frame time.
    uint64_t last = SDL_GetPerformanceCounter();
    while (!director->isEndRequested()) {
        if (!pump.poll()) break;
        const uint64_t frameStart = SDL_GetPerformanceCounter();
        const double elapsed = static_cast<double>(frameStart - last) / frequency;
        last = frameStart;
        // After a 2 second stall the step still gets only 0.1.
        director->step(static_cast<float>(std::min(elapsed, double(MAX_FRAME_TIME))));
        renderer->present();

        // Pacing: sleep away what is left of the frame (vsync may already have done it).
        const double spent =
            static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / frequency;
        const double remaining = director->getAnimationInterval() - spent;
        // The cast drops the fraction: 10.7 ms left asks for a 10 ms sleep, and 1 ms or less is
        // not slept at all.
        if (remaining > 0.001) SDL_Delay(static_cast<uint32_t>(remaining * 1000.0));
    }

    // Scenes go before the renderer whose resources they use.
    director->reset();
    renderer.reset();
    // The sound device is released before the process ends; the shared engine itself lives on.
    AudioEngine::shared().close();
    SDL_Quit();
    return 0;
}

int Application::runHeadless(Renderer* renderer, int frames, float dt,
                             std::function<void()> onLaunch,
                             std::function<void(int frame)> afterFrame) {
    Director* director = Director::getInstance();
    // Without a renderer the director keeps the frame size it already had.
    if (renderer) {
        director->setFrameSize(static_cast<float>(renderer->pixelWidth()),
                               static_cast<float>(renderer->pixelHeight()));
    }
    director->setRenderer(renderer);
    if (onLaunch) onLaunch();
    for (int frame = 0; frame < frames && !director->isEndRequested(); ++frame) {
        director->step(dt);
        // Also runs for the frame during which the end was requested, as that is checked only
        // before the next step.
        if (afterFrame) afterFrame(frame);
    }
    director->setRenderer(nullptr);
    return 0;
}

} // namespace engine
