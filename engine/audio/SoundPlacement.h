#pragma once

#include "engine/base/Math.h"

namespace engine {

// How loud and where a sound from a point of the world is heard by a listener looking at a
// rectangle of it: full gain anywhere on screen, fading linearly with the distance beyond the
// screen's edge (measured in screen widths and heights) to silence at `reach`; panned by the
// horizontal offset from the screen's centre.
struct SoundPlacement {
    // Screens beyond the edge at which a sound falls silent.
    static constexpr float DEFAULT_REACH = 1.0f;
    // How far to the side a sound at the screen's edge is panned; a little, so that nothing
    // ever sounds from one ear only.
    static constexpr float PAN_AT_EDGE = 0.6f;

    float gain = 1.0f;
    float pan = 0.0f;

    // A view without area means there is no listener: full gain, centred.
    static SoundPlacement inView(const Rect& view, const Vec2& source, float reach = DEFAULT_REACH);
};

} // namespace engine
