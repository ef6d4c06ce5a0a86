#include "engine/base/Random.h"

namespace engine {

std::mt19937& sharedRandomEngine() {
    // One per thread: worlds stepped on several threads (a game server's rooms) shake and
    // sparkle without sharing a generator; a client draws on its main thread's.
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

float randomRange(float min, float max) {
    if (!(max > min)) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(sharedRandomEngine());
}

float randomMinus1To1() {
    return randomRange(-1.0f, 1.0f);
}

float random0To1() {
    return randomRange(0.0f, 1.0f);
}

} // namespace engine
