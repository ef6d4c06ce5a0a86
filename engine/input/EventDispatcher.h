#pragma once

#include "engine/base/Math.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class EventListener;
class EventListenerTouchOneByOne;
class Node;

// Delivers touches, keys and text to listeners in priority order: fixed priorities below 0
// (lowest first), then listeners attached to nodes in reverse drawing order (the node drawn
// last first), then fixed priorities above 0. The dispatcher holds a reference on every
// registered listener. Listeners may be added or removed from inside a callback; removed ones
// get nothing more.
class EventDispatcher {
public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // False (nothing registered) for a null or already registered listener or a null node.
    bool addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // False for a null or already registered listener, or priority 0 (the scene graph's).
    bool addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    size_t getListenerCount() const;

    // Touch entry points, in screen coordinates. A second touch while one is down is ignored.
    // dispatchTouchBegan returns whether a listener claimed the touch.
    bool dispatchTouchBegan(const Vec2& screenPoint);
    void dispatchTouchMoved(const Vec2& screenPoint);
    void dispatchTouchEnded(const Vec2& screenPoint);
    void dispatchTouchCancelled();
    bool isTouchDown() const { return _touchDown; }

    void dispatchKey(KeyCode key, bool pressed);
    // The pointer moved with no button held; the wheel turned with the pointer at `point`.
    void dispatchMouseMove(const Vec2& point);
    void dispatchMouseScroll(const Vec2& point, float dx, float dy);
    void dispatchTextInput(const std::string& utf8);
    // Called from inside a key or text callback: the listeners after it get nothing.
    void stopPropagation() { _propagationStopped = true; }

    // A text-entry box claims typing while it edits; Backspace then stays Backspace.
    void setTextInputActive(bool active) { _textInputActive = active; }
    bool isTextInputActive() const { return _textInputActive; }

private:
    std::vector<EventListener*> orderedListeners(int type) const;
    void finishTouch(bool cancelled);

    std::vector<EventListener*> _listeners; // one reference each, registration order
    uint64_t _nextOrder = 0;

    Touch _touch;
    bool _touchDown = false;
    int _nextTouchId = 0;
    std::vector<EventListenerTouchOneByOne*> _claimers; // one reference each, in claim order

    bool _propagationStopped = false;
    bool _textInputActive = false;
};

} // namespace engine
