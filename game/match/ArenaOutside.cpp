/*
 * Builds the darkened surroundings of the arena as two flat rings of quads in one draw node.
 */
#include "game/match/ArenaOutside.h"

#include "engine/scene/DrawNode.h"
#include "game/simulation/Geometry.h"

using engine::Vec2;

namespace {

// A ring from `inner` to `outer` as one quad per segment.
void drawRing(engine::DrawNode* node, float inner, float outer, const engine::Color4F& colour) {
    const unsigned n = ArenaOutside::SEGMENTS;
    for (unsigned i = 0; i < n; ++i) {
        // With 180 segments each quad spans 2 degrees, and the last one ends at the full turn,
        // closing the ring.
        const float a = TWO_PI_F * static_cast<float>(i) / static_cast<float>(n);
        const float b = TWO_PI_F * static_cast<float>(i + 1) / static_cast<float>(n);
        const Vec2 quad[4] = {polar_to_cart(a, inner), polar_to_cart(a, outer),
                              polar_to_cart(b, outer), polar_to_cart(b, inner)};
        node->drawPolygon(quad, 4, colour, 0.0f, colour);
    }
}

} // namespace

engine::DrawNode* ArenaOutside::create(float arenaRadius) {
    engine::DrawNode* node = engine::DrawNode::create();
    if (!node || arenaRadius <= 0.0f) return node;
    drawRing(node, arenaRadius, arenaRadius + BAND_WIDTH, BAND_COLOUR);
    // Both rings start at the rim, so the shade also covers the band's first 48 units and blends
    // over it.
    drawRing(node, arenaRadius, arenaRadius + REACH, SHADE_COLOUR);
    return node;
}
