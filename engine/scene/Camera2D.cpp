/*
 * Converts points and rectangles between screen and world using the camera node's own position and
 * scale; rotation plays no part.
 */
#include "engine/scene/Camera2D.h"

#include "engine/director/Director.h"

namespace engine {

Camera2D* Camera2D::create() {
    return createNode<Camera2D>();
}

Vec2 Camera2D::screenToWorld(const Vec2& screenPoint) const {
    return {getPositionX() + screenPoint.x * getScaleX(),
            getPositionY() + screenPoint.y * getScaleY()};
}

Vec2 Camera2D::worldToScreen(const Vec2& worldPoint) const {
    // A zero scale has no inverse, so that axis yields 0 instead of a division by zero.
    const float sx = getScaleX(), sy = getScaleY();
    return {sx != 0.0f ? (worldPoint.x - getPositionX()) / sx : 0.0f,
            sy != 0.0f ? (worldPoint.y - getPositionY()) / sy : 0.0f};
}

Rect Camera2D::getViewRect(const Size& visibleSize) const {
    return {getPosition(), Size{visibleSize.width * getScaleX(), visibleSize.height * getScaleY()}};
}

Rect Camera2D::getViewRect() const {
    return getViewRect(Director::getInstance()->getVisibleSize());
}

} // namespace engine
