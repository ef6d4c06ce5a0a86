#include "game/rules/ParticleEmitter.h"

#include "engine/scene/ParticleSystem.h"

#include <algorithm>

namespace ParticleEmitter {

engine::ParticleSystem* createExplosion(engine::Vec2 position, engine::Color4F colour,
                                        int16_t size) {
    // The preset reads a count of 0 as "its own count"; a creature without size still gets a
    // burst of one particle rather than the preset's full one.
    const int count = std::max(2 * static_cast<int>(size), 1);
    engine::ParticleSystem* burst = engine::ParticleSystem::createExplosion(count);
    if (!burst) return nullptr;
    const float s = static_cast<float>(size);
    burst->setEmitterMode(engine::ParticleSystem::Mode::RADIUS);
    burst->setPosition(position);
    burst->setStartRadius(s);
    burst->setStartRadiusVar(s);
    burst->setEndRadius(1.5f * s);
    burst->setLife(0.4f);
    burst->setLifeVar(0.1f);
    burst->setStartColor(colour);
    burst->setStartColorVar(engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
    burst->setEndColor(engine::Color4F(colour.r, colour.g, colour.b, 0.0f));
    burst->setEndColorVar(engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f));
    burst->setAutoRemoveOnFinish(true);
    return burst;
}

} // namespace ParticleEmitter
