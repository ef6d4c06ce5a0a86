#include "engine/platform/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace clk = engine::clock;

TEST(Clock, UnitsAgreeAndTheUnixClockIsTheCalendar) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t unix = clk::unixSeconds();
    const int64_t unixMs = clk::unixMillis();
    EXPECT_LE(before, unix);
    EXPECT_LE(unix - before, 2);
    EXPECT_NEAR(static_cast<double>(unixMs) / 1000.0, static_cast<double>(unix), 2.0);

    const double seconds = clk::wallSeconds();
    const int64_t millis = clk::wallMillis();
    EXPECT_NEAR(seconds * 1000.0, static_cast<double>(millis), 1000.0);
    EXPECT_GE(clk::wallMillis(), millis);
}
