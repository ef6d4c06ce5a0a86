#pragma once

#include "game/app/LoadingScreen.h"

#include <memory>
#include <string>

class IAnalyticsBackend;
class IPlatformBackend;

// The application shell: what runs when the engine has finished launching (resource folders,
// analytics, platform services, screen geometry, frame rate, start time, the first scene) and
// when the application leaves and re-enters the foreground.
class AppDelegate {
public:
    static constexpr const char* BUILD_VERSION = "1.5.1";
    static constexpr float DESIGN_WIDTH = 1280.0f;
    static constexpr float DESIGN_HEIGHT = 720.0f;
    // The pictures are drawn for a 720-unit-high screen: one design unit per picture pixel.
    static constexpr float CONTENT_SCALE_FACTOR = 720.0f / DESIGN_HEIGHT;
    static constexpr double FRAME_INTERVAL = 1.0 / 60.0;

    struct Options {
        // The folder holding "fonts", "ui", "values", ...; empty adds no search path (the
        // caller has set them up).
        std::string resourceRoot;
        // Null: the desktop services (analytics lines when ZORVO_ANALYTICS=1, simulated
        // adverts, a local leaderboard).
        std::shared_ptr<IAnalyticsBackend> analytics;
        std::shared_ptr<IPlatformBackend> platform;
        LoadingScreen::Options loading;
    };

    explicit AppDelegate(Options options);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The engine's launch callback; true when the first scene runs.
    bool applicationDidFinishLaunching();
    // The application went to the background (the window minimised or hidden, the page out
    // of sight): the frame loop stops, so an offline match pauses with everything in it, the
    // sounds are held and analytics is told. An online match keeps its frames running: the
    // server's match goes on, and a client that fell silent would lose its place in it.
    void applicationDidEnterBackground();
    // Back in the foreground: the frame loop runs again and the sounds go on.
    void applicationWillEnterForeground();

    // Whether frames should be run (false while in the background, but for an online match).
    bool isFrameLoopRunning() const { return _frameLoopRunning; }
    bool isInBackground() const { return _inBackground; }
    bool hasLaunched() const { return _launched; }
    // Delegates alive in the process (never more than one through the native entry).
    static int liveCount() { return _live; }

private:
    Options _options;
    bool _frameLoopRunning = true;
    bool _inBackground = false;
    bool _launched = false;
    inline static int _live = 0;
};

// ---- the native entry ----
// What the platform calls when it initialises the native part: writes the one start-up log
// line and creates the application delegate, deleting an earlier one first. Kept a plain
// function so that a phone build's initialisation hook can call it as the desktop main does.
AppDelegate& initNativeApplication(AppDelegate::Options options);
// The delegate made by the last initialisation, or null.
AppDelegate* currentAppDelegate();
// Deletes the delegate (the end of the process, and tests).
void shutdownNativeApplication();
