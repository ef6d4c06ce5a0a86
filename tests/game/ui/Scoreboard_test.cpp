/*
 * Feeds players with chosen scores to a Scoreboard and checks the ranks it gives them and the
 * fixed set of rows it fills. The usual path is rebuild(): clear the board, hand it the players,
 * then refresh() for one local player, who is highlighted. Rows are not created or removed between
 * refreshes; unused ones are faded to opacity 0. The local player appears in place when he is
 * among the best rows and otherwise in one extra row beneath them, and the kills and time line
 * moves to stay below whatever is shown.
 */
#include "game/ui/Scoreboard.h"

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/rules/Player.h"
#include "game/ui/DrawNodeExt.h"
#include "tests/game/ui/UiFixture.h"

#include <set>
#include <string>
#include <vector>

using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Size;
using engine::Vec2;

namespace {

// Background of the local player's row; RANK_ORANGE is the rank text of the other rows.
const Color3B ORANGE{205, 117, 29};
const Color4B RANK_ORANGE{228, 125, 29, 255};

class ScoreboardTest : public UiTest {
protected:
    void SetUp() override {
        // Must come first: it creates the scene the board is added to.
        UiTest::SetUp();
        board = Scoreboard::create(10);
        ASSERT_NE(board, nullptr);
        scene->addChild(board);
    }

    // Players with the given scores, in that (registry) order; ids from 1.
    std::vector<Player*> players(const std::vector<uint32_t>& scores) {
        // The list holds plain pointers and retains nothing. Tests using it must not step the
        // director, which would drop the players' creation references.
        std::vector<Player*> list;
        for (size_t i = 0; i < scores.size(); ++i) {
            Player* p = Player::create(static_cast<uint32_t>(i + 1), "P" + std::to_string(i + 1));
            EXPECT_NE(p, nullptr);
            p->setScore(scores[i]);
            list.push_back(p);
        }
        return list;
    }

    // Ranks and rows are to be read after refresh(), not after updatePlayer(). A null local player
    // is allowed and highlights nobody.
    void rebuild(const std::vector<Player*>& list, Player* local) {
        board->clear();
        for (Player* p : list) board->updatePlayer(p);
        board->refresh(local);
    }

    // The index is a place on the board, not a rank: row 5 can show "#8".
    const Scoreboard::ScoreCard& row(size_t i) const { return board->getCards()[i]; }

    // Unused rows stay in place, so a row counts as hidden when its background and all three
    // labels have opacity 0.
    static bool hidden(const Scoreboard::ScoreCard& card) {
        return card.background->getOpacity() == 0 && card.rank->getOpacity() == 0 &&
               card.name->getOpacity() == 0 && card.score->getOpacity() == 0;
    }

    Scoreboard* board = nullptr;
};

} // namespace

TEST_F(ScoreboardTest, BuildsTwelveHiddenRowsUnderTheHeaderAtTheTopRightCorner) {
    EXPECT_EQ(board->getPosition(), Vec2(SCREEN_WIDTH, SCREEN_HEIGHT - 4));
    ASSERT_NE(board->getTopper(), nullptr);
    EXPECT_EQ(board->getTopper()->getAnchorPoint(), Vec2(0.83f, 1.0f));
    EXPECT_EQ(board->getTopper()->getPosition(), Vec2(-32, 0));
    EXPECT_EQ(board->getRowLimit(), 5);
    // Ten rows asked for give twelve cards, though the best list is limited to five.
    ASSERT_EQ(board->getCards().size(), 12u);
    EXPECT_FLOAT_EQ(Scoreboard::rowWidth(), 360.0f);
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const auto& card = row(i);
        ASSERT_TRUE(card.background && card.rank && card.name && card.score);
        EXPECT_EQ(card.background->getContentSize(), Size(360, 32));
        EXPECT_EQ(card.background->getAnchorPoint(), Vec2::ANCHOR_TOP_RIGHT);
        // Rows hang downwards from the header: row 0 at y = -60, row 5 at -220, row 11 at -412.
        EXPECT_EQ(card.background->getPosition(), Vec2(0, -32.0f * i - TOPPER_HEIGHT));
        EXPECT_EQ(card.rank->getString(), "#" + std::to_string(i + 1));
        EXPECT_EQ(card.rank->getPosition(), Vec2(18, 16));
        EXPECT_EQ(card.rank->getTextColor(), (Color4B{249, 136, 28, 255}));
        // Filler text that every row carries until a refresh writes a player's name into it.
        EXPECT_EQ(card.name->getString(), "The Extinct Zorvo");
        EXPECT_EQ(card.name->getPosition(), Vec2(68, 16));
        // The score's right edge is 18 from the row's right edge.
        EXPECT_EQ(card.score->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_RIGHT);
        EXPECT_EQ(card.score->getPosition(), Vec2(360 - 18, 16));
        EXPECT_EQ(card.score->getTextColor(), i == 0 ? RANK_ORANGE : Color4B::WHITE);
        EXPECT_TRUE(hidden(card));
    }
    EXPECT_EQ(board->getKillsLabel()->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_LEFT);
    EXPECT_EQ(board->getTimeLabel()->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_RIGHT);
    EXPECT_EQ(board->getTimeLabel()->getOpacity(), 150);
}

TEST_F(ScoreboardTest, ElevenPlayersWithTheLocalPlayerEighthShowTheTopFiveAndHisOwnLine) {
    // Registry order is not rank order.
    std::vector<Player*> list = players({500, 1100, 300, 900, 100, 700, 1000, 200, 800, 600, 400});
    Player* local = list[10]; // 400: eighth
    rebuild(list, local);

    EXPECT_EQ(local->getRank(), 8);
    // Eleven different ranks with smallest 1 and largest 11 can only be 1 to 11 with no gap.
    std::set<int> ranks;
    for (Player* p : list) ranks.insert(p->getRank());
    EXPECT_EQ(ranks.size(), 11u);
    EXPECT_EQ(*ranks.begin(), 1);
    EXPECT_EQ(*ranks.rbegin(), 11);
    EXPECT_EQ(board->first(), list[1]);

    const char* scores[] = {"1100", "1000", "900", "800", "700"};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const auto& card = row(k);
        EXPECT_EQ(card.rank->getString(), "#" + std::to_string(k + 1));
        EXPECT_EQ(card.score->getString(), scores[k]);
        EXPECT_EQ(card.background->getOpacity(), 180);
        // Rows alternate from black, so neighbours can be told apart.
        EXPECT_EQ(card.background->getColor(), k % 2 ? (Color3B{20, 20, 20}) : Color3B::BLACK);
        EXPECT_EQ(card.rank->getTextColor(), RANK_ORANGE);
        EXPECT_EQ(card.name->getOpacity(), 255);
    }
    // The extra row comes straight after the five best but keeps the real rank, so #6 and #7 (600
    // and 500) are skipped.
    const auto& mine = row(5);
    EXPECT_EQ(mine.rank->getString(), "#8");
    EXPECT_EQ(mine.name->getString(), "P11");
    EXPECT_EQ(mine.score->getString(), "400");
    EXPECT_EQ(mine.background->getColor(), ORANGE);
    EXPECT_EQ(mine.background->getOpacity(), 255);
    EXPECT_EQ(mine.rank->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(mine.score->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(board->getLocalRow(), 5);
    for (size_t k = 6; k < 12; ++k) EXPECT_TRUE(hidden(row(k))) << k;

    // The stats line went under the first unused row.
    const Vec2 corner = row(6).background->getPosition();
    // Row 6 has its top right corner at (0, -252), so the kills start at x = -360, the row's left
    // edge, and the line's bottom lies at y = -289.
    EXPECT_EQ(board->getKillsLabel()->getPosition(), Vec2(corner.x - 360, corner.y - 37));
    EXPECT_EQ(board->getTimeLabel()->getPosition(), Vec2(corner.x - 10, corner.y - 37));
    // Climbing into the best rows drops the extra row, and the line follows it up.
    local->setScore(5000);
    rebuild(list, local);
    // With 5000 he ranks first, so row 5 is now the first unused one, at y = -220, and the line
    // moves up to -257.
    const Vec2 higher = row(5).background->getPosition();
    EXPECT_EQ(board->getKillsLabel()->getPosition(), Vec2(higher.x - 360, higher.y - 37));
    EXPECT_TRUE(hidden(row(5)));
}

TEST_F(ScoreboardTest, StatsLineStaysClearOfTheLocalRowWhenHeDropsToSixth) {
    std::vector<Player*> list = players({600, 500, 400, 300, 200, 100});
    Player* local = list[4]; // fifth: the last of the best rows
    rebuild(list, local);
    ASSERT_EQ(board->getLocalRow(), 4);
    // Overtaken: he drops to sixth and gets the extra row under the best five.
    list[5]->setScore(250);
    // The order becomes 600, 500, 400, 300, 250, 240. The second rebuild thus has to move a line
    // that was placed for five rows.
    local->setScore(240);
    rebuild(list, local);
    ASSERT_EQ(local->getRank(), 6);
    ASSERT_EQ(board->getLocalRow(), 5);

    // Kills and time hang from their bottom edge; they must lie wholly under the local row.
    board->refreshLocalStats(nullptr, 0);
    const Scoreboard::ScoreCard& mine = row(5);
    // Row 5 starts at y = -220 and row 6 would start at -252. The line's bottom is 37 below that,
    // at -289, which leaves the text 37 units of height before it would touch the local row.
    const float rowBottom = mine.background->getPositionY() - Scoreboard::ROW_HEIGHT;
    for (const Label* label : {board->getKillsLabel(), board->getTimeLabel()}) {
        const float top = label->getPositionY() + label->getContentSize().height;
        EXPECT_LE(top, rowBottom) << label->getString();
    }
}

TEST_F(ScoreboardTest, LocalPlayerInTheTopRowsIsHighlightedInPlaceWithoutAnExtraRow) {
    std::vector<Player*> list = players({300, 200, 100, 50, 40, 30, 20});
    rebuild(list, list[2]);
    const auto& mine = row(2);
    EXPECT_EQ(mine.rank->getString(), "#3");
    EXPECT_EQ(mine.background->getColor(), ORANGE);
    EXPECT_EQ(mine.background->getOpacity(), 255);
    EXPECT_EQ(mine.rank->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(mine.score->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(board->getLocalRow(), 2);
    EXPECT_EQ(row(4).score->getString(), "40");
    for (size_t k = 5; k < 12; ++k) EXPECT_TRUE(hidden(row(k))) << k;

    // Another player takes the row over: rank and background go back, the score stays white.
    list[0]->setScore(50);
    // The scores are now 50, 45, 100, 50, 40, 30 and 20: the local player leads and one of the two
    // players with 50 gets row 2, which must lose its highlight.
    list[1]->setScore(45);
    rebuild(list, list[2]);
    EXPECT_EQ(board->getLocalRow(), 0);
    EXPECT_EQ(row(2).rank->getTextColor(), RANK_ORANGE);
    EXPECT_EQ(row(2).background->getColor(), Color3B::BLACK);
    EXPECT_EQ(row(2).score->getTextColor(), Color4B::WHITE);
}

TEST_F(ScoreboardTest, EqualScoresGetConsecutiveRanks) {
    std::vector<Player*> list = players({70, 90, 70, 10});
    rebuild(list, nullptr);
    EXPECT_EQ(list[1]->getRank(), 1);
    // Compared as a set because either of the two players with 70 may come first; what matters is
    // that they do not share a rank.
    EXPECT_EQ(std::set<int>({list[0]->getRank(), list[2]->getRank()}), (std::set<int>{2, 3}));
    EXPECT_EQ(list[3]->getRank(), 4);
    EXPECT_EQ(row(1).score->getString(), "70");
    EXPECT_EQ(row(2).score->getString(), "70");
    // No local player: nobody highlighted, no extra row.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(row(k).background->getOpacity(), 180) << k;
    EXPECT_TRUE(hidden(row(4)));
}

TEST_F(ScoreboardTest, LeaderRowFollowsTheLocalPlayerForRevives) {
    std::vector<Player*> list = players({900, 100, 50});
    rebuild(list, list[0]);
    EXPECT_EQ(board->getLocalRow(), 0);
    list[0]->setScore(1234);
    // Writes the new score into his row without a rebuild, and the highlight stays.
    board->updateLocalPlayer(list[0]);
    EXPECT_EQ(row(0).score->getString(), "1234");
    EXPECT_EQ(row(0).background->getOpacity(), 255);
    board->updateLocalPlayer(nullptr); // nothing to show
    EXPECT_EQ(row(0).score->getString(), "1234");
}

TEST_F(ScoreboardTest, EmptyRankingHidesEveryRowAndHasNoLeader) {
    std::vector<Player*> list = players({10, 20});
    rebuild(list, list[0]);
    board->clear();
    // clear() alone drops the leader; the rows are checked after the refresh below.
    EXPECT_EQ(board->first(), nullptr);
    board->refresh(list[0]); // the local player is not listed: nothing to place
    for (size_t k = 0; k < 12; ++k) EXPECT_TRUE(hidden(row(k))) << k;
}

TEST_F(ScoreboardTest, StatsLineShowsKillsAndWholeSecondsOfPlay) {
    User::KILL_COUNT = 3;
    // The fraction is dropped, not rounded: 65.9 gives 65 whole seconds, shown as 1:05 with the
    // seconds padded to two digits.
    iocore::Time::_time = 65.9f;
    board->refreshLocalStats(nullptr, 0);
    EXPECT_EQ(board->getKillsLabel()->getString(), "Kills: 3");
    EXPECT_EQ(board->getTimeLabel()->getString(), "Time: 1:05");
}

TEST_F(ScoreboardTest, ListedPlayersStayValidUntilTheNextClear) {
    Player* bot = Player::create(4, "Bot");
    // Count of references from here: 2 after retain(), 1 once the step has emptied the pool, 2
    // when updatePlayer() lists the bot, and 1 after the release below, which is the board's own.
    bot->retain();        // the registry's reference
    director->step(0.0f); // the creation reference goes with the pool
    bot->setScore(10);
    board->clear();
    board->updatePlayer(bot);
    bot->release(); // the registry lets go of a killed bot
    EXPECT_EQ(bot->getReferenceCount(), 1u);
    board->refresh(nullptr);
    EXPECT_EQ(board->first(), bot);
    EXPECT_EQ(row(0).name->getString(), "Bot");
    // Held again by the test so that the bot survives clear() and its count can still be read; the
    // last release() then frees it.
    bot->retain();
    board->clear();
    EXPECT_EQ(bot->getReferenceCount(), 1u);
    bot->release();
}

TEST_F(ScoreboardTest, NegativeRowCountIsRefused) {
    EXPECT_EQ(Scoreboard::create(-1), nullptr);
    // Fewer rows than the leaderboard size: the extra line still fits.
    Scoreboard* small = Scoreboard::create(1);
    ASSERT_NE(small, nullptr);
    scene->addChild(small);
    std::vector<Player*> list = players({5, 4, 3, 2});
    for (Player* p : list) small->updatePlayer(p);
    small->refresh(list[3]);
    EXPECT_EQ(small->getRowLimit(), 1);
    // The row limit is 1, so the fourth player gets row 1 as his extra line; a board made for one
    // row therefore needs at least two cards.
    EXPECT_EQ(small->getLocalRow(), 1);
    EXPECT_EQ(small->getCards()[1].rank->getString(), "#4");
}
