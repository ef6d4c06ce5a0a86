#pragma once

#include <cstdint>

// Two clocks: the steady one never jumps (time-outs, ping schedules, frame pacing), the Unix one
// follows the calendar (profile dates, reminder schedules) and may jump when the system clock is
// set.
namespace engine::clock {

// Seconds on the steady clock; only differences are meaningful.
double wallSeconds();
// Milliseconds on the steady clock; only differences are meaningful.
int64_t wallMillis();
// Seconds since 1970-01-01 00:00:00 UTC.
int64_t unixSeconds();
// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t unixMillis();

} // namespace engine::clock
