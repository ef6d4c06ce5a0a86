/*
 * Checks what the end of a match does to the profile, the mission reports, the analytics and the
 * running scene. The fixture starts an offline match with recording back ends in place of the
 * services; a case then sets static User counters or the survival time, ends the match and
 * compares what was recorded. Anything needed from the local player must be read before the end,
 * which drops the player and the engine. The return to the menu happens only as run() lets time
 * pass. The last test needs no match and calls the report function directly.
 */
#include "game/match/MatchEnd.h"

#include "engine/scene/Scene.h"
#include "game/match/OfflineGame.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/progression/Requirements.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// endMatch() names Game::end explicitly, which skips virtual dispatch, so an end() of
// OfflineGame's own is not run. The back ends are installed before the match starts, so calls made
// during its start-up reach the recorders too. The mission reporter is set on this one game
// object; a match started later in a case does not get it.
class MatchEndTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        analytics = std::make_shared<RecordingAnalyticsBackend>();
        AnalyticsHelper::instance = AnalyticsHelper::Builder("test", analytics).build("k", "s");
        platform = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(platform);
        game = startOfflineMatch();
        ASSERT_NE(game, nullptr);
        game->setMissionReporter([this](const MissionReport& r) { reports.push_back(r); });
    }

    // The base end, as the exit dialog and the revive countdown reach it.
    void endMatch() { static_cast<Game*>(game)->Game::end(); }

    std::vector<RecordingPlatformBackend::Call> leaderboardCalls() const {
        std::vector<RecordingPlatformBackend::Call> calls;
        for (const auto& call : platform->calls)
            if (call.name == "updateLeaderboardScore") calls.push_back(call);
        return calls;
    }

    std::shared_ptr<RecordingAnalyticsBackend> analytics;
    std::shared_ptr<RecordingPlatformBackend> platform;
    OfflineGame* game = nullptr;
    std::vector<MissionReport> reports;
};

} // namespace

// The end of a match reports one "game_over" event, raises the records that were beaten,
// reports seven kinds of progress in order, submits the best score, adds the lifetime sums,
// resets the per-match counters and saves the profile.
TEST_F(MatchEndTest, EndTurnsTheMatchIntoRecordsAndReports) {
    Player* local = game->getLocalPlayer();
    local->setMass(30000); // score ceil((30000 - 3215) / 400) = 67
    local->setRank(4);
    ASSERT_EQ(local->getScore(), 67u);
    // The clock ran on after the death (the wait, the revive offer): only survival counts.
    iocore::Time::_time = 46.25f;
    game->setSurvivalTime(42.75f);
    User::KILL_COUNT = 3;
    User::SESSION_HIGH_SCORE = 90; // the best of the match, above the score at the end
    User::FOOD_CONSUMED = 12;
    User::SESSION_BEST_RANK = 2;
    User::BEST_GAME_PLACE = 4;
    User::WATCHED_BEGIN_VIDEO = true;
    User::CURR_SKIN_ID = 0;
    // The old records lie on both sides of this match's figures: 80 < 90, 10 < 30000 and 11 < 12
    // are beaten, while 5 kills stand against 3.
    User::HIGH_SCORE = 80;
    User::BEST_KILL_COUNT = 5;
    User::BEST_MASS = 10;
    User::MOST_FOOD_CONSUMED = 11;
    User::LIFETIME_SCORE = 1000;
    User::LIFETIME_KILLS = 7;
    User::LIFETIME_DURATION_PLAYED = 100;
    User::LIFETIME_FOOD_CONSUMED = 5;
    engine::SettingsStore& store = engine::SettingsStore::shared();
    store.setInt("LAST_BEST_KILLS", 1);
    store.setInt("LAST_BEST_PLACE", 9);
    const int32_t drops = local->getBombCounter();
    const int32_t escapes = local->getEscapeCounter();

    endMatch();

    ASSERT_EQ(analytics->events.size(), 1u);
    const auto& event = analytics->events[0];
    EXPECT_EQ(event.name, "game_over");
    const std::vector<std::pair<std::string, int64_t>> ints = {
        {"kills", 3},     {"revived", 0},      {"started_big", 1},
        {"skin", 0},      {"final_score", 67}, {"final_rank", 4},
        {"best_rank", 2}, {"best_score", 90},  {"food_consumed", 12}};
    ASSERT_EQ(event.params.size(), ints.size() + 1);
    // Compared by index, so the order of the parameters is fixed as well as their names and
    // values; play_time follows as the tenth and only real one.
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(event.params[i].key, ints[i].first);
        EXPECT_EQ(event.params[i].kind, AnalyticsParameter::Kind::Integer);
        EXPECT_EQ(event.params[i].integer, ints[i].second) << ints[i].first;
    }
    EXPECT_EQ(event.params.back().key, "play_time");
    EXPECT_EQ(event.params.back().kind, AnalyticsParameter::Kind::Real);
    EXPECT_FLOAT_EQ(static_cast<float>(event.params.back().real), 42.75f);

    // The score reported is the session best of 90 rather than the final 67, and the 42.75 seconds
    // survived are cut to 42.
    const std::vector<MissionReport> expected = {
        {Requirements::SCORE, 0, 90},      {Requirements::KILL, 0, 3},
        {Requirements::FOOD, 0, 12},       {Requirements::DROP, 0, drops},
        {Requirements::EVADE, 0, escapes}, {Requirements::SURVIVE, 0, 42},
        {Requirements::GAMES, 0, 1}};
    EXPECT_EQ(reports, expected);

    EXPECT_EQ(User::HIGH_SCORE, 90);
    EXPECT_EQ(User::BEST_KILL_COUNT, 5) << "not beaten";
    EXPECT_EQ(User::BEST_MASS, 30000);
    EXPECT_FLOAT_EQ(User::BEST_TIME, 42.75f);
    EXPECT_EQ(User::MOST_FOOD_CONSUMED, 12);
    EXPECT_EQ(User::LAST_KILLS, 3);
    EXPECT_EQ(User::LAST_SCORE, 90);
    EXPECT_FLOAT_EQ(User::LAST_TIME, 42.75f);
    EXPECT_EQ(User::LIFETIME_SCORE, 1000 + 67) << "the score at the end, not the best";
    EXPECT_EQ(User::LIFETIME_KILLS, 10);
    EXPECT_EQ(User::LIFETIME_DURATION_PLAYED, 142u);
    EXPECT_EQ(User::LIFETIME_FOOD_CONSUMED, 17);

    EXPECT_EQ(store.getInt("LAST_BEST_KILLS"), 3);
    EXPECT_EQ(store.getInt("LAST_BEST_PLACE"), 9) << "keeps the largest place ever given";
    EXPECT_FALSE(store.hasKey("LAST_BEST_SCORE")) << "an absent key stays absent";

    const auto submitted = leaderboardCalls();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].argument, "90");

    EXPECT_EQ(User::KILL_COUNT, 0);
    EXPECT_EQ(User::SESSION_HIGH_SCORE, 0);
    EXPECT_EQ(User::FOOD_CONSUMED, 0);
    EXPECT_FALSE(User::WATCHED_BEGIN_VIDEO);
    // A lower rank is better, so the reset value is high: from 0 no later rank could improve on
    // it.
    EXPECT_EQ(User::SESSION_BEST_RANK, 100);

    // The profile is on disk, not only in memory.
    engine::SettingsStore onDisk(store.getFilePath());
    // A second store opened on the same path reads the saved file; HIGH_SCORE is kept there under
    // the key PERSONAL_BEST.
    EXPECT_EQ(onDisk.getInt("PERSONAL_BEST"), 90);
    EXPECT_EQ(onDisk.getInt("LIFETIME_FOOD_CONSUMED"), 17);

    EXPECT_EQ(game->getLocalPlayer(), nullptr);
    EXPECT_EQ(iocore::IOEngine::instance, nullptr);
    EXPECT_EQ(Locater::_game, nullptr);
}

// Records are replaced only by strictly better values; an equal time leaves the best time.
TEST_F(MatchEndTest, BestTimeNeedsAStrictlyLongerMatch) {
    User::BEST_TIME = 30.0f;
    User::HIGH_SCORE = 50;
    User::SESSION_HIGH_SCORE = 50;
    game->setSurvivalTime(30.0f);
    endMatch();
    EXPECT_FLOAT_EQ(User::BEST_TIME, 30.0f);
    EXPECT_FLOAT_EQ(User::LAST_TIME, 30.0f);
    EXPECT_EQ(User::HIGH_SCORE, 50);

    // The first match's scene is dropped before another starts. User is static, so BEST_TIME is
    // still 30 and 30.5 beats it.
    director->reset();
    game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    game->setSurvivalTime(30.5f);
    endMatch();
    EXPECT_FLOAT_EQ(User::BEST_TIME, 30.5f);
}

// Whichever way the match ends first, the second end finds no local player: no second event,
// no second set of reports, no second return to the menu.
TEST_F(MatchEndTest, SecondEndOnlyResetsTheCounters) {
    endMatch();
    ASSERT_EQ(analytics->events.size(), 1u);
    ASSERT_EQ(reports.size(), 7u);
    // Raising a counter after the first end shows that the reset runs even without a local player,
    // while the reporting steps are skipped.
    User::KILL_COUNT = 4;
    endMatch();
    // Called on the OfflineGame itself, so an end() of that class takes part, unlike in
    // endMatch().
    game->end();
    EXPECT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(reports.size(), 7u);
    EXPECT_EQ(leaderboardCalls().size(), 1u);
    EXPECT_EQ(User::KILL_COUNT, 0);
    run(0.6f);
    EXPECT_TRUE(matchtest::mainMenuIsRunning());
    // A single scene on the stack means the menu replaced the match instead of being pushed over
    // it.
    EXPECT_EQ(director->getSceneStackSize(), 1u);
}

// The screen fades to black in half a second, the menu replaces the match while it is black,
// and fades in over the next half second.
TEST_F(MatchEndTest, FadesBackToTheMenu) {
    engine::Scene* matchScene = director->getRunningScene();
    endMatch();
    EXPECT_FALSE(game->isUpdateScheduled());
    ASSERT_FALSE(game->getChildren().empty());
    engine::Node* sheet = game->getChildren().back();
    EXPECT_EQ(sheet->getOpacity(), 0);
    EXPECT_FLOAT_EQ(sheet->getGlobalZOrder(), Game::FADE_GLOBAL_Z);

    run(0.25f);
    EXPECT_EQ(director->getRunningScene(), matchScene);
    // Half of the half-second fade gives about 128 of 255; the tolerance of 8 leaves room for the
    // frame step.
    EXPECT_NEAR(sheet->getOpacity(), 128, 8);

    run(0.3f);
    engine::Scene* menu = director->getRunningScene();
    // 0.55 seconds in all, past the switch. matchScene now serves only as an address to compare,
    // since the scene may already be destroyed.
    ASSERT_NE(menu, matchScene);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(matchtest::mainMenuIsRunning());
    bool sheetInMenu = false;
    // The sheet is recognised by its global Z above 9999, so the earlier pointer to it is not
    // needed after the scene change.
    for (engine::Node* child : menu->getChildren()) sheetInMenu |= child->getGlobalZOrder() > 9999;
    EXPECT_TRUE(sheetInMenu) << "the black sheet came along and fades out over the menu";

    run(0.6f);
    sheetInMenu = false;
    for (engine::Node* child : menu->getChildren()) sheetInMenu |= child->getGlobalZOrder() > 9999;
    EXPECT_FALSE(sheetInMenu) << "gone once faded";
    EXPECT_EQ(Locater::_ui, nullptr) << "the HUD went with the match scene";
}

// Each report carries the skin id. Only the play time is fractional, and 59.99 is cut to 59, not
// rounded to 60. GAMES reports 1 for the match, with no figure behind it.
TEST(MissionReports, SevenKindsInOrderWithWholeSecondsSurvived) {
    MatchFigures figures;
    figures.skinId = 12;
    figures.score = 300;
    figures.kills = 2;
    figures.food = 40;
    figures.drops = 9;
    figures.escapes = 3;
    figures.playTime = 59.99f;
    const std::vector<MissionReport> expected = {
        {Requirements::SCORE, 12, 300}, {Requirements::KILL, 12, 2},
        {Requirements::FOOD, 12, 40},   {Requirements::DROP, 12, 9},
        {Requirements::EVADE, 12, 3},   {Requirements::SURVIVE, 12, 59},
        {Requirements::GAMES, 12, 1}};
    EXPECT_EQ(missionReportsFor(figures), expected);
}
