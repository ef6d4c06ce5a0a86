#pragma once

#include <random>

namespace engine {

// The engine's shared Mersenne-Twister (the calling thread's): effects draw from it, never from
// the C generator that the game rules own.
std::mt19937& sharedRandomEngine();

// Uniform float in [min, max).
float randomRange(float min, float max);
// Uniform float in [-1, 1].
float randomMinus1To1();
// Uniform float in [0, 1).
float random0To1();

} // namespace engine
