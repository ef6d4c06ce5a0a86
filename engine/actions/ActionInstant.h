#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Math.h"

#include <functional>

namespace engine {

// Calls a function (a closure or a bound member function).
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    void execute() override;

private:
    std::function<void()> _function;
};

// Removes the target from its parent with cleanup. Safe from inside a sequence: the action
// manager keeps the node alive until the frame's actions are done.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void execute() override;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void execute() override;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    void execute() override;

private:
    Vec2 _position;
};

} // namespace engine
