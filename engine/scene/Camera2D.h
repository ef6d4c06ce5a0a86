#pragma once

#include "engine/scene/Node.h"

namespace engine {

// The scene's 2D camera with an orthographic projection. Its position is the world point
// shown at the lower-left corner of the screen and its scale the number of world units per
// screen unit, so the visible world rectangle runs from the position to the position plus the
// visible size × scale. It is a node so that actions (a scale-to zoom, a move) run on it; it
// lives beside the scene's children, ticks while its scene runs and is never drawn.
class Camera2D : public Node {
public:
    static Camera2D* create();

    // World units per screen unit (the x scale; setScale sets both axes).
    float getZoom() const { return getScaleX(); }

    Vec2 screenToWorld(const Vec2& screenPoint) const;
    Vec2 worldToScreen(const Vec2& worldPoint) const;
    // The visible world rectangle for a screen of `visibleSize`.
    Rect getViewRect(const Size& visibleSize) const;
    // The same for the director's visible size.
    Rect getViewRect() const;

    Scene* getScene() const override { return _scene; }

private:
    friend class Scene;
    Scene* _scene = nullptr; // the owning scene; not retained
};

} // namespace engine
