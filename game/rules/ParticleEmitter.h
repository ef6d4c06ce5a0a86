#pragma once

#include "engine/base/Math.h"

#include <cstdint>

namespace engine {
class ParticleSystem;
}

// The particle effects of the rules.
namespace ParticleEmitter {

// A burst of 2 x size particles of the given colour circling out from `size` (give or take
// `size`) to 1.5 x size around the position, fading to transparent in about 0.4 s. The node is
// autoreleased and removes itself when its particles are done; the caller adds it to the
// world. Null when the particle system cannot be made.
engine::ParticleSystem* createExplosion(engine::Vec2 position, engine::Color4F colour,
                                        int16_t size);

} // namespace ParticleEmitter
