/*
 * Drives the main menu as a player would and checks what it shows, stores and asks of the
 * platform. A test first puts its profile values in the settings store or sets the static flags,
 * because showMenu() builds the menu from them; it then taps, types or sends Back, and steps the
 * director so that scene changes and timers can take effect. Results are read from the menu's
 * nodes, from User and the store, from the count of matches started and from the recorded platform
 * calls. The online tests also swap SocketWrapper's default server, which is shared by the whole
 * process, and put it back themselves.
 */
#include "game/menus/MainMenu.h"

#include "MenuFixture.h"
#include "engine/input/EventListener.h"
#include "engine/platform/Clock.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/VideoPlayer.h"
#include "game/app/Res.h"
#include "game/menus/SettingsMenu.h"
#include "game/online/JoinFlow.h"
#include "game/online/SocketWrapper.h"
#include "game/online/protocol.h"
#include "game/platform/NativeCallbacks.h"
#include "game/progression/MissionManager.h"
#include "game/progression/SkinPreview.h"
#include "game/ui/IOEditBox.h"
#include "support/FakeServer.h"
#include "support/ReservedPort.h"
#include "support/StillClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using MainMenuTest = MenuTest;

using testsupport::buttonTitled;

// Joins the two halves of the caption, which lie in separate labels of one row. They are joined
// without a separator, so the space between them has to come from the labels. A missing dialog or
// row gives an empty string, and a missing label adds nothing, so a caption check fails with a
// readable difference instead of following a null pointer.
std::string tutorialCaption(MainMenu* menu) {
    Dialog* dialog = menu->getTutorialDialog();
    if (!dialog) return "";
    engine::Node* row = dialog->getChildByName(MainMenu::TUTORIAL_TEXT_NAME);
    if (!row) return "";
    auto* first = dynamic_cast<engine::Label*>(row->getChildByName("specialTxt1"));
    auto* second = dynamic_cast<engine::Label*>(row->getChildByName("specialTxt2"));
    return (first ? first->getString() : "") + (second ? second->getString() : "");
}

} // namespace

// The fixture hands over an empty store, so this menu finds neither a name nor an install time nor
// a finished tutorial.
TEST_F(MainMenuTest, FreshInstallShowsThePlaceholderAndRecordsTheInstallTime) {
    MainMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);

    IOEditBox* box = menu->getNameBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getPlaceholderLabel(), nullptr);
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(box->getPlaceholderLabel()->getString(), MainMenu::NAME_PLACEHOLDER);
    EXPECT_EQ(box->getPlaceholderLabel()->getTextColor(), engine::Color4B(160, 160, 160, 255));
    // The placeholder and the typed name are two labels that take turns: while the name is empty,
    // only the placeholder may be visible.
    EXPECT_FALSE(box->getInputLabel()->isVisible());
    EXPECT_TRUE(menu->getNameText().empty());

    // The single large play button, centred under the name box, and the leaderboard corner.
    engine::Button* play = menu->getPlayButton();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(menu->getWatchVideoButton(), nullptr);
    // The button's x is its left edge but the name box's x is its centre, so half the button's
    // width is added before the two are compared.
    EXPECT_FLOAT_EQ(play->getPositionX() + play->getContentSize().width * 0.5f,
                    box->getPositionX());
    EXPECT_EQ(menu->getLeaderboardButton()->getPosition(), engine::Vec2(50.0f, 50.0f));
    ASSERT_NE(menu->getOnlineButton(), nullptr);
    EXPECT_LT(menu->getOnlineButton()->getPositionY(), play->getPositionY());

    // The first start sets the install time on the profile's clock and keeps it.
    EXPECT_GT(User::TIME_INSTALLED, 0.0);
    // A later menu build reads the profile back from the store, so the stored number has to equal
    // the one in memory.
    EXPECT_DOUBLE_EQ(store().getDouble(MainMenu::TIME_INSTALLED_KEY), User::TIME_INSTALLED);
    const double installed = User::TIME_INSTALLED;
    // The second menu finds an install time already stored and has to leave it alone.
    showMenu();
    EXPECT_DOUBLE_EQ(User::TIME_INSTALLED, installed);
}

TEST_F(MainMenuTest, AFreshInstallsFirstMenuNeverFindsTheRateUsPromptDue) {
    // A calendar that ticks a second between any two reads, as a menu build preempted on a
    // loaded machine sees it. With no initial wait the prompt becomes due at the second menu
    // and opens at the third, never earlier.
    Config::RATE_US_INITIAL_DELAY = 0;
    // The installed function captures this object, so the object must outlive its use as the
    // clock; the destructor takes the function out again at the end of the test. Successive reads
    // give t, t + 1, t + 2 and so on, never the same second twice.
    struct TickingCalendar {
        int64_t now = engine::clock::unixSeconds();
        TickingCalendar() {
            MainMenu::setCalendarClock([this] { return now++; });
        }
        ~TickingCalendar() { MainMenu::setCalendarClock(nullptr); }
    } calendar;

    // An age of one second already exceeds a wait of 0. A menu that dated the install with one
    // reading and worked out the age from a later one would therefore set the flag here.
    EXPECT_EQ(showMenu()->getRateUsDialog(), nullptr);
    EXPECT_FALSE(User::RATE_US_PENDING);
    EXPECT_EQ(showMenu()->getRateUsDialog(), nullptr);
    EXPECT_TRUE(User::RATE_US_PENDING);
    EXPECT_NE(showMenu()->getRateUsDialog(), nullptr);
}

// The six values are all different because findLabel() returns the first label with a given text.
// 125.9 s has to read 2:05, that is 2 x 60 + 5 with the fraction dropped, and 600 s has to read
// 10:00.
TEST_F(MainMenuTest, StatsPanelShowsTheLastAndTheBestMatch) {
    store().setInt("LAST_SCORE", 1234);
    store().setInt("LAST_KILLS", 5);
    store().setDouble("LAST_TIME", 125.9);
    store().setInt("PERSONAL_BEST", 98765);
    store().setInt("BEST_KILL_COUNT", 12);
    store().setDouble("BEST_TIME", 600.0);
    MainMenu* menu = showMenu();
    engine::Sprite* panel = menu->getStatsPanel();
    ASSERT_NE(panel, nullptr);
    const float h = panel->getContentSize().height;

    // The last match's rows are measured down from the panel's top and the best match's rows up
    // from its bottom, 44 units apart in both groups. A panel of another height would move the
    // first group only.
    struct Row {
        const char* value;
        float y;
    };
    // Values sit 30 units right of their caption, on the caption's line.
    const Row rows[] = {{"1234", h - 94.0f}, {"5", h - 138.0f}, {"2:05", h - 182.0f},
                        {"98765", 128.0f},   {"12", 84.0f},     {"10:00", 40.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        engine::Label* value = findLabel(panel, row.value);
        ASSERT_NE(value, nullptr);
        EXPECT_FLOAT_EQ(value->getPositionY(), row.y);
        EXPECT_EQ(value->getTextColor(), engine::Color4B(249, 136, 28, 255));
        // The caption is found by place and not by its text: it is the other label with exactly
        // the same y. The comparison with row.y is exact, so a caption even slightly off the line
        // is not found and the assertion below fails.
        engine::Label* caption = nullptr;
        for (engine::Node* child : panel->getChildren()) {
            auto* label = dynamic_cast<engine::Label*>(child);
            if (label && label != value && label->getPositionY() == row.y) caption = label;
        }
        ASSERT_NE(caption, nullptr);
        // Captions start at x 24, so the value's place follows the caption's width: a caption 100
        // units wide would put its value at 154.
        EXPECT_FLOAT_EQ(value->getPositionX(), 24.0f + caption->getContentSize().width + 30.0f);
    }
    EXPECT_FLOAT_EQ(findLabel(panel, "Last Match")->getPositionY(), h - 42.0f);
    EXPECT_FLOAT_EQ(findLabel(panel, "Best Match")->getPositionY(), 180.0f);
}

// Follows one name box through a stored name, a name that is too long, an emptied field and a name
// left without Return. The steps build on each other, since the field keeps its text from one to
// the next.
TEST_F(MainMenuTest, NameEntryKeepsTheNameOrBringsThePlaceholderBack) {
    store().setString("USERNAME", "Zed");
    MainMenu* menu = showMenu();
    IOEditBox* box = menu->getNameBox();
    EXPECT_EQ(menu->getNameText(), "Zed");
    EXPECT_TRUE(box->getInputLabel()->isVisible());
    EXPECT_EQ(box->getInputLabel()->getString(), "Zed");

    engine::EditBox* field = box->getEditBox();
    field->openKeyboard();
    // The limit counts the text already there: "Zed" takes 3 of the 16 places, so only the 13
    // letters A to M still fit.
    field->insertText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    field->pressReturn();
    // Sixteen characters at most, and the name reaches the profile only with play.
    EXPECT_EQ(menu->getNameText(), "ZedABCDEFGHIJKLM");
    EXPECT_EQ(User::PLAYER_NAME, "Zed");

    field->openKeyboard();
    // Twenty deletions for sixteen characters: the last four meet an empty field and must do no
    // harm.
    for (int i = 0; i < 20; ++i) field->deleteBackward();
    field->pressReturn();
    EXPECT_EQ(menu->getNameText(), "");
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(box->getPlaceholderLabel()->getString(), MainMenu::NAME_PLACEHOLDER);
    EXPECT_FALSE(box->getInputLabel()->isVisible());

    // A name left by tapping elsewhere counts as well.
    field->openKeyboard();
    // The field was emptied above, so the result is "Kim" alone. closeKeyboard() stands for
    // leaving the field without pressing Return.
    field->insertText("Kim");
    field->closeKeyboard();
    EXPECT_EQ(menu->getNameText(), "Kim");
}

// With the tutorial marked as done, Play leads straight to the match and not to the How To Play
// dialog.
TEST_F(MainMenuTest, PlayTappedTwiceStartsOneMatchWithTheTypedName) {
    store().setBool("COMPLETED_TUTORIAL", true);
    store().setString("USERNAME", "Pat");
    MainMenu* menu = showMenu();
    engine::Button* play = menu->getPlayButton();
    ASSERT_TRUE(tap(play));
    // The button is switched off by the tap itself, before the director steps, which is what keeps
    // the second tap out.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(play->isBright());
    tap(play);
    // Calls the handler directly, past the disabled button, so the menu needs a guard of its own
    // against a second start. Both repeats come before the next step, in the same frame as the
    // first tap.
    menu->onOfflineClick();
    director->step(0.0f);
    EXPECT_EQ(matchesStarted, 1);
    EXPECT_NE(director->getRunningScene(), menu);
    EXPECT_EQ(User::PLAYER_NAME, "Pat");
    // Play is also the moment when the profile is written: the typed name reaches User and the
    // played flag reaches the store.
    EXPECT_TRUE(store().getBool(MainMenu::HAS_PLAYED_KEY));
}

// COMPLETED_TUTORIAL is not set here, so Play opens the dialog and the match has to wait until
// that is closed.
TEST_F(MainMenuTest, FirstPlayShowsHowToPlayAndItsCloseButtonStartsTheMatch) {
    MainMenu* menu = showMenu();
    ASSERT_TRUE(tap(menu->getPlayButton()));
    director->step(0.0f);
    EXPECT_EQ(matchesStarted, 0);
    ASSERT_TRUE(menu->isTutorialOpen());
    Dialog* dialog = menu->getTutorialDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getWidth(), 800);
    EXPECT_NE(findLabel(dialog, "How To Play"), nullptr);
    EXPECT_EQ(tutorialCaption(menu), "bombs blast away enemies!");
    engine::VideoPlayer* video = menu->getTutorialVideo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getFileName(), MainMenu::TUTORIAL_VIDEO_FILE);
    EXPECT_EQ(video->getContentSize(), engine::Size(660.0f, 360.0f));
    EXPECT_TRUE(video->isPlaying());
    // The menu is covered by a fresh floor under the dialog.
    ASSERT_NE(menu->getBackground(), nullptr);
    EXPECT_EQ(menu->getBackground()->getLocalZOrder(), 6);

    run(0.5f); // the dialog has grown in
    // The loop keeps the last Button among the dialog's direct children. The position check after
    // it confirms that this is the close button, which is centred on the corner at (width,
    // height).
    engine::Button* close = nullptr;
    for (engine::Node* child : dialog->getChildren()) {
        if (auto* button = dynamic_cast<engine::Button*>(child)) close = button;
    }
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getPosition(),
              engine::Vec2(dialog->getContentSize().width, dialog->getContentSize().height));
    // The first tap closes the dialog and the match then replaces the menu: hold both for the
    // checks after it.
    close->retain();
    menu->retain();
    ASSERT_TRUE(tap(close));
    // The dialog is already closing at this second tap. It must not count again, or two matches
    // would be started.
    tap(close);
    director->step(0.0f);
    EXPECT_EQ(matchesStarted, 1);
    EXPECT_FALSE(menu->isTutorialOpen());
    // Balances the two retains once nothing below uses the button or the menu.
    close->release();
    menu->release();
}

// The tutorial is opened through startGame() and no time is stepped before the loop, so the times
// in the table count from the opening of the dialog.
TEST_F(MainMenuTest, TutorialCaptionAlternatesWhileTheVideoRestarts) {
    MainMenu* menu = showMenu();
    menu->startGame();
    const std::string bombs = "bombs blast away enemies!";
    const std::string boost = "boost evade enemy bombs!";
    struct Step {
        float until; // seconds since the dialog opened
        const std::string* caption;
    };
    // The times lie in pairs, 0.1 s before and after each expected swap at 8.2, 16.4 and 24.6 s. A
    // cycle that is too fast or too slow therefore fails on one side of a pair.
    const Step steps[] = {{8.1f, &bombs},  {8.3f, &boost},  {16.3f, &boost},
                          {16.5f, &bombs}, {24.5f, &bombs}, {24.7f, &boost}};
    float now = 0.0f;
    float videoTimeBeforeRestart = 0.0f;
    for (const Step& step : steps) {
        // run() takes a duration while the table holds points in time, so only the difference is
        // stepped: from 8.1 to 8.3 s that is 0.2 s, or 12 frames.
        run(step.until - now);
        now = step.until;
        SCOPED_TRACE(now);
        EXPECT_EQ(tutorialCaption(menu), *step.caption);
        // The exact float comparison holds because now is copied from the same literal in the
        // table and is never summed up.
        if (now == 16.3f) videoTimeBeforeRestart = menu->getTutorialVideo()->getCurrentTime();
    }
    // The video is rewound at 16.3 s and runs on from the start.
    EXPECT_GT(videoTimeBeforeRestart, 16.0f);
    // This reading is taken at 24.7 s. A rewind at the swap near 16.4 s leaves about 8.3 s on the
    // video, while one that was never rewound could not be below 8.5.
    EXPECT_LT(menu->getTutorialVideo()->getCurrentTime(), 8.5f);
    EXPECT_TRUE(menu->getTutorialVideo()->isPlaying());
}

TEST_F(MainMenuTest, BackOnTheTutorialReturnsToTheMenu) {
    MainMenu* menu = showMenu();
    tap(menu->getPlayButton());
    run(0.5f);
    ASSERT_TRUE(menu->isTutorialOpen());
    // Back closes the tutorial without starting a match, unlike the dialog's own close button.
    pressBack();
    run(0.5f);
    EXPECT_FALSE(menu->isTutorialOpen());
    EXPECT_EQ(menu->getTutorialDialog(), nullptr);
    EXPECT_EQ(menu->getTutorialVideo(), nullptr);
    // The tap on Play had disabled the button, so closing the tutorial has to enable it again or
    // the player would be stuck in the menu.
    EXPECT_TRUE(menu->getPlayButton()->isEnabled());
    EXPECT_EQ(matchesStarted, 0);
    // The caption cycle has stopped, and the menu is playable again.
    run(9.0f);
    // The nine seconds just run are longer than the 8.2 s between two caption swaps, so a cycle
    // still scheduled would have fired with its dialog gone.
    tap(menu->getPlayButton());
    run(0.1f);
    EXPECT_TRUE(menu->isTutorialOpen());
}

// Walks through all four combinations of the two conditions: the second button needs a finished
// tutorial and a loaded video together, and either one alone leaves the single play button.
TEST_F(MainMenuTest, VideoButtonOnlyOnceTheTutorialIsDone) {
    struct Case {
        bool tutorialDone;
        bool videoReady;
        bool twoButtons;
    };
    const Case cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tutorialDone << c.videoReady);
        // Both inputs are written in every round, before showMenu(), because the row of buttons is
        // chosen while the menu is built and the last round's values would otherwise still stand.
        store().setBool("COMPLETED_TUTORIAL", c.tutorialDone);
        MoPubWrapper::_hasRewardedVideo = c.videoReady;
        MainMenu* menu = showMenu();
        EXPECT_EQ(menu->getWatchVideoButton() != nullptr, c.twoButtons);
        engine::Button* play = menu->getPlayButton();
        ASSERT_NE(play, nullptr);
        if (c.twoButtons) {
            // The small play button's left edge meets the scaled name box's left edge.
            const IOEditBox* box = menu->getNameBox();
            // The name box is measured at 0.9 of its width. With a box 400 wide centred at x 640,
            // the play button would start at 640 - 180 = 460.
            EXPECT_FLOAT_EQ(play->getPositionX(),
                            box->getPositionX() - box->getContentSize().width * 0.9f * 0.5f);
            // The play button's x is its left edge, so adding its width gives the right edge; the
            // video button starts 25 units beyond it.
            EXPECT_FLOAT_EQ(menu->getWatchVideoButton()->getPositionX(),
                            play->getPositionX() + play->getContentSize().width + 25.0f);
        }
    }
}

// The load report reaches a menu that was built with no video ready. Only a player who has
// finished the tutorial gets the two-button row from it; for others the very same button has to
// stay.
TEST_F(MainMenuTest, AVideoReportedReadyRebuildsThePlayRowOnTheNextFrame) {
    for (bool tutorialDone : {false, true}) {
        SCOPED_TRACE(tutorialDone);
        MoPubWrapper::_hasRewardedVideo = false;
        store().setBool("COMPLETED_TUTORIAL", tutorialDone);
        MainMenu* menu = showMenu();
        engine::Button* before = menu->getPlayButton();
        ASSERT_NE(before, nullptr);
        // Held, so that a rebuilt button cannot take the old one's address.
        before->retain();
        // The report may only leave a note for the menu. Replacing the buttons inside this call is
        // ruled out by the next check, and the rebuild shows after the frames run below.
        MoPubHelper::nativeOnRewardedVideoLoaded();
        EXPECT_EQ(menu->getPlayButton(), before); // not inside the platform's call
        run(0.1f);
        EXPECT_EQ(menu->getWatchVideoButton() != nullptr, tutorialDone);
        EXPECT_EQ(menu->getPlayButton() != before, tutorialDone);
        before->release();
    }
}

// Tapping the video button shows the advert, and its closing starts the match in both rounds. Only
// the bonus flag depends on whether the video was watched to the end.
TEST_F(MainMenuTest, PlayAfterAdvertStartsTheMatchWithTheBonusFlagWhenWatched) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        store().setBool("COMPLETED_TUTORIAL", true);
        MoPubWrapper::_hasRewardedVideo = true;
        platform->calls.clear();
        // matchesStarted is not reset between the two rounds, so each round compares with the
        // count it began with.
        const int before = matchesStarted;
        MainMenu* menu = showMenu();
        ASSERT_NE(menu->getWatchVideoButton(), nullptr);
        ASSERT_TRUE(tap(menu->getWatchVideoButton()));
        EXPECT_EQ(countCalls("showRewardedVideo"), 1);
        // A second tap finds no video ready and does nothing.
        tap(menu->getWatchVideoButton());
        EXPECT_EQ(countCalls("showRewardedVideo"), 1);

        // The phone's advert helper reports the end of the video.
        if (watched) MoPubHelper::nativeOnRewardedVideoCompleted();
        // The close report comes in both rounds, after the completion report if there is one. That
        // order lets the menu know about the bonus by the time it starts the match.
        MoPubHelper::nativeOnRewardedVideoClosed();
        run(0.15f);
        // The match must not start with the close report but a moment later: not yet after 0.15 s,
        // and by 0.25 s at the latest.
        EXPECT_EQ(matchesStarted, before);
        run(0.1f);
        EXPECT_EQ(matchesStarted, before + 1);
        EXPECT_EQ(User::WATCHED_BEGIN_VIDEO, watched);
        EXPECT_FALSE(static_cast<bool>(MoPubWrapper::rewardedVideoLoaded));
    }
}

// Puts the same question up four times and ends it by Back, by No and finally by Yes. Only Yes may
// ask the director to end.
TEST_F(MainMenuTest, BackAsksBeforeLeavingAndClosesTheQuestionAgain) {
    MainMenu* menu = showMenu();
    pressBack();
    Dialog* exit = menu->getExitDialog();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->getWidth(), 500);
    EXPECT_NE(findLabel(exit, "Are you sure you want to exit?"), nullptr);
    // Back never grants an advert.
    EXPECT_FALSE(MoPubWrapper::_hasRewardedVideo);

    // Half a second lets a dialog finish growing in before it is used, and later lets a closed one
    // finish leaving before the next is opened.
    run(0.5f);
    pressBack();
    // The menu forgets the dialog at the key press itself; no frame has to pass before the getter
    // returns null.
    EXPECT_EQ(menu->getExitDialog(), nullptr);
    run(0.5f);

    pressBack();
    run(0.5f);
    ASSERT_TRUE(tap(buttonTitled(menu->getExitDialog(), "No")));
    EXPECT_EQ(menu->getExitDialog(), nullptr);
    EXPECT_FALSE(director->isEndRequested());
    run(0.5f);

    pressBack();
    run(0.5f);
    ASSERT_TRUE(tap(buttonTitled(menu->getExitDialog(), "Yes")));
    EXPECT_TRUE(director->isEndRequested());
}

TEST_F(MainMenuTest, SettingsReturnToTheSameMenuByButtonOrBack) {
    MainMenu* menu = showMenu();
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey);
        // The handler is called without a sender, so it must not rely on one. The step after it
        // carries out the scene change.
        menu->settingsBtnHandler(nullptr);
        director->step(0.0f);
        auto* settings = dynamic_cast<SettingsMenu*>(director->getRunningScene());
        ASSERT_NE(settings, nullptr);
        EXPECT_NE(findLabel(settings, SettingsMenu::TITLE), nullptr);
        if (byKey) {
            pressBack();
        } else {
            ASSERT_TRUE(tap(engine::Vec2(WIDTH * 0.5f, 80.0f)));
        }
        // The menu under it never sees that Back.
        EXPECT_EQ(menu->getExitDialog(), nullptr);
        director->step(0.0f);
        EXPECT_EQ(director->getRunningScene(), menu);
        // A stack of one shows that the settings were laid over the menu and taken off again; the
        // first round would otherwise leave a scene behind for the second.
        EXPECT_EQ(director->getSceneStackSize(), 1u);
    }
}

// The same menu stays alive under the shop, so it has to notice the new skin when it comes back to
// the front and not when it is built.
TEST_F(MainMenuTest, SkinsButtonPushesTheShopAndTheMenuRedrawsTheWornSkinOnReturn) {
    MainMenu* menu = showMenu();
    engine::Button* skins = menu->getChangeSkinButton();
    ASSERT_NE(skins, nullptr);
    // Without a shop the button does nothing.
    tap(skins);
    director->step(0.0f);
    EXPECT_EQ(director->getRunningScene(), menu);
    // The worn skin's preview is the button's only child. The same check after the return makes
    // sure that the new preview replaces the old one and is not added on top.
    ASSERT_EQ(skins->getChildrenCount(), 1u);
    engine::Node* preview = skins->getChildren().front();
    // Held so that the redrawn preview cannot be given the old one's address.
    engine::KeepAlive oldPreview(preview);
    EXPECT_FLOAT_EQ(preview->getScale(), 0.19f);
    EXPECT_FLOAT_EQ(preview->getRotation(), 30.0f);

    MainMenu::setSkinsViewFactory([] { return engine::Scene::create(); });
    tap(skins);
    director->step(0.0f);
    EXPECT_NE(director->getRunningScene(), menu);
    // Back on the shop belongs to the shop, not to the menu underneath.
    pressBack();
    EXPECT_EQ(menu->getExitDialog(), nullptr);

    // The skin is changed while the shop covers the menu, as a choice made in the shop would do
    // it.
    User::CURR_SKIN_ID = 7;
    director->popScene();
    director->step(0.0f);
    ASSERT_EQ(director->getRunningScene(), menu);
    ASSERT_EQ(skins->getChildrenCount(), 1u);
    auto* shown = dynamic_cast<engine::Sprite*>(skins->getChildren().front());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, preview);
    const Mission* worn = MissionManager::instance().findBySkinId(7);
    ASSERT_NE(worn, nullptr);
    engine::Sprite* expected = SkinPreview::create(worn->skin);
    ASSERT_NE(expected, nullptr);
    // The texture alone could not tell apart two skins cut from one sheet, so the corner of the
    // rectangle is compared as well.
    EXPECT_EQ(shown->getTexture(), expected->getTexture());
    EXPECT_EQ(shown->getTextureRect().origin.x, expected->getTextureRect().origin.x);
    EXPECT_EQ(shown->getTextureRect().origin.y, expected->getTextureRect().origin.y);
}

TEST_F(MainMenuTest, AnUnlockFromTheLastMatchIsAnnouncedWhenTheMenuOpens) {
    MissionManager& missions = MissionManager::instance();
    // Skin 3's mission counts within one match; the menu clears such progress.
    store().setInt("MISSION_3", 42);
    // Has to come before showMenu(), since the menu looks for unlocks to announce as it opens. The
    // manager is shared by the process and the fixture does not clear it, so this mission stays
    // unlocked for later tests.
    missions.completeMission(24, true);
    MainMenu* menu = showMenu();
    EXPECT_EQ(missions.getProgress(3), 0);
    EXPECT_NE(findLabel(menu, "MISSION COMPLETE"), nullptr);
    EXPECT_NE(findLabel(menu, "Boo"), nullptr);
    // Announcing an unlock also takes it off the list; otherwise the next menu would announce it
    // again.
    EXPECT_TRUE(missions.getUnshown().empty());
}

TEST_F(MainMenuTest, AServerThatRefusesTheJoinHasItsReasonShownInTheMenusDialog) {
    testsupport::FakeServer server;
    ASSERT_TRUE(server.start());
    // The server answers HELLO with a request to join and the JOIN that follows with a refusal, so
    // the client goes through the whole exchange before it is turned away.
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})}, -1);
    server.onType(protocol::toServer::JOIN,
                  {protocol::encode(protocol::JoinRefused{protocol::refusal::FULL})}, -1);
    server.runInBackground();
    // The default server belongs to the whole process and the fixture does not restore it, so the
    // test keeps the old values and sets them back before its closing checks.
    const std::string savedHost = SocketWrapper::SERV_ADDR;
    const uint16_t savedPort = SocketWrapper::SERV_PORT;
    ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", server.port()));
    // The join's clock stands still: only the refusal can end the attempt.
    const testsupport::StillClock clock;
    MainMenu::setJoinClock(clock.function());
    MainMenu* menu = showMenu();
    ASSERT_TRUE(tap(menu->getOnlineButton()));
    run(1.1f);
    SocketWrapper::setDefaultServer(savedHost, savedPort);
    server.stop();
    EXPECT_FALSE(clock.jumped()) << "no refusal ended the attempt";
    EXPECT_TRUE(menu->isFailureShown());
    Dialog* failure = menu->getFailureDialog();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(findLabel(failure, JoinFlow::refusalText(protocol::refusal::FULL)), nullptr);
    // The general connection message must not appear beside or in place of the server's own
    // reason.
    EXPECT_EQ(findLabel(failure, "Failed to establish\nconnection with server"), nullptr);
}

TEST_F(MainMenuTest, BackDuringJoiningGivesTheJoinUpWithoutAskingToQuit) {
    const std::string savedHost = SocketWrapper::SERV_ADDR;
    const uint16_t savedPort = SocketWrapper::SERV_PORT;
    ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", testsupport::reservedSilentUdpPort()));
    int64_t fakeNow = 0;
    MainMenu::setJoinClock([&fakeNow] { return fakeNow += 1000; });
    MainMenu* menu = showMenu();
    ASSERT_TRUE(tap(menu->getOnlineButton()));
    run(0.5f); // "Joining Game" is up, the attempt a second away
    // Back arrives half a second after the tap, while the attempt is still waiting for its
    // one-second delay.
    pressBack();
    EXPECT_EQ(menu->getExitDialog(), nullptr);
    // The attempt never runs: no failure follows.
    run(1.5f);
    // The clock writes to a local variable of this test, so it is taken out while that variable
    // still exists.
    MainMenu::setJoinClock(nullptr);
    SocketWrapper::setDefaultServer(savedHost, savedPort);
    // Two seconds have passed since the tap, twice the delay, so an attempt that was still
    // scheduled would have run and put up its failure by now.
    EXPECT_FALSE(menu->isFailureShown());
    EXPECT_EQ(Dialog::topmost(menu), nullptr);
    // With nothing up, Back asks again.
    pressBack();
    EXPECT_NE(menu->getExitDialog(), nullptr);
}

TEST_F(MainMenuTest, OnlineReportsTheFailedConnectionAndOkClosesIt) {
    // Nobody answers on a reserved local port, and the join's clock jumps a second per look, so
    // its window runs out at once.
    const std::string savedHost = SocketWrapper::SERV_ADDR;
    const uint16_t savedPort = SocketWrapper::SERV_PORT;
    ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", testsupport::reservedSilentUdpPort()));
    int64_t fakeNow = 0;
    // Every look at this clock adds 1000, so the join's time limit is used up after a few looks
    // without any real waiting.
    MainMenu::setJoinClock([&fakeNow] { return fakeNow += 1000; });
    MainMenu* menu = showMenu();
    ASSERT_TRUE(tap(menu->getOnlineButton()));
    run(1.1f); // the attempt starts a second after the "Joining Game" dialog
    MainMenu::setJoinClock(nullptr);
    SocketWrapper::setDefaultServer(savedHost, savedPort);
    EXPECT_TRUE(menu->isFailureShown());
    Dialog* failure = menu->getFailureDialog();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(findLabel(failure, "Failed to establish\nconnection with server"), nullptr);
    // The failure dialog gets its time to grow in before its button is tapped.
    run(0.5f);
    ASSERT_TRUE(tap(buttonTitled(failure, "Ok")));
    EXPECT_FALSE(menu->isFailureShown());
    EXPECT_EQ(menu->getFailureDialog(), nullptr);
    run(0.5f);

    // The leaderboard button opens the leaderboard.
    ASSERT_TRUE(tap(menu->getLeaderboardButton()));
    EXPECT_EQ(countCalls("showLeaderboard"), 1);
}
