/*
 * The listener constructors are private, so these factories are how listeners are made; each one
 * comes back already autoreleased, and a caller must register or retain it to keep it.
 */
#include "engine/input/EventListener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

EventListenerTextInput* EventListenerTextInput::create() {
    auto* listener = new EventListenerTextInput();
    listener->autorelease();
    return listener;
}

EventListenerMouse* EventListenerMouse::create() {
    auto* listener = new EventListenerMouse();
    listener->autorelease();
    return listener;
}

} // namespace engine
