#include "server/LogRepeatLimit.h"

#include <gtest/gtest.h>

using server::LogRepeatLimit;

namespace {

const LogRepeatLimit::Kind REFUSED_LINE{"Server.cpp", 93};
const LogRepeatLimit::Kind JOINED_LINE{"Server.cpp", 121};

} // namespace

// Past the limit the lines of a kind are held back and counted; the first line of the kind
// after the interval brings the count and the last one held back, and a fresh allowance.
TEST(LogRepeatLimit, HoldsBackPastTheLimitAndReportsTheCountAfterTheInterval) {
    LogRepeatLimit limit;
    limit.configure(3, 1000);
    std::optional<LogRepeatLimit::HeldBack> report;
    int admitted = 0;
    for (int i = 0; i < 100; ++i)
        admitted += limit.admit(REFUSED_LINE, 1, "refused " + std::to_string(i), 10 + i, &report);
    EXPECT_EQ(admitted, 3);
    EXPECT_FALSE(report) << "nothing is reported before the interval ends";

    EXPECT_FALSE(limit.admit(REFUSED_LINE, 1, "refused 100", 1009, &report)) << "still inside";
    EXPECT_FALSE(report);
    EXPECT_TRUE(limit.admit(REFUSED_LINE, 1, "refused 101", 1010, &report)) << "a fresh interval";
    ASSERT_TRUE(report);
    EXPECT_EQ(report->count, 98u);
    EXPECT_EQ(report->last, "refused 100");
    EXPECT_EQ(report->overMs, 1000);
    EXPECT_EQ(report->level, 1);
    EXPECT_NE(LogRepeatLimit::describe(*report).find("held back 98 more lines like this"),
              std::string::npos);
    report.reset();
    EXPECT_TRUE(limit.admit(REFUSED_LINE, 1, "refused 102", 1011, &report));
    EXPECT_TRUE(limit.admit(REFUSED_LINE, 1, "refused 103", 1012, &report));
    EXPECT_FALSE(limit.admit(REFUSED_LINE, 1, "refused 104", 1013, &report));
    EXPECT_FALSE(report) << "each held-back line is reported once";
}

// A flood of one kind holds back nothing of another; an interval that ended is reported on
// its own (the flood may have stopped), and at the end everything held back is reported.
TEST(LogRepeatLimit, KindsAreCountedApartAndEndedIntervalsAreReportedOnce) {
    LogRepeatLimit limit;
    limit.configure(2, 1000);
    std::optional<LogRepeatLimit::HeldBack> report;
    for (int i = 0; i < 50; ++i) limit.admit(REFUSED_LINE, 1, "refused", 0, &report);
    EXPECT_TRUE(limit.admit(JOINED_LINE, 1, "joined", 600, &report));
    EXPECT_TRUE(limit.admit(JOINED_LINE, 1, "joined", 601, &report));
    EXPECT_FALSE(limit.admit(JOINED_LINE, 2, "joined late", 700, &report));

    EXPECT_TRUE(limit.expire(999, false).empty()) << "no interval has ended";
    const auto ended = limit.expire(1000, false);
    ASSERT_EQ(ended.size(), 1u) << "the refusals' interval ended, the joins' did not";
    EXPECT_EQ(ended[0].count, 48u);
    EXPECT_TRUE(limit.expire(1500, false).empty()) << "reported once";

    const auto rest = limit.expire(1500, true);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].count, 1u);
    EXPECT_EQ(rest[0].level, 2) << "the report has the level of what it held back";
    EXPECT_EQ(rest[0].last, "joined late");
    EXPECT_TRUE(limit.expire(1500, true).empty());
}

TEST(LogRepeatLimit, NoLimitWritesEveryLine) {
    LogRepeatLimit limit;
    limit.configure(0, 1000);
    std::optional<LogRepeatLimit::HeldBack> report;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limit.admit(REFUSED_LINE, 1, "refused", i, &report));
    EXPECT_TRUE(limit.expire(100000, true).empty());
}
