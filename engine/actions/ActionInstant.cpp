/*
 * Actions that do their work in execute(): one runs a stored function, the others remove, show,
 * hide or place the target node and do nothing without a target.
 */
#include "engine/actions/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc();
    action->_function = std::move(function);
    return autoreleased(action);
}

void CallFunc::execute() {
    // Calling an empty std::function throws std::bad_function_call, so an action created without a
    // function does nothing.
    if (_function) _function();
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

void RemoveSelf::execute() {
    if (_target) _target->removeFromParentAndCleanup(true);
}

Show* Show::create() {
    return autoreleased(new Show());
}

void Show::execute() {
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}

void Hide::execute() {
    if (_target) _target->setVisible(false);
}

Place* Place::create(const Vec2& position) {
    auto* action = new Place();
    action->_position = position;
    return autoreleased(action);
}

void Place::execute() {
    if (_target) _target->setPosition(_position);
}

} // namespace engine
