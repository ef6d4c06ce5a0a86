/*
 * Distance past the view's edge sets the gain and horizontal offset from its centre sets the pan,
 * with no state kept.
 */
#include "engine/audio/SoundPlacement.h"

#include <algorithm>
#include <cmath>

namespace engine {

SoundPlacement SoundPlacement::inView(const Rect& view, const Vec2& source, float reach) {
    const float width = view.getMaxX() - view.getMinX();
    const float height = view.getMaxY() - view.getMinY();
    // Negated tests also catch NaN, which a plain <= 0 would let through.
    if (!(width > 0.0f) || !(height > 0.0f) || !(reach > 0.0f)) return {};

    // Distance outside the rectangle on each axis, in screens.
    const float dx = std::max({view.getMinX() - source.x, 0.0f, source.x - view.getMaxX()}) / width;
    const float dy =
        std::max({view.getMinY() - source.y, 0.0f, source.y - view.getMaxY()}) / height;
    const float beyond = std::sqrt(dx * dx + dy * dy);

    SoundPlacement placement;
    // With reach 1, a source half a screen right of the edge gets gain 0.5 and pan 0.6.
    placement.gain = std::clamp(1.0f - beyond / reach, 0.0f, 1.0f);
    const float offset = (source.x - view.getMidX()) / (width * 0.5f);
    placement.pan = std::clamp(offset, -1.0f, 1.0f) * PAN_AT_EDGE;
    if (std::isnan(placement.gain)) placement.gain = 0.0f;
    if (std::isnan(placement.pan)) placement.pan = 0.0f;
    return placement;
}

} // namespace engine
