#pragma once

#include "engine/base/Math.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Scene.h"
#include "engine/ui/EditBox.h"
#include "game/menus/DialogSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Button;
class EventListenerKeyboard;
class Label;
class Node;
class Ref;
class Sprite;
class VideoPlayer;
} // namespace engine

class IOEditBox;

// The scene the player sees after the loading screen and after every match: a nickname box,
// the play row (with a second play button after a rewarded video when one is ready), the skins
// button showing the worn skin, the leaderboard button, an "Online" button, the settings gear
// and the figures of the last and the best match. Building it clears the per-match mission
// progress, announces unlocked skins, considers the rate-us prompt and lets an interstitial
// advert through when one is due. The Back key closes the open prompt, or asks whether to
// leave the game.
//
// A new menu is built every time the game shows it; nothing of an earlier one survives except
// the profile, the settings store and the missions.
class MainMenu : public engine::Scene, public engine::EditBoxDelegate {
public:
    // ---- layout ----
    static constexpr int MIDDLE_VERTICAL_PADDING = 45;
    static constexpr int BUTTON_HORIZ_PADDING = 25;
    static constexpr const char* NAME_PLACEHOLDER = "Enter Nickname";
    static constexpr int NAME_FONT_SIZE = 28;
    static constexpr engine::Color3B PLACEHOLDER_COLOUR{160, 160, 160};
    static constexpr int KEYBOARD_PRIORITY = 2;
    static constexpr int DIALOG_LAYER_Z = 10;

    // ---- the how-to-play video (seconds) ----
    static constexpr float BOMB_TUTORIAL_LEN = 8.168f;
    static constexpr float BOOST_TUTORIAL_LEN = 8.184f;
    static constexpr float TUTORIAL_VIDEO_LEN = 16.352f;
    // The video is rewound a little before its end, not at TUTORIAL_VIDEO_LEN.
    static constexpr float TUTORIAL_VIDEO_RESTART = 16.3f;
    static constexpr const char* TUTORIAL_VIDEO_FILE = "tutorial_video.mp4";
    static constexpr const char* TUTORIAL_TEXT_NAME = "tutorialText";

    // ---- the prompts ----
    static constexpr float REWARDED_START_DELAY = 0.2f;
    // Settings-store keys written here.
    static constexpr const char* TIME_INSTALLED_KEY = "TIME_INSTALLED";
    static constexpr const char* RATE_US_TIMES_SHOWN_KEY = "RATE_US_TIMES_SHOWN";
    static constexpr const char* HAS_DISMISSED_RATE_US_KEY = "HAS_DISMISSED_RATE_US";
    static constexpr const char* TIME_RATE_US_DISMISSED_KEY = "TIME_RATE_US_DISMISSED";
    static constexpr const char* HAS_PLAYED_KEY = "HAS_PLAYED";

    // Names of the elements, for finding them (tests, the screenshot tools).
    static constexpr const char* ONLINE_BUTTON_NAME = "onlineButton";
    static constexpr const char* SETTINGS_BUTTON_NAME = "settingsButton";
    // The gear in the top-right corner that opens the settings.
    static constexpr const char* SETTINGS_BTN = "settings_btn.png";
    static constexpr const char* SETTINGS_BTN_PRESSED = "settings_btn_pressed.png";
    static constexpr float SETTINGS_BUTTON_MARGIN = 24.0f;
    static constexpr const char* STATS_PANEL_NAME = "statsPanel";
    // The menu is laid out for at least this width; a narrower window shows all of it scaled
    // down and centred.
    static constexpr float LAYOUT_MIN_WIDTH = 1280.0f;
    // The size the menu's elements are laid out in for a visible size.
    static engine::Size layoutSize(const engine::Size& visible);

    // What the skins button opens; unset, the button does nothing. The skin shop registers it.
    using SceneFactory = std::function<engine::Scene*()>;
    static void setSkinsViewFactory(SceneFactory factory);
    // What play leads to; unset, a new offline match.
    static void setOfflineMatchFactory(SceneFactory factory);
    // The wall clock the Online control's join measures its window with; unset, the steady
    // clock. Tests pass one that jumps, so a join nobody answers fails without waiting.
    static void setJoinClock(std::function<int64_t()> clock);
    // The Unix clock (seconds) the menu dates the install and the rate-us schedule by; unset,
    // the system's. Tests pass one that ticks between reads, as a slow build on a loaded
    // machine does.
    static void setCalendarClock(std::function<int64_t()> clock);

    static MainMenu* create();
    // The menu as the scene to run or replace with.
    static engine::Scene* createScene();
    // The menu a match returns to, told how long the match lasted. After a match the menu puts
    // at most one thing in front of the player: a newly unlocked skin, else a due rate-us
    // prompt, else an interstitial, and an interstitial only after a match of at least
    // MIN_MATCH_FOR_ADVERT seconds. A prompt held back stays due for the next menu.
    static constexpr float MIN_MATCH_FOR_ADVERT = 30.0f;
    static engine::Scene* createSceneAfterMatch(float matchSeconds);
    static MainMenu* createAfterMatch(float matchSeconds);

    MainMenu();
    ~MainMenu() override;
    bool init() override;

    // Each time the menu runs again (after the skins view or the settings are popped).
    void onEnter() override;
    // A resized window: every element goes to its place for the new size.
    void onVisibleSizeChanged(const engine::Size& visible) override;

    // ---- own operations ----
    void initPrimaryButtons();
    void updateChangeSkin();
    void changeSkinHandler(engine::Ref* sender);
    void onOfflineClick();
    void showLeaderboard();
    void settingsBtnHandler(engine::Ref* sender);
    void exitGameHandler(engine::Ref* sender);
    // Starts online play through the join flow; a failed attempt shows the failure dialog.
    void joinGameHandler(engine::Ref* sender);
    void startGame();
    void sendToGame();

    // ---- the Back key ----
    void onKeyPressed(engine::KeyCode key);
    void showExitDialog();
    void hideExitDialog();

    // ---- online ----
    void showConnectionFailed();
    // The same dialog with the server's own reason, when it refused the join.
    void showConnectionFailed(const std::string& text);
    void confirmFailedConnection();

    // ---- the how-to-play dialog ----
    void createTutorialDialog();
    engine::VideoPlayer* initTutorialVideo();
    void showTutorialDialogPart1();
    void showTutorialDialogPart2();
    void restartVideo();
    void hideTutorialDialog();
    void destroyTutorialVideo();
    // Back on the tutorial: closes it and returns to the menu instead of playing.
    void cancelTutorial();

    // ---- update and rate-us prompts ----
    void checkIfUpdateNeeded();
    // The same at a given time (Unix seconds).
    void checkIfUpdateNeeded(int64_t nowUnixSeconds);
    void checkIfRateUsShouldShow();
    // The same at a given time (Unix seconds).
    void checkIfRateUsShouldShow(int64_t nowUnixSeconds);
    void showRateUsDialog();
    void hideRateUsDialog();
    void showUpdateDialog(bool force);
    void hideUpdateDialog();
    static bool checkIfForceUpdate(unsigned version);
    static bool isBadVersion(unsigned version);

    // ---- play after a rewarded video ----
    void setRewardedVideoCallbacks();
    void showRewardVideo();
    void onRewardedVideoComplete(bool completed, int amount);

    // ---- name entry (the name box's outer delegate) ----
    void editBoxReturn(engine::EditBox* editBox) override;
    void editBoxEditingDidEnd(engine::EditBox* editBox) override;

    // ---- reading back ----
    const std::string& getNameText() const { return _nameText; }
    IOEditBox* getNameBox() const { return _nameBox; }
    engine::Button* getPlayButton() const { return _playButton; }
    engine::Button* getWatchVideoButton() const { return _watchVideoButton; }
    engine::Button* getLeaderboardButton() const { return _leaderboardButton; }
    engine::Button* getChangeSkinButton() const { return _changeSkinButton; }
    engine::Button* getOnlineButton() const { return _onlineButton; }
    engine::Button* getSettingsButton() const { return _settingsButton; }
    engine::Sprite* getLogo() const { return _logo; }
    engine::Sprite* getStatsPanel() const { return _statsPanel; }
    engine::Sprite* getBackground() const { return _background; }
    // The node holding every element but the floor and the dialogs.
    engine::Node* getContent() const { return _content; }
    // The dialogs while they are open (not hidden), else null.
    Dialog* getExitDialog() const { return openOrNull(_exitDialog); }
    Dialog* getTutorialDialog() const { return openOrNull(_tutorialDialog); }
    Dialog* getRateUsDialog() const { return openOrNull(_rateUsDialog); }
    Dialog* getUpdateDialog() const { return openOrNull(_updateDialog); }
    Dialog* getFailureDialog() const { return openOrNull(_failureDialog); }
    engine::VideoPlayer* getTutorialVideo() const { return _tutorialVideo; }
    bool isTutorialOpen() const { return _tutorialOpen; }
    bool isFailureShown() const { return _failureShown; }
    bool isLeaving() const { return _leaving; }
    engine::EventListenerKeyboard* getKeyboardListener() const { return _keyboardListener; }

private:
    static SceneFactory& offlineMatchFactory();
    // Now on the calendar clock (Unix seconds).
    static int64_t calendarNow();
    // Tags of the tutorial's timed actions on the menu.
    static constexpr int TUTORIAL_CAPTION_TAG = 7301;
    static constexpr int TUTORIAL_VIDEO_TAG = 7302;

    // Construction steps.
    void buildBackground();
    void buildContent();
    // The content node (the menu itself before there is one).
    engine::Node* content();
    void buildLogo();
    void buildChangeSkinButton();
    void buildNameBox();
    void buildOnlineButton();
    void buildSettingsButton();
    // Builds the play row and the leaderboard button anew for the current advert and tutorial
    // state.
    void rebuildPrimaryButtons();
    void buildStatsPanel();
    // Positions of everything, for a visible size; run at the end of the build and on resize.
    void placeElements(const engine::Size& visible);
    void placePrimaryButtons();
    void installKeyboardListener();
    void removeKeyboardListener();

    // A button of three pictures (the pressed one also when disabled) calling `tap`.
    static engine::Button* makeImageButton(const std::string& normal, const std::string& pressed,
                                           const std::string& disabled, std::function<void()> tap);
    // The tiled floor over the visible area.
    static engine::Sprite* makeTiledBackground();
    // Shows the placeholder again, or the typed name, after editing ended.
    void takeName();
    static Dialog* openOrNull(const DialogSlot& slot) {
        return slot.isOpen() ? slot.get() : nullptr;
    }
    // Runs `work` on the menu's own action queue (next frame, main thread) after `delay`,
    // unless the menu is gone by then: the platform keeps its callbacks as long as it likes.
    void runLater(float delay, std::function<void()> work, int tag = 0);
    std::weak_ptr<bool> aliveToken() const { return _alive; }
    // Ends the tutorial's caption and video timers.
    void stopTutorialTimers();

    std::string _nameText;
    IOEditBox* _nameBox = nullptr;
    engine::Button* _playButton = nullptr;
    engine::Button* _watchVideoButton = nullptr;
    engine::Button* _leaderboardButton = nullptr;
    engine::Button* _changeSkinButton = nullptr;
    engine::Button* _onlineButton = nullptr;
    engine::Button* _settingsButton = nullptr;
    engine::Sprite* _background = nullptr;
    engine::Sprite* _logo = nullptr;
    engine::Sprite* _statsPanel = nullptr;
    engine::Node* _content = nullptr;
    engine::Label* _skinsCaption = nullptr;
    engine::EventListenerKeyboard* _keyboardListener = nullptr; // one reference while set
    engine::EventListenerKeyboard* _tutorialKeys = nullptr;     // one reference while set

    DialogSlot _exitDialog;
    DialogSlot _tutorialDialog;
    engine::VideoPlayer* _tutorialVideo = nullptr; // one reference while set
    engine::Sprite* _tutorialCover = nullptr;      // a child while the tutorial is up
    engine::Sprite* _floor = nullptr;              // the menu's own tiled floor
    bool _tutorialOpen = false;
    DialogSlot _updateDialog;
    bool _updateForced = false;
    DialogSlot _rateUsDialog;
    DialogSlot _failureDialog;
    // Set when the menu follows a match: how long it lasted. The rate-us prompt waits while
    // `_holdPrompts` is set (an unlock is announced after the match).
    std::optional<float> _afterMatch;
    bool _holdPrompts = false;
    bool _failureShown = false;

    // Set once play has been chosen: a second tap, a late video callback or the tutorial's
    // close button cannot start a second match.
    bool _leaving = false;
    bool _matchStarted = false;
    // Lives as long as the menu; callbacks the platform keeps check it before touching us.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
