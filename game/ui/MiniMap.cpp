/*
 * Draws a round map in two layers: a disc and rim drawn once in init, and marks that show clears
 * and draws anew. show stores the picture before anything else, because toMap and the dot getters
 * take the scale and the positions from the stored copy. The world origin falls on the middle of
 * the disc.
 */
#include "game/ui/MiniMap.h"

#include "engine/scene/DrawNode.h"

#include <algorithm>

using engine::Vec2;

MiniMap* MiniMap::create() {
    return engine::createNode<MiniMap>();
}

bool MiniMap::init() {
    if (!engine::Node::init()) return false;
    setContentSize(engine::Size(DIAMETER, DIAMETER));
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    _disc = engine::DrawNode::create(2.0f);
    _marks = engine::DrawNode::create(1.0f);
    if (!_disc || !_marks) return false;
    const Vec2 centre(DIAMETER * 0.5f, DIAMETER * 0.5f);
    const float r = DIAMETER * 0.5f;
    _disc->drawSolidCircle(centre, r, 0.0f, 64, DISC_COLOUR);
    _disc->drawCircle(centre, r - 1.0f, 0.0f, 64, false, RIM_COLOUR);
    addChild(_disc, 0);
    addChild(_marks, 1);
    return true;
}

// The size is not needed: the map is anchored at its bottom-left corner, so the same offset fits
// every window.
void MiniMap::layout(const engine::Size&) {
    setPosition(MARGIN, MARGIN);
}

void MiniMap::onVisibleSizeChanged(const engine::Size& visible) {
    layout(visible);
    engine::Node::onVisibleSizeChanged(visible);
}

Vec2 MiniMap::toMap(Vec2 world) const {
    const float half = DIAMETER * 0.5f;
    // The arena's radius maps to 82, which is half of 168 less a border of 2. With an arena radius
    // of 4100 the scale is 0.02, so world (2050, 0) becomes (41, 0) and then map point (125, 84).
    // A radius of zero or less gives scale 0, which puts every point at the centre and avoids the
    // division.
    const float scale = _picture.arenaRadius > 0.0f ? (half - 2.0f) / _picture.arenaRadius : 0.0f;
    Vec2 p = world * scale;
    // A creature pushed against the rim stays on the disc.
    const float length = p.length();
    if (length > half - 2.0f && length > 0.0f) p = p * ((half - 2.0f) / length);
    return p + Vec2(half, half);
}

std::optional<Vec2> MiniMap::getSelfDot() const {
    if (!_picture.self) return std::nullopt;
    return toMap(*_picture.self);
}

std::optional<Vec2> MiniMap::getCrownDot() const {
    if (!_picture.crown) return std::nullopt;
    return toMap(*_picture.crown);
}

void MiniMap::show(const Picture& picture) {
    _picture = picture;
    _marks->clear();
    // The marks are already cleared, so a picture without an arena leaves the bare disc.
    if (picture.arenaRadius <= 0.0f) return;

    // The part of the arena on screen, clipped to the disc's square.
    const Vec2 low = toMap(Vec2(picture.view.getMinX(), picture.view.getMinY()));
    const Vec2 high = toMap(Vec2(picture.view.getMaxX(), picture.view.getMaxY()));
    const Vec2 a(std::clamp(low.x, 0.0f, DIAMETER), std::clamp(low.y, 0.0f, DIAMETER));
    const Vec2 b(std::clamp(high.x, 0.0f, DIAMETER), std::clamp(high.y, 0.0f, DIAMETER));
    if (b.x - a.x >= 2.0f && b.y - a.y >= 2.0f) _marks->drawRect(a, b, VIEW_COLOUR);

    // Drawn before the player's dot, so that the player's dot stays on top where the two overlap.
    if (const auto crown = getCrownDot(); crown && !picture.selfHasCrown) {
        _marks->drawSolidCircle(*crown, CROWN_DOT_RADIUS + 1.5f, 0.0f, 16, DOT_EDGE_COLOUR);
        _marks->drawSolidCircle(*crown, CROWN_DOT_RADIUS, 0.0f, 16, CROWN_COLOUR);
    }
    if (const auto self = getSelfDot()) {
        // Wearing the crown, the player's own dot gets the crown's ring.
        if (picture.selfHasCrown)
            _marks->drawSolidCircle(*self, SELF_DOT_RADIUS + 3.0f, 0.0f, 16, CROWN_COLOUR);
        // The circles go from large to small, with radii 7 (only with the crown), 5.5 and 4, so
        // each leaves a ring 1.5 wide of the one beneath it.
        _marks->drawSolidCircle(*self, SELF_DOT_RADIUS + 1.5f, 0.0f, 16, DOT_EDGE_COLOUR);
        _marks->drawSolidCircle(*self, SELF_DOT_RADIUS, 0.0f, 16, SELF_COLOUR);
    }
}
