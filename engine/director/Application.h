#pragma once

#include "engine/render/RendererFactory.h"

#include <functional>

namespace engine {

class Renderer;

// The two ways the program runs frames.
class Application {
public:
    // The window: starts SDL, builds the renderer, sizes the director's frame to it, calls
    // onLaunch (which sets the design resolution and runs the first scene), then loops: pump
    // events, step by the measured frame time (at most 0.1 s, so a stall never turns into a
    // jump), present, and wait out the rest of the animation interval. Returns 0 when the
    // window is closed or the director is ended, 1 when SDL or the renderer cannot start.
    //
    // Minimising or hiding the window calls hooks.background, restoring or showing it again
    // hooks.foreground (each once per change). While the director's animation is stopped the
    // loop only waits for events, and the time spent so is not passed to the next step.
    struct LifecycleHooks {
        std::function<void()> background;
        std::function<void()> foreground;
    };
    static int run(const RendererConfig& config, std::function<void()> onLaunch,
                   LifecycleHooks hooks = {});

    // No window and no events: steps `frames` frames of exactly `dt` seconds, calling
    // afterFrame(index) after each (screenshots, scripted input). Stops early when the director
    // is ended. The renderer (may be null) is the caller's; the director forgets it on return.
    static int runHeadless(Renderer* renderer, int frames, float dt, std::function<void()> onLaunch,
                           std::function<void(int frame)> afterFrame);

    // Longest frame time the window loop passes to a step.
    static constexpr float MAX_FRAME_TIME = 0.1f;
    // How long the stopped loop waits for an event before looking again.
    static constexpr int STOPPED_WAIT_MS = 100;
};

} // namespace engine
