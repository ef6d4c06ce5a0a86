/*
 * Checks that formatTime prints minutes and zero-padded seconds, with one sign in front.
 */
#include "game/app/Res.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ResTest, FormatTimeGivesMinutesAndTwoDigitSeconds) {
    // INT_MIN has no positive int counterpart; its magnitude, 2147483648, is 35791394 times 60
    // plus 8.
    const std::pair<int, const char*> cases[] = {
        {0, "0:00"},
        {9, "0:09"},
        {59, "0:59"},
        {60, "1:00"},
        {65, "1:05"},
        {600, "10:00"},
        {3599, "59:59"},
        {6000, "100:00"},
        {-65, "-1:05"},
        {-5, "-0:05"},
        {INT_MAX, "35791394:07"},
        {INT_MIN, "-35791394:08"},
    };
    for (auto [seconds, expected] : cases) {
        EXPECT_EQ(Res::formatTime(seconds), expected) << seconds;
    }
}

} // namespace
