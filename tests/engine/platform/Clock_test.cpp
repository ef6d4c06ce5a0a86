#include "engine/platform/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace clk = engine::clock;

// Every reading is taken between two readings of another clock, so the checks hold however
// long the machine takes between the calls.
TEST(Clock, UnitsAgreeAndTheUnixClockIsTheCalendar) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t unix = clk::unixSeconds();
    const int64_t unixMs = clk::unixMillis();
    const int64_t unixLater = clk::unixSeconds();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(before, unix);
    // time() may read the coarse system clock, which trails by less than a second.
    EXPECT_LE(unixLater, after + 1);
    EXPECT_LE(unix * 1000, unixMs);
    EXPECT_LT(unixMs, (unixLater + 1) * 1000);

    const int64_t millis = clk::wallMillis();
    const double seconds = clk::wallSeconds();
    const int64_t millisLater = clk::wallMillis();
    EXPECT_LE(static_cast<double>(millis), seconds * 1000.0);
    EXPECT_LT(seconds * 1000.0, static_cast<double>(millisLater + 1));
    EXPECT_GE(millisLater, millis);
}
