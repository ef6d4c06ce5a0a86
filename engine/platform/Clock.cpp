/*
 * Reads std::chrono's steady clock for the wall functions and its system clock for the Unix ones,
 * as fractional seconds or whole counts.
 */
#include "engine/platform/Clock.h"

#include <chrono>

namespace engine::clock {

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t wallMillis() {
    using namespace std::chrono;
    // The cast drops the fraction: 1999.6 ms reads as 1999.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t unixSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t unixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace engine::clock
