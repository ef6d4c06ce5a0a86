#pragma once

#include "engine/scene/Sprite.h"

#include <string>

namespace hud {

// A sprite of the picture, or an empty one when the picture cannot be found: the HUD places
// and animates its pieces the same way whether or not their art is there.
inline engine::Sprite* sprite(const std::string& file) {
    if (engine::Sprite* sprite = engine::Sprite::create(file)) return sprite;
    return engine::Sprite::create();
}

} // namespace hud
