/*
 * Checks when the menu puts something in front of the player: the rate-us prompt, the update
 * dialog, an unlocked skin or an advert. The prompt works in two stages that share
 * User::RATE_US_PENDING: one menu finds the wait over and sets the flag, and a later menu opens
 * the dialog. Tests therefore either age the profile and build two menus, or set the flag
 * themselves and build one. Ages are always taken on the profile clock, never directly in calendar
 * seconds.
 */
#include "MenuFixture.h"
#include "engine/platform/Clock.h"
#include "engine/ui/Button.h"
#include "game/menus/MainMenu.h"
#include "game/platform/MoPubWrapper.h"
#include "game/progression/MissionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Adds ways to age the profile. They write to the store and not to User, so they take effect at
// the next showMenu() and not in a menu that is already built.
class PromptsTest : public MenuTest {
protected:
    // The profile as a menu build reads it: installed `age` seconds ago on the profile clock.
    void installedAgo(double age) {
        store().setDouble("TIME_INSTALLED", User::profileClock(engine::clock::unixSeconds()) - age);
    }
    // The flag is written along with the time because it decides which wait applies: the interval
    // since the dismissal in place of the first wait since the install.
    void dismissedAgo(double age) {
        store().setBool("HAS_DISMISSED_RATE_US", true);
        store().setDouble("TIME_RATE_US_DISMISSED",
                          User::profileClock(engine::clock::unixSeconds()) - age);
    }
};

} // namespace

TEST_F(PromptsTest, RateUsBecomesDueOnlyWhenTheWaitIsStrictlyLonger) {
    Config::RATE_US_INITIAL_DELAY = 100;
    Config::RATE_US_INTERVAL_DELAY = 50;
    MainMenu* menu = showMenu();
    // The time is handed to the check as an argument, so a fixed value makes the limits exact and
    // keeps the real clock out of it.
    const int64_t now = 2000000000;
    const double profileNow = User::profileClock(now);
    struct Case {
        bool dismissed;
        double since; // seconds since the install or the dismissal
        bool due;
    };
    // A wait that is just reached is not enough: 100.0 s against 100 is not due, 100.5 s is. After
    // a dismissal only the 50 s interval counts, so 99.0 s is due although it is below the first
    // wait.
    const Case cases[] = {{false, 100.0, false}, {false, 101.0, true}, {false, 100.5, true},
                          {true, 50.0, false},   {true, 51.0, true},   {true, 99.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dismissed << " " << c.since);
        // Cleared for every row, since a flag left over from a due row would hide a check that
        // sets nothing.
        User::RATE_US_PENDING = false;
        User::HAS_DISMISSED_RATE_US = c.dismissed;
        // In the dismissed rows the install lies far back, so a check that still went by the
        // install time would wrongly call the row with 50.0 s due.
        User::TIME_INSTALLED = profileNow - (c.dismissed ? 1e6 : c.since);
        User::TIME_RATE_US_DISMISSED = c.dismissed ? profileNow - c.since : 0.0;
        menu->checkIfRateUsShouldShow(now);
        EXPECT_EQ(User::RATE_US_PENDING, c.due);
        // Becoming due never opens the prompt at once.
        EXPECT_EQ(menu->getRateUsDialog(), nullptr);
    }
}

TEST_F(PromptsTest, ThePromptOpensAtTheMenuAfterTheOneThatFoundItDue) {
    Config::RATE_US_INITIAL_DELAY = 100;
    // 1000 s is well past the wait of 100 s, so the first menu already finds the prompt due but
    // may only set the flag.
    installedAgo(1000.0);
    MainMenu* first = showMenu();
    EXPECT_TRUE(User::RATE_US_PENDING);
    EXPECT_EQ(first->getRateUsDialog(), nullptr);

    MainMenu* second = showMenu();
    Dialog* prompt = second->getRateUsDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getWidth(), 650);
    EXPECT_NE(findLabel(prompt, "Rate Zorvo"), nullptr);
    EXPECT_NE(prompt->getChildByName(Dialog::RATE_US_MESSAGE_NAME), nullptr);
    EXPECT_NE(prompt->getChildByName(Dialog::RATE_US_DISMISS_NAME), nullptr);
    EXPECT_NE(prompt->getStars()[0].button, nullptr);
}

TEST_F(PromptsTest, NotNowWaitsTheIntervalAndTwoDismissalsEndThePrompt) {
    Config::RATE_US_INITIAL_DELAY = 0;
    Config::RATE_US_INTERVAL_DELAY = 3600;
    installedAgo(10.0);
    for (int dismissal = 1; dismissal <= 2; ++dismissal) {
        SCOPED_TRACE(dismissal);
        // Setting the flag directly opens the prompt at the next menu. In the second round this
        // still works with one dismissal on record.
        User::RATE_US_PENDING = true;
        MainMenu* menu = showMenu();
        run(0.5f);
        ASSERT_NE(menu->getRateUsDialog(), nullptr);
        const double before = User::profileClock(engine::clock::unixSeconds());
        // The readings before and after the tap enclose the stored time, so the check holds
        // however long the tap takes.
        ASSERT_TRUE(tap(menu->getRateUsDialog()->getChildByName(Dialog::RATE_US_DISMISS_NAME)));
        const double after = User::profileClock(engine::clock::unixSeconds());
        EXPECT_EQ(menu->getRateUsDialog(), nullptr);
        EXPECT_FALSE(User::RATE_US_PENDING);
        // The count lives in the store and grows over both rounds: 1 after the first, 2 after the
        // second.
        EXPECT_EQ(store().getInt(MainMenu::RATE_US_TIMES_SHOWN_KEY), dismissal);
        EXPECT_TRUE(store().getBool(MainMenu::HAS_DISMISSED_RATE_US_KEY));
        // Dated by the calendar at the tap.
        const double dismissed = store().getDouble(MainMenu::TIME_RATE_US_DISMISSED_KEY);
        EXPECT_GE(dismissed, before);
        EXPECT_LE(dismissed, after);

        // Right after a dismissal the interval has not passed.
        showMenu();
        EXPECT_FALSE(User::RATE_US_PENDING);
        // Once it has, the prompt is due again, unless it was dismissed twice already.
        dismissedAgo(3601.0);
        showMenu();
        // 3601 s exceeds the interval of 3600, so after one dismissal the flag comes back. After
        // two it must stay off, however long the wait has been.
        EXPECT_EQ(User::RATE_US_PENDING, dismissal == 1);
    }
    // With the limit 1, two dismissals are the end of it.
    User::RATE_US_PENDING = true;
    // Even a flag that is set already must not open the prompt once the count has reached two.
    EXPECT_EQ(showMenu()->getRateUsDialog(), nullptr);
}

// Both stages are tested in each case: the menu must not set the flag, and a flag set by hand must
// not open the prompt.
TEST_F(PromptsTest, NoPromptForARatedPlayerOrAnOldInstalledVersion) {
    struct Case {
        const char* what;
        bool rated;
        int versionCode;
    };
    const Case cases[] = {{"rated", true, 9}, {"version 8 below the new version 9", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written in both rounds, so the second case is not refused merely because the first one
        // left the player rated.
        store().setBool("HAS_RATED", c.rated);
        platform->versionCode = c.versionCode;
        installedAgo(1e6);
        User::RATE_US_PENDING = false;
        showMenu();
        EXPECT_FALSE(User::RATE_US_PENDING);
        User::RATE_US_PENDING = true;
        EXPECT_EQ(showMenu()->getRateUsDialog(), nullptr);
    }
}

TEST_F(PromptsTest, RatingWithAStarClosesThePromptWithoutCountingADismissal) {
    User::RATE_US_PENDING = true;
    MainMenu* menu = showMenu();
    run(0.5f);
    Dialog* prompt = menu->getRateUsDialog();
    ASSERT_NE(prompt, nullptr);
    // Rates directly, without tapping a star. The rating is recorded at once, while the dialog
    // stays up for its thank-you and then closes without further input.
    prompt->updateRateUsStars(4);
    EXPECT_TRUE(User::HAS_RATED);
    // Back does not count a dismissal while the thank-you plays, and the prompt closes itself.
    pressBack();
    run(5.0f);
    EXPECT_EQ(menu->getRateUsDialog(), nullptr);
    EXPECT_EQ(store().getInt(MainMenu::RATE_US_TIMES_SHOWN_KEY), 0);
    // Back and the five seconds after it must not send the player to the store a second time.
    EXPECT_EQ(countCalls("sendToPlayStore"), 1);
}

TEST_F(PromptsTest, VersionTests) {
    Config::UPDATE_MIN_VERSION = 5;
    Config::UPDATE_BAD_VERSIONS = {7, 12};
    struct Case {
        unsigned version;
        bool bad;
        bool force;
    };
    // The minimum itself is still allowed: 5 passes and 4 does not. Versions 7 and 12 lie above
    // the minimum but are forced all the same because they are on the bad list, while 0 is too old
    // without being bad.
    const Case cases[] = {{4, false, true}, {5, false, false}, {6, false, false},
                          {7, true, true},  {12, true, true},  {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(MainMenu::isBadVersion(c.version), c.bad);
        EXPECT_EQ(MainMenu::checkIfForceUpdate(c.version), c.force);
    }
}

TEST_F(PromptsTest, UpdateDialogOpensTheStoreAndOnlyTheSoftOneCloses) {
    struct Case {
        bool force;
        const char* target;
        const char* storeCall;
    };
    // The two rows differ in the text shown, in the store call that Update makes and in what Back
    // does afterwards.
    const Case cases[] = {{false, "", "sendToPlayStore"},
                          {true, "io.zorvo.next", "sendToPlayStoreWithID"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        Config::UPDATE_TARGET_APP_ID = c.target;
        platform->calls.clear();
        MainMenu* menu = showMenu();
        menu->showUpdateDialog(c.force);
        run(0.5f);
        Dialog* dialog = menu->getUpdateDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(findLabel(dialog, c.force ? "You must update to the latest version to play."
                                            : "Please update to the latest \nversion to play."),
                  nullptr);
        ASSERT_TRUE(tap(buttonTitled(dialog, "Update")));
        EXPECT_EQ(countCalls(c.storeCall), 1);

        pressBack();
        // The forced dialog stays up through both Update and Back and has no "Later" to tap, so
        // there is no way past it into the game.
        if (c.force) {
            EXPECT_NE(menu->getUpdateDialog(), nullptr);
            EXPECT_EQ(findLabel(dialog, "Later"), nullptr);
        } else {
            EXPECT_EQ(menu->getUpdateDialog(), nullptr);
        }
    }
}

// After a match the menu puts at most one thing in front of the player: a newly unlocked skin,
// else a due rate-us prompt, else an advert, and an advert only after a match of 30 s or more.
// A prompt held back stays due for the next menu; the first menu of a run is as before.
TEST_F(PromptsTest, AfterAMatchAtMostOnePromptOrAdvertAndNoAdvertAfterAShortMatch) {
    User::LOADED_FIRST_PLAY = true;
    User::FIRST_PLAY = false;
    // With this session state an advert may be shown, as the second row and the last check of the
    // test confirm; a missing advert in another row is then due to that row's own values.
    User::START_TIME = static_cast<int32_t>(engine::clock::unixSeconds() - 100000);
    auto adverts = [this] {
        return std::count_if(platform->calls.begin(), platform->calls.end(),
                             [](const auto& call) { return call.name == "showInterstitial"; });
    };
    // The first three columns after the opening are what the match leaves behind, the next three
    // what the menu may show. At most one of those is true in a row. 29.9 and 30.0 s mark the
    // limit, which belongs to the long matches.
    struct Case {
        float seconds;
        bool rateUsDue, unlock;
        bool advert, rateUs, unlockShown;
        const char* what;
    } cases[] = {
        {29.9f, false, false, false, false, false, "a short match: no advert"},
        {30.0f, false, false, true, false, false, "a match long enough for one"},
        {10.0f, true, false, false, true, false, "the prompt after a short match"},
        {45.0f, true, false, false, true, false, "the prompt instead of the advert"},
        {45.0f, true, true, false, false, true, "the unlock first, the prompt waits"},
        {45.0f, true, false, false, true, false, "the prompt that waited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform->calls.clear();
        // Set again for each row, so that an advert shown in one row cannot hold back the advert
        // of the next.
        MoPubWrapper::_hasInterstitial = true;
        MoPubWrapper::last_interstitial_shown_time = 0;
        User::RATE_US_PENDING = c.rateUsDue;
        if (c.unlock) {
            // A skin this process has not unlocked yet (owning one again announces nothing).
            MissionManager& missions = MissionManager::instance();
            // Takes the lowest id not unlocked yet, as earlier tests in the process may have
            // unlocked some. The assertion after the loop stops the test if the search has run
            // past the catalogue.
            int32_t id = 1;
            while (std::count(missions.getUnlocked().begin(), missions.getUnlocked().end(), id))
                ++id;
            ASSERT_NE(missions.findMission(id), nullptr);
            missions.completeMission(id, true);
        }
        // Built here and not through showMenu(), because only this way of creating the menu is
        // told how long the match lasted.
        MainMenu* menu = MainMenu::createAfterMatch(c.seconds);
        ASSERT_NE(menu, nullptr);
        director->replaceScene(menu);
        director->step(0.0f);
        EXPECT_EQ(adverts(), c.advert ? 1 : 0);
        EXPECT_EQ(menu->getRateUsDialog() != nullptr, c.rateUs);
        EXPECT_EQ(findLabel(menu, "MISSION COMPLETE") != nullptr, c.unlockShown);
        // The unlock came first, so the prompt was not opened and its flag must still be set for a
        // later menu to find.
        if (c.unlock) {
            EXPECT_TRUE(User::RATE_US_PENDING) << "still due";
        }
    }

    // The first menu of a run follows no match: its advert is let through as ever.
    platform->calls.clear();
    MoPubWrapper::_hasInterstitial = true;
    MoPubWrapper::last_interstitial_shown_time = 0;
    User::RATE_US_PENDING = false;
    // This menu comes from plain create() with no match length, so the 30-second rule must not
    // hold its advert back.
    showMenu();
    EXPECT_EQ(adverts(), 1);
}
