#pragma once

#include "engine/base/Math.h"
#include "game/progression/Skin.h"

namespace engine {
class Sprite;
}

// A skin as the unlock dialog and the skin shop show it: the body sprite with its four feet
// splayed diagonally behind it, the way the creature stands in a match.
class SkinPreview {
public:
    // Name of the child of the body that holds the four feet (drawn behind the body).
    static constexpr const char* FEET_NAME = "feet";

    // A new auto-released body sprite of the skin with the feet attached, anchored at its
    // centre; null when the sheet or the body frame cannot be found. Missing foot frames only
    // leave the feet out.
    static engine::Sprite* create(const Skin& skin);
    // Tints the body and every foot.
    static void setColor(engine::Sprite* preview, const engine::Color3B& color);
};
