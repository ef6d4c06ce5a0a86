#pragma once

#include "engine/base/Math.h"

class Player;

// Keeps the creatures' names readable at any zoom: a name grows with its creature, but never
// beyond a size on screen at which it would cover the HUD (a giant's name across the
// scoreboard). The limit is set each frame from the camera's zoom.
class NameTags {
public:
    // The largest a name may appear, in screen units: its glyphs' line height and its width.
    static constexpr float MAX_SCREEN_HEIGHT = 34.0f;
    static constexpr float MAX_SCREEN_WIDTH = 280.0f;

    // The largest scale for a label of `labelSize` (its own units) seen at `zoom` world units
    // per screen unit.
    static float scaleLimit(const engine::Size& labelSize, float zoom);
    // Applies the limit to one creature's name.
    static void fit(Player& player, float zoom);
};
