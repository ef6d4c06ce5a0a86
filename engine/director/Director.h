#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Timeline;

// The main loop's heart. One frame is one call of step(dt), which runs in this order:
//   1. work posted to the main thread (HTTP completions),
//   2. the scheduler (per-node updates, then keyed callbacks),
//   3. the timed actions,
//   4. a pending scene switch (run / replace / push / pop take effect here),
//   5. drawing the running scene, when a renderer is set,
//   6. the autorelease pool.
// Actions and callbacks started during a step first tick in the next step, so each one's
// clock starts at the frame in which it was created. Tests and the headless mode drive time
// exactly through step().
//
// Screen geometry uses the fixed-height policy: the visible area is always the design height
// tall, and as wide as the frame's aspect ratio makes it.
class Director {
public:
    static Director* getInstance();

    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // Runs one frame of dt seconds (negative or non-finite values count as 0).
    void step(float dt);
    // Draws the running scene now (begin frame, visit, end frame); nothing without a renderer.
    void drawScene();

    // ---- scenes ----
    // The first scene; with a scene already running this is replaceScene.
    void runWithScene(Scene* scene);
    // The current top of the stack is exited and released at the switch.
    void replaceScene(Scene* scene);
    // The covered scene exits (its actions pause) and stays on the stack.
    void pushScene(Scene* scene);
    // The top scene is exited and released; the one below re-enters. Popping the last scene
    // ends the application.
    void popScene();
    Scene* getRunningScene() const { return _runningScene; }
    size_t getSceneStackSize() const { return _sceneStack.size(); }
    bool isSceneSwitchPending() const { return _switchPending; }

    // ---- geometry ----
    // The drawable surface in pixels (the window's size). When the visible size changes, every
    // scene on the stack hears Node::onVisibleSizeChanged at the start of the next step, before
    // anything else of that frame runs, so it is laid out again before it is drawn.
    void setFrameSize(float width, float height);
    bool isVisibleSizeChangePending() const { return _visibleSizeChangePending; }
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height);
    const Size& getDesignResolutionSize() const { return _designSize; }
    // (design height × frame width / frame height, design height).
    Size getVisibleSize() const;
    // Always (0, 0) with the fixed-height policy.
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    // The same as the visible size under this policy.
    Size getWinSize() const { return getVisibleSize(); }
    // Frame pixels per design unit.
    float getFrameScale() const;
    // Maps a frame pixel position (origin top-left, y down) to screen coordinates (origin at
    // the lower-left of the visible area, y up).
    Vec2 frameToScreen(const Vec2& framePixel) const;

    // ---- drawing ----
    // Not owned; null means nothing is drawn.
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    Renderer* getRenderer() const { return _renderer; }
    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    // Renders the running scene and writes it as a PNG. False when nothing can be read back
    // (no renderer, the null back end) or the file cannot be written.
    bool saveScreenshot(const std::string& pngPath);

    // ---- timing ----
    uint64_t getTotalFrames() const { return _totalFrames; }
    double getTotalTime() const { return _totalTime; }
    float getDeltaTime() const { return _deltaTime; }
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }

    // ---- application ----
    // Asks the main loop to finish after the current frame.
    void end() { _endRequested = true; }
    bool isEndRequested() const { return _endRequested; }
    // The frame loop stops (the application went to the background) and starts again: the
    // window loop runs no step() while stopped, so nothing moves and no time passes.
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }

    // The timeline of every node that is not in a subtree with a timeline of its own.
    Timeline* getTimeline() const { return _timeline; }
    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }

    // Back to a fresh director: scenes exited and released, listeners, actions and schedules
    // dropped, the autorelease pool drained, counters, sizes, colour and renderer at their
    // defaults. Tests start from it so that they stay independent.
    void reset();

private:
    Director();
    ~Director();
    void applySceneSwitch();
    void notifyVisibleSizeChanged();

    Timeline* _timeline; // never freed, like the Director
    std::unique_ptr<EventDispatcher> _eventDispatcher;

    std::vector<Scene*> _sceneStack; // one reference each
    Scene* _runningScene = nullptr;  // one reference
    bool _switchPending = false;

    Size _frameSize{1280.0f, 720.0f};
    Size _designSize{1280.0f, 720.0f};
    // The visible size the scenes were last laid out for.
    Size _laidOutSize{1280.0f, 720.0f};
    bool _visibleSizeChangePending = false;

    Renderer* _renderer = nullptr;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};

    uint64_t _totalFrames = 0;
    double _totalTime = 0.0;
    float _deltaTime = 0.0f;
    double _animationInterval = 1.0 / 60.0;
    bool _endRequested = false;
    bool _animating = true;
};

// The dispatcher of the running director, which the scene tree's listeners are added to.
inline EventDispatcher* eventDispatcher() {
    return Director::getInstance()->getEventDispatcher();
}

} // namespace engine
