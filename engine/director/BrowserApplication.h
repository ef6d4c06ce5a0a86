#pragma once

#include <functional>
#include <string>

namespace engine {

class BrowserCanvasRenderer;

// The program in a browser tab: the page's canvas is the window and the browser runs the
// frames (one per display refresh, through emscripten_set_main_loop). The page going out of
// sight pauses the frames and calls the background hook; coming back calls the foreground hook
// and resumes them.
class BrowserApplication {
public:
    struct Hooks {
        std::function<void()> didEnterBackground;
        std::function<void()> willEnterForeground;
    };

    // Makes the WebGL renderer on `canvasSelector`, sizes the director's frame to it, calls
    // onLaunch (design resolution, first scene), then hands the frame loop to the browser and
    // returns 0 at once; the program keeps running after main returns. 1 when the canvas has
    // no WebGL (the page shows its own message then).
    static int run(const std::string& canvasSelector, std::function<void()> onLaunch, Hooks hooks);

    // The live renderer (null before run and when it failed).
    static BrowserCanvasRenderer* renderer();
    // Frames run since start, and the milliseconds spent inside them (the page's tests and
    // benchmarks read them).
    static long framesRun();
    static double frameMillis();

    // Longest frame time passed to a step, as on the desktop.
    static constexpr float MAX_FRAME_TIME = 0.1f;
};

} // namespace engine
