// The prompts that interrupt or extend the way into a match: the how-to-play dialog with its
// looping video, the rate-us prompt and its schedule, the update dialog and its version tests,
// and play after a rewarded video.
#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/VideoPlayer.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/menus/MainMenu.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlayStoreHelper.h"

using engine::Color3B;
using engine::Color4B;
using engine::Size;
using engine::Vec2;

namespace {

// The first caption is built from the bomb pair in createTutorialDialog; after that,
// showTutorialDialogPart2 and showTutorialDialogPart1 swap text and colour together, so each pair
// of strings must stay matched with its own colour.
constexpr Color4B BOMB_CAPTION_COLOUR{255, 136, 55, 255};
constexpr Color4B BOOST_CAPTION_COLOUR{123, 78, 163, 255};
constexpr const char* BOMB_SPECIAL_1 = "bombs ";
constexpr const char* BOMB_SPECIAL_2 = "blast away enemies!";
constexpr const char* BOOST_SPECIAL_1 = "boost ";
constexpr const char* BOOST_SPECIAL_2 = "evade enemy bombs!";
constexpr const char* CLOSE_BUTTON = "close_dialog_btn.png";
constexpr const char* CLOSE_BUTTON_PRESSED = "close_dialog_btn_pressed.png";
// Used both for the player's content size and for the row reserved in the dialog; sharing one
// constant keeps the picture and its row the same size.
constexpr Size TUTORIAL_VIDEO_SIZE{660.0f, 360.0f};

constexpr Color4B PROMPT_TITLE_COLOUR{224, 135, 39, 255};
constexpr Color4B RATE_US_TEXT_COLOUR{80, 80, 80, 255};
constexpr Color3B NOT_NOW_COLOUR{130, 130, 130};
constexpr Color4B UPDATE_TEXT_COLOUR{120, 120, 120, 255};
constexpr Color3B LATER_COLOUR{120, 120, 120};
constexpr Color3B UPDATE_TINT{103, 203, 48};

} // namespace

// ---- the how-to-play dialog ----

void MainMenu::createTutorialDialog() {
    // 1. A fresh floor over the whole menu, under the dialog.
    _tutorialCover = makeTiledBackground();
    // Layer 6 puts the cover below DIALOG_LAYER_Z (10). `_background` follows whichever floor is
    // on top, and cancelTutorial points it back at `_floor`.
    if (_tutorialCover) {
        addChild(_tutorialCover, 6);
        _background = _tutorialCover;
    }
    // 2.
    if (_tutorialVideo) _tutorialVideo->release();
    // A player left from an earlier showing has been released by now. The call also starts
    // playback and queues the first rewind, and the reference taken next is the one
    // destroyTutorialVideo gives back.
    _tutorialVideo = initTutorialVideo();
    if (_tutorialVideo) _tutorialVideo->retain();

    // 3.
    Dialog* dialog = Dialog::create(this, 800, 20);
    if (!dialog) return;
    dialog->addText("How To Play", 32, Res::HEADER_TXT_COL, engine::TextHAlignment::CENTER, "",
                    16.0f);
    // Without a player the dialog is still built, with the heading and caption alone.
    if (_tutorialVideo) dialog->addNode(_tutorialVideo, TUTORIAL_VIDEO_SIZE, 1.0f, 16.0f);
    dialog
        ->addTutorialText(BOMB_SPECIAL_1, BOMB_SPECIAL_2, 28, 28, BOMB_CAPTION_COLOUR,
                          TUTORIAL_TEXT_NAME, 16.0f)
        ->addGap(Size(0.0f, 1.0f), 16.0f)
        ->show();
    _tutorialDialog.set(dialog);

    // 4. Closing the tutorial is the way into the first match.
    engine::Button* close =
        makeImageButton(CLOSE_BUTTON, CLOSE_BUTTON_PRESSED, CLOSE_BUTTON, [this] { sendToGame(); });
    if (close) {
        // Anchored at three quarters and placed on the panel's top-right corner, the button lies
        // mostly inside the panel, with a quarter of its width and height sticking out.
        close->setAnchorPoint(Vec2(0.75f, 0.75f));
        close->setScale(1.2f);
        const Size panel = dialog->getContentSize();
        close->setPosition(panel.width, panel.height);
        dialog->addChild(close);
    }

    // 5, 6.
    _tutorialOpen = true;
    // The bomb caption is already showing, so the first change is to the boost one. The two
    // captions then take turns: 8.168 s + 8.184 s = 16.352 s, which is TUTORIAL_VIDEO_LEN.
    runLater(
        BOMB_TUTORIAL_LEN, [this] { showTutorialDialogPart2(); }, TUTORIAL_CAPTION_TAG);

    // Back cancels the tutorial (the menu's own Back handling was removed with play).
    if (!_tutorialKeys) {
        // The listener is kept by its own reference until stopTutorialTimers removes and releases
        // it. The null test above keeps a second one from being registered.
        _tutorialKeys = engine::EventListenerKeyboard::create();
        _tutorialKeys->retain();
        _tutorialKeys->onKeyPressed = [this](engine::KeyCode key) {
            if (key != engine::KeyCode::KEY_BACK || !_tutorialOpen || _matchStarted) return;
            // A Back press meant for another scene running on top of the menu must not close the
            // tutorial underneath.
            if (engine::Director::getInstance()->getRunningScene() != this) return;
            cancelTutorial();
        };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
            _tutorialKeys, KEYBOARD_PRIORITY);
    }
}

// Returns a player that is already playing, or null if none could be made. The caller has to
// retain it. The rewind timer runs on the menu rather than on the player, which is why
// restartVideo tests `_tutorialVideo` first.
engine::VideoPlayer* MainMenu::initTutorialVideo() {
    engine::VideoPlayer* video = engine::VideoPlayer::create();
    if (!video) return nullptr;
    video->setContentSize(TUTORIAL_VIDEO_SIZE);
    video->setAnchorPoint(Vec2(0.5f, 1.0f));
    video->setFileName(TUTORIAL_VIDEO_FILE);
    video->play();
    runLater(
        TUTORIAL_VIDEO_RESTART, [this] { restartVideo(); }, TUTORIAL_VIDEO_TAG);
    return video;
}

// Each rewind queues the next, so the loop goes on until the TUTORIAL_VIDEO_TAG actions are
// stopped or `_tutorialVideo` becomes null.
void MainMenu::restartVideo() {
    if (!_tutorialVideo) return;
    _tutorialVideo->seekTo(0.0f);
    _tutorialVideo->play();
    runLater(
        TUTORIAL_VIDEO_RESTART, [this] { restartVideo(); }, TUTORIAL_VIDEO_TAG);
}

void MainMenu::showTutorialDialogPart1() {
    if (Dialog* dialog = _tutorialDialog.get())
        dialog->switchTutorialText(BOMB_SPECIAL_1, BOMB_SPECIAL_2, TUTORIAL_TEXT_NAME,
                                   BOMB_CAPTION_COLOUR);
    // Queued even when the slot holds no dialog; the caption cycle ends only when its tagged
    // action is stopped.
    runLater(
        BOMB_TUTORIAL_LEN, [this] { showTutorialDialogPart2(); }, TUTORIAL_CAPTION_TAG);
}

void MainMenu::showTutorialDialogPart2() {
    if (Dialog* dialog = _tutorialDialog.get())
        dialog->switchTutorialText(BOOST_SPECIAL_1, BOOST_SPECIAL_2, TUTORIAL_TEXT_NAME,
                                   BOOST_CAPTION_COLOUR);
    runLater(
        BOOST_TUTORIAL_LEN, [this] { showTutorialDialogPart1(); }, TUTORIAL_CAPTION_TAG);
}

// Closes the dialog only. The timers, the key listener and the video are left alone, so
// cancelTutorial deals with those itself.
void MainMenu::hideTutorialDialog() {
    _tutorialDialog.hide();
    _tutorialOpen = false;
}

// Gives back the reference taken in createTutorialDialog. Setting null makes a repeated call do
// nothing and ends the rewind loop at its next turn.
void MainMenu::destroyTutorialVideo() {
    if (_tutorialVideo) _tutorialVideo->release();
    _tutorialVideo = nullptr;
}

// Takes down the tutorial's Back listener along with both timers. Clearing the pointer lets a
// later createTutorialDialog register a new one.
void MainMenu::stopTutorialTimers() {
    stopAllActionsByTag(TUTORIAL_CAPTION_TAG);
    stopAllActionsByTag(TUTORIAL_VIDEO_TAG);
    if (_tutorialKeys) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_tutorialKeys);
        _tutorialKeys->release();
        _tutorialKeys = nullptr;
    }
}

// Undoes what startGame and createTutorialDialog set up, so that play can be chosen again. The
// timers go first, so no caption change or rewind comes due on a tutorial being dismantled, and
// the video is stopped while the menu still holds its reference.
void MainMenu::cancelTutorial() {
    if (!_tutorialOpen || _matchStarted) return;
    stopTutorialTimers();
    hideTutorialDialog();
    if (_tutorialVideo) _tutorialVideo->stop();
    destroyTutorialVideo();
    if (_tutorialCover) {
        _tutorialCover->removeFromParent();
        _tutorialCover = nullptr;
    }
    // The cover has just been detached, so `_background` must not go on pointing at it.
    _background = _floor;
    // startGame returns at once while this is set; clearing it is what makes the play button work
    // again.
    _leaving = false;
    if (_playButton) {
        _playButton->setEnabled(true);
        _playButton->setBright(true);
    }
    // startGame removed the menu's own listener, so Back would do nothing on the menu without
    // this.
    installKeyboardListener();
}

// ---- update and rate-us prompts ----

void MainMenu::checkIfUpdateNeeded() {
    checkIfUpdateNeeded(calendarNow());
}

void MainMenu::checkIfUpdateNeeded(int64_t nowUnixSeconds) {
    const auto version = static_cast<unsigned>(PlayStoreHelper::getAppVersionCode());
    // A version below UPDATE_NEW_VERSION ends here and gets no rate-us check; one equal to it goes
    // on.
    if (version < Config::UPDATE_NEW_VERSION) return;
    checkIfRateUsShouldShow(nowUnixSeconds);
}

void MainMenu::checkIfRateUsShouldShow() {
    checkIfRateUsShouldShow(calendarNow());
}

void MainMenu::checkIfRateUsShouldShow(int64_t nowUnixSeconds) {
    // The count goes up in hideRateUsDialog, so it measures dismissals, not openings. The cast
    // makes a negative count very large, which also ends the prompts.
    if (User::HAS_RATED ||
        static_cast<uint32_t>(User::RATE_US_TIMES_SHOWN) > Config::RATE_US_SHOW_LIMIT) {
        return;
    }
    // A held-back prompt keeps its pending mark, so a later menu can open it. Opening does not
    // clear the mark either; dismissing does.
    if (User::RATE_US_PENDING) {
        if (!_holdPrompts) showRateUsDialog();
        return;
    }
    // Becoming due only marks the prompt; it opens at the next menu, after the next match.
    const double now = User::profileClock(nowUnixSeconds);
    // The first wait runs from the install, later ones from the last dismissal, each with its own
    // delay. Both `now` and the dismissal time come from User::profileClock, so they can be
    // subtracted.
    const double elapsed = User::HAS_DISMISSED_RATE_US ? now - User::TIME_RATE_US_DISMISSED
                                                       : now - User::TIME_INSTALLED;
    const double delay = User::HAS_DISMISSED_RATE_US ? Config::RATE_US_INTERVAL_DELAY
                                                     : Config::RATE_US_INITIAL_DELAY;
    // The wait must be exceeded: with a delay of 100, an elapsed 100 is not yet due and 101 is.
    if (elapsed > delay) User::RATE_US_PENDING = true;
}

void MainMenu::showRateUsDialog() {
    if (_rateUsDialog.isOpen()) return;
    Dialog* dialog = Dialog::create(this, 650, 0);
    if (!dialog) return;
    dialog
        ->addText("Rate Zorvo", 32, PROMPT_TITLE_COLOUR, engine::TextHAlignment::CENTER, "", 16.0f)
        ->addGap(Size(0.0f, 1.0f), 16.0f)
        ->addText("We would love your feedback! How\n would you rate Zorvo", 22,
                  RATE_US_TEXT_COLOUR, engine::TextHAlignment::CENTER, Dialog::RATE_US_MESSAGE_NAME,
                  16.0f)
        ->addGap(Size(0.0f, 1.0f), 16.0f)
        ->generateRateUsStars()
        ->addTextBtn([this] { hideRateUsDialog(); }, "Not now", 23, NOT_NOW_COLOUR, true,
                     Dialog::RATE_US_DISMISS_NAME)
        // "Not now"; a prompt already rated closes on its own.
        ->setBackAction([this] { hideRateUsDialog(); })
        ->show();
    // Recording the dialog is what lets the isOpen test at the top refuse a second prompt.
    _rateUsDialog.set(dialog);
}

void MainMenu::hideRateUsDialog() {
    // Only a prompt still up can be dismissed; one that was rated closes on its own.
    if (!_rateUsDialog.isOpen() || User::HAS_RATED) return;
    engine::SettingsStore& store = engine::SettingsStore::shared();
    // Each value goes both to User, which the schedule reads during this run, and to the settings
    // store.
    ++User::RATE_US_TIMES_SHOWN;
    store.setInt(RATE_US_TIMES_SHOWN_KEY, User::RATE_US_TIMES_SHOWN);
    User::HAS_DISMISSED_RATE_US = true;
    store.setBool(HAS_DISMISSED_RATE_US_KEY, true);
    User::TIME_RATE_US_DISMISSED = User::profileClock(calendarNow());
    store.setDouble(TIME_RATE_US_DISMISSED_KEY, User::TIME_RATE_US_DISMISSED);
    store.flush();
    // With the mark cleared, the next check measures RATE_US_INTERVAL_DELAY from the dismissal
    // time just written.
    User::RATE_US_PENDING = false;
    _rateUsDialog.hide();
}

// `force` picks the wording and decides whether there is a way out: only the optional form gets
// "Later" and a back action.
void MainMenu::showUpdateDialog(bool force) {
    if (_updateDialog.isOpen()) return;
    Dialog* dialog = Dialog::create(this, 520, 0);
    if (!dialog) return;
    dialog->addText("Update Available!", 30, PROMPT_TITLE_COLOUR)
        ->addGap(Size(0.0f, 1.0f), 16.0f)
        ->addText(force ? "You must update to the latest version to play."
                        : "Please update to the latest \nversion to play.",
                  22, UPDATE_TEXT_COLOUR)
        ->addBtnWithDimen(
            [] {
                // The target is read when the button is tapped, not when the dialog is built. An
                // empty id uses the call that takes no id.
                if (!Config::UPDATE_TARGET_APP_ID.empty()) {
                    PlayStoreHelper::sendToPlayStoreWithID(Config::UPDATE_TARGET_APP_ID.c_str());
                } else {
                    PlayStoreHelper::sendToPlayStore();
                }
            },
            "Update", 24, 200, 75, UPDATE_TINT, true, "", 16.0f);
    if (force) {
        dialog->addGap(Size(0.0f, 1.0f), 16.0f);
    } else {
        dialog->addTextBtn([this] { hideUpdateDialog(); }, "Later", 20, LATER_COLOUR, true, "");
        dialog->setBackAction([this] { hideUpdateDialog(); });
    }
    // A forced update has no back action: it takes Back and stays.
    dialog->show();
    _updateDialog.set(dialog);
    // hideUpdateDialog reads this and refuses to close a forced dialog.
    _updateForced = force;
}

void MainMenu::hideUpdateDialog() {
    if (_updateForced) return;
    _updateDialog.hide();
}

bool MainMenu::isBadVersion(unsigned version) {
    for (int32_t bad : Config::UPDATE_BAD_VERSIONS) {
        // Version codes are compared as unsigned, so the signed list entries are converted first.
        // An empty list matches nothing.
        if (static_cast<unsigned>(bad) == version) return true;
    }
    return false;
}

// With a minimum of 50 and 53 listed as bad, 49 and 53 are forced while 50 and 52 are not.
bool MainMenu::checkIfForceUpdate(unsigned version) {
    return version < Config::UPDATE_MIN_VERSION || isBadVersion(version);
}

// ---- play after a rewarded video ----

void MainMenu::setRewardedVideoCallbacks() {
    // The callback sits in a static of MoPubWrapper and can outlive this menu, so it tests the
    // token before touching `this`.
    std::weak_ptr<bool> alive = aliveToken();
    MoPubWrapper::rewardedVideoLoaded = [this, alive] {
        if (alive.expired()) return;
        // The platform may call from anywhere in the frame; the row is rebuilt in the next one.
        runLater(0.0f, [this] {
            // Tested when the queued work runs, because play may have been chosen since the advert
            // loaded.
            if (!User::COMPLETED_TUTORIAL || _leaving) return;
            rebuildPrimaryButtons();
        });
    };
}

void MainMenu::showRewardVideo() {
    if (!MoPubWrapper::_hasRewardedVideo || _leaving) return;
    std::weak_ptr<bool> alive = aliveToken();
    // Replaces any callback left by an earlier menu, and must be set before the video is shown so
    // that its result has somewhere to go.
    MoPubWrapper::rewardedVideoCallback = [this, alive](bool completed, int amount) {
        if (alive.expired()) return;
        onRewardedVideoComplete(completed, amount);
    };
    MoPubWrapper::showRewardedVideo();
}

void MainMenu::onRewardedVideoComplete(bool completed, int) {
    // The match starts whether or not the video was watched to the end; `completed` only sets
    // WATCHED_BEGIN_VIDEO. The `_leaving` test comes after the delay because the player can tap
    // play during it, and that match's flag must not be overwritten.
    runLater(REWARDED_START_DELAY, [this, completed] {
        if (_leaving) return;
        User::WATCHED_BEGIN_VIDEO = completed;
        startGame();
    });
}
