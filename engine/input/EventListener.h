#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/input/KeyCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Node;
class Touch;

// Something that receives input from the event dispatcher. It is registered either with a
// node (ordered by the node's drawing order, topmost first, and only served while the node is
// running and visible up its chain) or with a fixed priority.
class EventListener : public Ref {
public:
    enum class Type : uint8_t { TouchOneByOne, Keyboard, TextInput, Mouse };

    Type getType() const { return _type; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    // The node for scene-graph priority, else null.
    Node* getSceneGraphNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr; // not retained: a node removes its listeners when it goes
    int _fixedPriority = 0;
    uint64_t _order = 0; // registration order, for ties
};

// One touch at a time. A listener whose onTouchBegan returns true claims the touch and alone
// (with the other claimers) receives its moves, end or cancel. A claiming listener that
// swallows stops the touch from reaching the listeners after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }

private:
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    bool _swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();

    std::function<void(KeyCode)> onKeyPressed;
    std::function<void(KeyCode)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

// Text typed while text entry is active (UTF-8, one or more characters per event).
class EventListenerTextInput : public EventListener {
public:
    static EventListenerTextInput* create();

    std::function<void(const std::string&)> onTextInput;

private:
    EventListenerTextInput() : EventListener(Type::TextInput) {}
};

// A desktop pointer: where it moves while no button is held (a held left button is the touch),
// and the wheel. Positions are screen coordinates; the wheel gives notches, positive to the
// right and away from the player.
class EventListenerMouse : public EventListener {
public:
    static EventListenerMouse* create();

    std::function<void(const Vec2& point)> onMouseMove;
    std::function<void(const Vec2& point, float dx, float dy)> onMouseScroll;

private:
    EventListenerMouse() : EventListener(Type::Mouse) {}
};

} // namespace engine
