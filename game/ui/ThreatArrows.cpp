/*
 * Picks the creatures that deserve a warning and draws an arrowhead for each. select() filters by
 * mass, visibility, distance and heading and yields unit vectors, the form show() takes; show()
 * then works purely in screen units and redraws everything from scratch. arrowBox() and show()
 * each work out the same triangle, so a change to its shape belongs in both.
 */
#include "game/ui/ThreatArrows.h"

#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>

using engine::Vec2;

namespace {

// Clamping the centre to the rectangle gives its nearest point; comparing squared distances avoids
// a root. A centre inside gives distance 0 and so touches.
bool circleTouchesRect(Vec2 c, float r, const engine::Rect& rect) {
    const float x = std::clamp(c.x, rect.getMinX(), rect.getMaxX());
    const float y = std::clamp(c.y, rect.getMinY(), rect.getMaxY());
    return (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y) <= r * r;
}

} // namespace

std::vector<Vec2> ThreatArrows::select(const Creature& self, const std::vector<Creature>& others,
                                       const engine::Rect& view) {
    std::vector<Vec2> directions;
    const float range = RANGE_IN_VIEWS * std::fabs(view.size.width);
    const float cone = std::cos(HEADING_CONE_DEGREES * 3.14159265f / 180.0f);
    for (const Creature& other : others) {
        // Compared as doubles because a float cannot hold every 32-bit mass exactly. With an own
        // mass of 100, a creature of 199 is skipped and one of 200 stays.
        if (static_cast<double>(other.mass) <
            static_cast<double>(BIG_MASS_RATIO) * static_cast<double>(self.mass))
            continue;
        if (circleTouchesRect(other.position, other.radius, view)) continue; // on screen
        const Vec2 away = other.position - self.position;
        const float distance = away.length();
        // A distance of zero has no direction and would divide by zero below.
        if (distance <= 0.0f || distance > range) continue;
        const Vec2 heading(std::cos(other.headingRadians), std::sin(other.headingRadians));
        const Vec2 towardsSelf = away * (-1.0f / distance);
        // Both vectors have length 1, so the dot product is the cosine of the angle between them:
        // 1 for a creature heading straight here, 0 for one moving sideways, and about 0.643 at
        // the 50 degree limit.
        if (heading.dot(towardsSelf) < cone) continue;
        directions.push_back(away * (1.0f / distance));
    }
    return directions;
}

// The screen's room wins over the minimum. On 1280 by 720 the room is 360 - 90 = 270, so a radius
// of 50 gives max(122, 140) = 140 and a radius of 200 gives 236, capped by RING_MAX. A height of
// 400 leaves only 110.
float ThreatArrows::ringRadius(float selfScreenRadius, const engine::Size& visible) {
    const float room = std::min(visible.width, visible.height) * 0.5f - RING_EDGE_MARGIN;
    const float wanted = std::max(selfScreenRadius + RING_GAP, RING_MIN);
    return std::max(0.0f, std::min({wanted, RING_MAX, room}));
}

ThreatArrows* ThreatArrows::create() {
    return engine::createNode<ThreatArrows>();
}

bool ThreatArrows::init() {
    if (!engine::Node::init()) return false;
    _arrows = engine::DrawNode::create(2.0f);
    if (!_arrows) return false;
    addChild(_arrows);
    return true;
}

engine::Rect ThreatArrows::arrowBox(Vec2 centre, Vec2 direction, float ring) {
    const Vec2 side(-direction.y, direction.x);
    const Vec2 tip = centre + direction * (ring + ARROW_LENGTH);
    const Vec2 base = centre + direction * ring;
    const Vec2 a = base + side * ARROW_HALF_WIDTH;
    const Vec2 b = base - side * ARROW_HALF_WIDTH;
    const float minX = std::min({tip.x, a.x, b.x}), maxX = std::max({tip.x, a.x, b.x});
    const float minY = std::min({tip.y, a.y, b.y}), maxY = std::max({tip.y, a.y, b.y});
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

void ThreatArrows::show(const std::vector<Vec2>& directions, float selfScreenRadius,
                        const engine::Size& visible, const std::vector<engine::Rect>& keepClear) {
    _arrows->clear();
    _tips.clear();
    const Vec2 centre(visible.width * 0.5f, visible.height * 0.5f);
    const float ring = ringRadius(selfScreenRadius, visible);
    // Never beyond the ring itself, so a large creature on a small screen simply leaves no space
    // to pull arrows in.
    const float inner = std::min(ring, selfScreenRadius + INNER_GAP);
    auto covers = [&keepClear](const engine::Rect& box) {
        return std::any_of(keepClear.begin(), keepClear.end(),
                           [&box](const engine::Rect& r) { return box.intersectsRect(r); });
    };
    for (const Vec2& d : directions) {
        // Tries radii in steps of 4, from 140 down to 68 for a creature radius of 50. If none is
        // free, the arrow is still drawn at the last radius tried.
        float r = ring;
        while (r - 4.0f >= inner && covers(arrowBox(centre, d, r))) r -= 4.0f;
        const Vec2 side(-d.y, d.x);
        const Vec2 tip = centre + d * (r + ARROW_LENGTH);
        const Vec2 base = centre + d * r;
        const Vec2 points[3] = {tip, base + side * ARROW_HALF_WIDTH,
                                base - side * ARROW_HALF_WIDTH};
        _arrows->drawPolygon(points, 3, ARROW_COLOUR, 2.0f, EDGE_COLOUR);
        _tips.push_back(tip);
    }
}
