#pragma once

#include "engine/base/Math.h"

namespace engine {

// One finger (or the mouse) on the screen. Locations are screen coordinates: design units
// with the origin at the lower-left corner of the visible area. Node::convertTouchToNodeSpace
// takes a touch into a node's space through the scene camera.
class Touch {
public:
    int getId() const { return _id; }
    const Vec2& getLocation() const { return _location; }
    const Vec2& getPreviousLocation() const { return _previous; }
    const Vec2& getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

    // Used by the dispatcher as the touch goes down and moves.
    void begin(int id, const Vec2& location) {
        _id = id;
        _start = _previous = _location = location;
    }
    void moveTo(const Vec2& location) {
        _previous = _location;
        _location = location;
    }

private:
    int _id = 0;
    Vec2 _location, _previous, _start;
};

} // namespace engine
