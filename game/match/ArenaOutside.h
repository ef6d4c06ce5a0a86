#pragma once

#include "engine/base/Math.h"

namespace engine {
class DrawNode;
}

// What lies beyond the rim: the floor there is darkened and tinted red, with a brighter band
// along the rim, so that the arena's edge reads as an edge and nobody mistakes the outside for
// more arena. One draw node in world coordinates, made once per match.
class ArenaOutside {
public:
    static constexpr unsigned SEGMENTS = 180;
    // How far beyond the rim the shade reaches: more than the widest view a creature's zoom
    // can give.
    static constexpr float REACH = 60000.0f;
    // The band along the rim, and the shade beyond it.
    static constexpr float BAND_WIDTH = 48.0f;
    static constexpr engine::Color4F BAND_COLOUR{223 / 255.0f, 39 / 255.0f, 62 / 255.0f, 0.30f};
    static constexpr engine::Color4F SHADE_COLOUR{24 / 255.0f, 4 / 255.0f, 10 / 255.0f, 0.62f};

    // The shade for an arena of the radius (null when the node cannot be made).
    static engine::DrawNode* create(float arenaRadius);
};
