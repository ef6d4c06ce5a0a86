#include "game/app/ScoreRows.h"

#include "game/rules/Player.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScoreRowsTest : public matchtest::MatchFixture {
protected:
    Player* player(uint32_t id, const std::string& name, uint32_t score, int32_t rank) {
        Player* p = Player::create(id, name);
        p->setScore(score);
        p->setRank(rank);
        return p;
    }
};

} // namespace

// The board drops the local player once it is dead; the headless report still shows it, last,
// with what it died with, and the live local row is marked without the word.
TEST_F(ScoreRowsTest, TheDeadLocalPlayerStaysOnTheBoard) {
    Player* ann = player(1, "Ann", 90, 1);
    Player* bo = player(2, "Bo", 40, 2);
    Player* me = player(0, "Me", 55, 2);
    me->kill();
    const std::vector<ScoreRow> rows = scoreRows({ann, bo}, me);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].name, "Me");
    EXPECT_EQ(rows[2].score, 55u);
    EXPECT_EQ(rows[2].rank, 2);
    EXPECT_TRUE(rows[2].local);
    EXPECT_TRUE(rows[2].dead);
    const std::string text = scoreboardText(rows, 128);
    EXPECT_NE(text.find(">#2   Me"), std::string::npos) << text;
    EXPECT_NE(text.find("55  dead\n"), std::string::npos) << text;

    // Alive and listed: one row, not marked dead; a live player off the board adds nothing.
    Player* alive = player(0, "Me", 55, 2);
    const std::vector<ScoreRow> live = scoreRows({ann, alive, bo}, alive);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_TRUE(live[1].local);
    EXPECT_FALSE(live[1].dead);
    EXPECT_EQ(scoreRows({ann, bo}, alive).size(), 2u);
}
