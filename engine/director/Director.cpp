/*
 * Drives a program frame by frame: step() takes one time slice through posted work, layout, the
 * timeline, the scene switch and drawing. The scene calls edit _sceneStack and raise
 * _switchPending; applySceneSwitch() later brings _runningScene into line with the top of the
 * stack. The stack and _runningScene hold separate references, so a running scene taken off the
 * stack in mid-frame stays alive until its exit has run. Resizing is deferred in the same way,
 * through _visibleSizeChangePending.
 */
#include "engine/director/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Ref.h"
#include "engine/director/Scheduler.h"
#include "engine/director/Timeline.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: node destructors that run at process exit still reach it.
    static Director* instance = new Director();
    return instance;
}

// Passing false keeps this timeline out of the subtree count, and making it directly rather than
// through Timeline::create() keeps it out of the autorelease pool that step() drains.
Director::Director()
    : _timeline(new Timeline(false)), _eventDispatcher(std::make_unique<EventDispatcher>()) {}

Director::~Director() = default;

Scheduler* Director::getScheduler() const {
    return _timeline->getScheduler();
}

ActionManager* Director::getActionManager() const {
    return _timeline->getActionManager();
}

void Director::step(float dt) {
    // A NaN let through here would stick in _totalTime, since each later sum would be NaN too.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;

    // Completions handed over by workers belong to the time before this frame.
    MainThreadQueue::shared().drain();

    if (_visibleSizeChangePending) notifyVisibleSizeChanged();

    ++_totalFrames;
    _totalTime += dt;
    _deltaTime = dt;

    _timeline->step(dt);

    // Waits for the timeline to finish, so a callback may replace the scene it belongs to without
    // that scene being exited under it.
    if (_switchPending) applySceneSwitch();

    if (_renderer) drawScene();

    AutoreleasePool::shared().drain();
}

void Director::drawScene() {
    if (!_renderer) return;
    const Size visible = getVisibleSize();
    Rect view{getVisibleOrigin(), visible};
    if (_runningScene && _runningScene->getCamera())
        view = _runningScene->getCamera()->getViewRect(visible);
    _renderer->beginFrame(_clearColor, view);
    if (_runningScene) _runningScene->visit(_renderer, AffineTransform::IDENTITY);
    _renderer->endFrame();
}

// ---- scenes ----

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (!_sceneStack.empty()) {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (_sceneStack.empty()) {
        pushScene(scene);
        return;
    }
    scene->retain();
    _sceneStack.back()->release(); // the running scene keeps its own reference until the switch
    _sceneStack.back() = scene;
    _switchPending = true;
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    scene->retain();
    _sceneStack.push_back(scene);
    _switchPending = true;
}

void Director::popScene() {
    if (_sceneStack.empty()) return;
    _sceneStack.back()->release();
    _sceneStack.pop_back();
    if (_sceneStack.empty()) end();
    _switchPending = true;
}

void Director::applySceneSwitch() {
    // Cleared before any hook runs, so a switch requested from onExit() or onEnter() stays pending
    // for the next step.
    _switchPending = false;
    Scene* next = _sceneStack.empty() ? nullptr : _sceneStack.back();
    // A push and a pop in the same frame cancel out here: the top is the running scene again, and
    // no hook is called.
    if (next == _runningScene) return;
    Scene* previous = _runningScene;
    _runningScene = nullptr;
    if (previous) {
        if (previous->isRunning()) previous->onExit();
        // A scene that left the stack is finished; a covered one only waits.
        if (std::find(_sceneStack.begin(), _sceneStack.end(), previous) == _sceneStack.end())
            previous->cleanup();
    }
    if (next) {
        next->retain();
        _runningScene = next;
        next->onEnter();
    }
    if (previous) previous->release();
}

// ---- geometry ----

void Director::setFrameSize(float width, float height) {
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    _frameSize = {width, height};
    const Size visible = getVisibleSize();
    // Compared with the last laid-out size, not the last frame size: going from 1280x720 to
    // 1920x1080 keeps the aspect ratio and asks for no new layout, and a resize undone before the
    // next step clears the flag.
    _visibleSizeChangePending =
        visible.width != _laidOutSize.width || visible.height != _laidOutSize.height;
}

void Director::setDesignResolutionSize(float width, float height) {
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    _designSize = {width, height};
    // Set once before the first scene is built: that scene is laid out for it already.
    _laidOutSize = getVisibleSize();
    _visibleSizeChangePending = false;
}

void Director::notifyVisibleSizeChanged() {
    // Flag and size are settled before the scenes are called, so a handler that resizes the frame
    // raises a fresh request for the next step.
    _visibleSizeChangePending = false;
    const Size visible = getVisibleSize();
    _laidOutSize = visible;
    // Covered scenes too: a menu under the skin shop must fit the window it is popped back
    // into. Held while they run, since a scene may replace itself from inside the call.
    std::vector<Scene*> scenes = _sceneStack;
    if (_runningScene && std::find(scenes.begin(), scenes.end(), _runningScene) == scenes.end())
        scenes.push_back(_runningScene);
    for (Scene* scene : scenes) scene->retain();
    for (Scene* scene : scenes) scene->onVisibleSizeChanged(visible);
    for (Scene* scene : scenes) scene->release();
}

Size Director::getVisibleSize() const {
    // With a design height of 720, a 1920x1080 frame gives 720 * 1920 / 1080 = 1280 wide, and a
    // 1440x1080 one gives 960.
    return {_designSize.height * _frameSize.width / _frameSize.height, _designSize.height};
}

float Director::getFrameScale() const {
    return _frameSize.height / _designSize.height;
}

Vec2 Director::frameToScreen(const Vec2& framePixel) const {
    const float scale = getFrameScale();
    // For a frame 1080 pixels high and a design height of 720 the scale is 1.5, so pixel (960,
    // 270) becomes (640, 540).
    return {framePixel.x / scale, (_frameSize.height - framePixel.y) / scale};
}

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0.0 && std::isfinite(seconds)) _animationInterval = seconds;
}

// ---- reset ----

void Director::reset() {
    if (_runningScene) {
        if (_runningScene->isRunning()) _runningScene->onExit();
        _runningScene->cleanup();
    }
    for (Scene* scene : _sceneStack) {
        if (scene != _runningScene) scene->cleanup();
    }
    std::vector<Scene*> stack;
    // The members are emptied before the first release, so destructors that reach the Director do
    // not find a scene that is being freed.
    stack.swap(_sceneStack);
    Scene* running = _runningScene;
    _runningScene = nullptr;
    _switchPending = false;
    for (Scene* scene : stack) scene->release();
    if (running) running->release();

    _eventDispatcher->removeAllEventListeners();
    _eventDispatcher->dispatchTouchCancelled();
    _eventDispatcher->setTextInputActive(false);
    getActionManager()->removeAllActions();
    getScheduler()->unscheduleAll();
    AutoreleasePool::shared().drain();

    _frameSize = {1280.0f, 720.0f};
    _designSize = {1280.0f, 720.0f};
    _laidOutSize = {1280.0f, 720.0f};
    _visibleSizeChangePending = false;
    _renderer = nullptr;
    _clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    _totalFrames = 0;
    _totalTime = 0.0;
    _deltaTime = 0.0f;
    _animationInterval = 1.0 / 60.0;
    _endRequested = false;
    _animating = true;
}

} // namespace engine
