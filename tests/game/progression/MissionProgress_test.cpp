/*
 * Drives the mission manager with reports of play and checks the progress, unlocks and queue of
 * unannounced unlocks that result. Each case pushes missions whose wording decides what counts and
 * how much is needed, then calls report() with a kind, the worn skin and an amount. Results are
 * read back through the manager or straight from the settings store, which both share. restart()
 * stands in for a new process: stored state comes back, while a case that needs its missions
 * afterwards pushes them again.
 */
#include "tests/game/progression/ProgressFixture.h"

#include <limits>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;

class MissionProgressTest : public ProgressTest {};

} // namespace

TEST_F(MissionProgressTest, PerMatchMissionsStartOverAtTheMenuWhileTotalsAccumulate) {
    push(1, "Kill 5 players");
    push(2, "Kill 5 players in total");
    for (int match = 0; match < 2; ++match) {
        missions->reset(); // the main menu before each match
        missions->report(Requirements::KILL, 0, 3);
    }
    // Mission 1 went back to 0 before the second match, so its two threes do not add up and 3
    // stays below 5. The words "in total" exempt mission 2 from that reset: 3 + 3 = 6 passes 5.
    EXPECT_EQ(missions->getProgress(1), 3);
    EXPECT_EQ(missions->getProgress(2), 6);
    EXPECT_FALSE(missions->isUnlocked(1));
    EXPECT_EQ(missions->getUnlocked(), Ids{2});
    EXPECT_EQ(missions->getUnshown(), Ids{2});
}

TEST_F(MissionProgressTest, ReportsCountOnlyForMissionsOfTheirKindAndWornSkin) {
    push(1, "Eat 100 food pellets in total");
    push(2, "Kill 10 players with {1}"); // counts only while wearing skin 1
    push(3, "Watch 5 ads");              // counts only videos watched for skin 3
    push(4, "Be nice to everyone");      // no keyword: nothing ever counts
    push(5, "Share the game");           // no braces: every share counts

    struct Report {
        int32_t kind, skin, amount;
    };
    // Mission 2 ends at 2, not 6, because the 4 kills wearing skin 7 are passed over. Mission 3
    // likewise ignores the video for skin 4 and counts the two for skin 3. A report of kind 0
    // matches nothing, not even mission 4, whose own requirements are 0.
    const Report reports[] = {
        {Requirements::FOOD, 9, 40},
        {Requirements::KILL, 7, 4},
        {Requirements::KILL, 1, 2},
        {Requirements::AD, 4, 1},
        {Requirements::AD, 3, 1},
        {Requirements::AD, 3, 1},
        {0, 1, 50},
        {Requirements::GAMES, 1, 1},
        {Requirements::SHARE, 2, 1},
        {Requirements::SURVIVE, 1, 60},
    };
    for (const Report& r : reports) missions->report(r.kind, r.skin, r.amount);

    struct Expected {
        int32_t id, progress;
        bool unlocked;
    };
    const Expected expected[] = {
        {1, 40, false}, {2, 2, false}, {3, 2, false}, {4, 0, false}, {5, 1, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(missions->getProgress(e.id), e.progress); // also below the goal
        EXPECT_EQ(missions->isUnlocked(e.id), e.unlocked);
    }
    // An id that was not pushed reads as no progress.
    EXPECT_EQ(missions->getProgress(99), 0);
}

TEST_F(MissionProgressTest, AGoalOfZeroCompletesAtTheFirstMatchingReport) {
    push(1, "Play some games"); // no number: goal 0
    // Progress 0 already equals goal 0, so the unlock has to wait for a matching report instead of
    // following from the comparison alone. The kill changes nothing; the game does.
    missions->report(Requirements::KILL, 0, 1);
    EXPECT_FALSE(missions->isUnlocked(1));
    missions->report(Requirements::GAMES, 0, 1);
    EXPECT_EQ(missions->getUnlocked(), Ids{1});
}

TEST_F(MissionProgressTest, UnlocksAndTheQueueSurviveARestartInTheStoredForm) {
    push(3, "Score 100 in one game");
    push(7, "Play 2 games");
    push(12, "Drop 1 egg");
    missions->completeMission(5, false); // a free skin: owned, never announced
    missions->report(Requirements::SCORE, 0, 150);
    missions->report(Requirements::GAMES, 0, 1);
    missions->report(Requirements::GAMES, 0, 1);
    missions->report(Requirements::DROP, 0, 4);
    missions->completeMission(7, true);          // already owned: nothing stored, nothing queued
    missions->report(Requirements::GAMES, 0, 1); // past the goal: the unlock is not repeated

    // Ids are stored in the order they were won, each with a space before it. 5 was granted first,
    // so it leads the list, and 7 appears once despite the second grant and the third game.
    EXPECT_EQ(store->getString("UNLOCKS"), " 5 3 7 12");
    EXPECT_EQ(store->getString("UNSHOWN"), " 3 7 12");
    EXPECT_EQ(store->getInt("MISSION_7"), 3);

    restart();
    EXPECT_EQ(missions->getUnlocked(), (Ids{5, 3, 7, 12}));
    EXPECT_EQ(missions->getUnshown(), (Ids{3, 7, 12}));
    EXPECT_EQ(missions->getProgress(7), 3);

    push(3, "Score 100 in one game");
    push(7, "Play 2 games");
    Mission shown = missions->showSkinUnlock(7);
    EXPECT_EQ(shown.skin.id, 7);
    EXPECT_EQ(store->getString("UNSHOWN"), " 3 12");
    missions->showSkinUnlock(3);
    // Mission 12 was not pushed again after the restart, yet its id leaves the queue like the
    // others.
    missions->showSkinUnlock(12);
    EXPECT_TRUE(missions->getUnshown().empty());
    EXPECT_EQ(store->getString("UNSHOWN"), "");
    EXPECT_EQ(store->getString("UNLOCKS"), " 5 3 7 12"); // owning is for ever
}

TEST_F(MissionProgressTest, ANewUnlockIsOnDiskAtOnce) {
    push(1, "Share the game");
    missions->report(Requirements::SHARE, 0, 1);
    // No flush by the caller: a second store on the file, as after the process was killed.
    engine::SettingsStore afterCrash(storePath());
    EXPECT_EQ(afterCrash.getString("UNLOCKS"), " 1");
    EXPECT_EQ(afterCrash.getString("UNSHOWN"), " 1");
}

TEST_F(MissionProgressTest, StoredListsLoseOnlyTheirUnreadableWords) {
    struct Case {
        const char* text;
        Ids ids;
    };
    // Each word is judged alone and gives the integer at its start, with at most one sign: "9abc"
    // reads as 9, while "x7" and "++2" give nothing. A value outside 32 bits is dropped rather
    // than clamped, but both limits themselves are kept.
    const Case cases[] = {
        {"", {}},
        {" 3 7 12", {3, 7, 12}},
        {"  3\t7\n", {3, 7}},
        {" 3 x7 -2 +4 9abc", {3, -2, 4, 9}},
        {" - + +-1 ++2 4", {4}},
        {" 99999999999 2147483647 -2147483648", {2147483647, -2147483648}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ids ids;
        MissionManager::parseData(c.text, ids);
        EXPECT_EQ(ids, c.ids);
    }
    store->setString("UNLOCKS", " 4 junk 6");
    store->setString("UNSHOWN", " 6 ?");
    // The manager takes the edited lists from the store as it starts, and a bad word costs only
    // itself: 4 and 6 both survive the junk between them.
    restart();
    EXPECT_EQ(missions->getUnlocked(), (Ids{4, 6}));
    EXPECT_EQ(missions->getUnshown(), Ids{6});
}

// One unlock, one event: reports past the goal (every later match, for a games mission) and a
// restart that reads the unlock back send no more.
TEST_F(MissionProgressTest, TheUnlockEventGoesOutOncePerSkin) {
    push(4, "Kill 2 players in total");
    missions->report(Requirements::KILL, 0, 1);
    EXPECT_EQ(unlockEvents(), 0);
    missions->report(Requirements::KILL, 0, 1);
    missions->report(Requirements::KILL, 0, 1);
    EXPECT_EQ(unlockEvents(), 1);
    EXPECT_EQ(missions->getUnshown(), Ids{4}); // announced once
    EXPECT_EQ(missions->getProgress(4), 3) << "progress keeps counting";
    restart();
    push(4, "Kill 2 players in total");
    // Progress goes from 3 to 8 with a goal of 2. What holds the event back is the unlock read
    // from the store, since the new manager has sent nothing itself.
    missions->report(Requirements::KILL, 0, 5);
    EXPECT_EQ(unlockEvents(), 1);

    const RecordingAnalyticsBackend::Event& event = recording->events.back();
    ASSERT_EQ(event.params.size(), 2u);
    EXPECT_EQ(event.params[0].key, "skin_name");
    EXPECT_EQ(event.params[0].kind, AnalyticsParameter::Kind::Text);
    EXPECT_EQ(event.params[0].text, "skin4");
    EXPECT_EQ(event.params[1].key, "skin_id");
    EXPECT_EQ(event.params[1].kind, AnalyticsParameter::Kind::Integer);
    EXPECT_EQ(event.params[1].integer, 4);
}

TEST_F(MissionProgressTest, ResetClearsPerMatchMissionsOrThoseCarryingTheWholeMask) {
    push(1, "Kill 5 players");           // per match
    push(2, "Kill 50 players in total"); // total
    push(3, "Play 7 days in a row");     // total, row, day
    push(4, "Play 30 days");             // total, day
    // Written straight to the store, so all four start at the same 3 and each reset shows exactly
    // which missions it touched.
    for (int32_t id = 1; id <= 4; ++id) store->setInt("MISSION_" + std::to_string(id), 3);

    // A mission is cleared only if it carries every bit of the mask. Mission 4 shares the day bit
    // but lacks the row bit, so it keeps its 3.
    missions->reset(MissionsFile::ROW_OF_DAYS);
    EXPECT_EQ((Ids{missions->getProgress(1), missions->getProgress(2), missions->getProgress(3),
                   missions->getProgress(4)}),
              (Ids{3, 3, 0, 3}));
    // Without a mask the test is the missing total bit, which here singles out mission 1.
    missions->reset();
    EXPECT_EQ((Ids{missions->getProgress(1), missions->getProgress(2), missions->getProgress(3),
                   missions->getProgress(4)}),
              (Ids{0, 3, 0, 3}));
}

TEST_F(MissionProgressTest, LifetimeProgressSaturatesInsteadOfWrappingNegative) {
    push(1, "Score 1,000,000 points in total");
    // Five below the limit, so adding 100 cannot fit in 32 bits. A wrapped sum would be negative,
    // below the goal of 1,000,000, and the mission would stay locked.
    store->setInt("MISSION_1", std::numeric_limits<int32_t>::max() - 5);
    missions->report(Requirements::SCORE, 0, 100);
    EXPECT_EQ(missions->getProgress(1), std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(missions->isUnlocked(1));
}
