/*
 * Builds the start screen and reacts to its buttons, its name field and the Back key. init loads
 * the profile, creates the elements, places them and then decides which prompts, announcements and
 * adverts appear. Except for the floor and the tutorial cover, the elements shown here hang under
 * one content node, which placeElements lays out and shrinks to fit whenever the visible size
 * changes. Other screens are reached through factories kept in function-local statics, so they are
 * set once and shared by later menus. Delayed work goes through runLater, which checks that the
 * menu still exists before running it.
 */
#include "game/menus/MainMenu.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/Clock.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/VideoPlayer.h"
#include "game/app/GameSounds.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/menus/SettingsMenu.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlayServicesWrapper.h"
#include "game/progression/MissionManager.h"
#include "game/progression/SkinPreview.h"
#include "game/ui/IOEditBox.h"
#include "game/ui/TextButton.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

// The static is built on the first call, so a setter may run at any point of start-up without
// depending on the order in which globals are initialised. It starts out empty, and
// changeSkinHandler checks for that.
MainMenu::SceneFactory& skinsViewFactory() {
    static MainMenu::SceneFactory factory;
    return factory;
}

MainMenu::SceneFactory& offlineMatchFactoryRef() {
    static MainMenu::SceneFactory factory;
    return factory;
}

// Empty means "use the real clock"; calendarNow makes that choice on every call.
std::function<int64_t()>& calendarClock() {
    static std::function<int64_t()> clock;
    return clock;
}

// The stats panel's texts.
constexpr int HEADING_SIZE = 22;
constexpr int CAPTION_SIZE = 18;
constexpr Color4B MENU_CAPTION_COLOUR{169, 171, 174, 255};
constexpr Color4B VALUE_COLOUR{249, 136, 28, 255};
constexpr float PANEL_LEFT = 24.0f;
constexpr float VALUE_GAP = 30.0f;

// The "Online" button: the main button style, below the play row.
constexpr Size ONLINE_BUTTON_SIZE{260.0f, 70.0f};
constexpr Color3B ONLINE_TINT{72, 160, 220};
constexpr int ONLINE_FONT_SIZE = 28;
// Measured from the lower edge of the play button to the upper edge of this one, not between their
// centres.
constexpr float ONLINE_GAP = 24.0f;

constexpr Color3B EXIT_NO_TINT{229, 40, 80};
constexpr Color3B EXIT_YES_TINT{103, 203, 48};

// Returns null when the label cannot be made, so callers test the result before they position or
// add it.
Label* menuLabel(const std::string& text, int size, const Color4B& colour) {
    Label* label = Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(size));
    if (label) label->setTextColor(colour);
    return label;
}

} // namespace

// Setting an empty function turns a tap on the skin button into a sound without a scene change.
void MainMenu::setSkinsViewFactory(SceneFactory factory) {
    skinsViewFactory() = std::move(factory);
}

void MainMenu::setOfflineMatchFactory(SceneFactory factory) {
    offlineMatchFactoryRef() = std::move(factory);
}

// Hands out the stored function itself, not a copy. It may be empty, and calling an empty
// std::function throws, so test it first.
MainMenu::SceneFactory& MainMenu::offlineMatchFactory() {
    return offlineMatchFactoryRef();
}

// The clock stays in force for menus created later, until it is replaced; an empty function brings
// the engine's clock back.
void MainMenu::setCalendarClock(std::function<int64_t()> clock) {
    calendarClock() = std::move(clock);
}

int64_t MainMenu::calendarNow() {
    const std::function<int64_t()>& clock = calendarClock();
    return clock ? clock() : engine::clock::unixSeconds();
}

MainMenu* MainMenu::create() {
    return engine::createNode<MainMenu>();
}

engine::Scene* MainMenu::createScene() {
    return create();
}

// The match length has to be set before init, which reads it for the held prompts and the advert,
// so the creation steps are written out here. The new object starts with one reference: a failed
// init releases it, a successful one leaves it to the autorelease pool.
MainMenu* MainMenu::createAfterMatch(float matchSeconds) {
    auto* menu = new MainMenu();
    menu->_afterMatch = matchSeconds;
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

engine::Scene* MainMenu::createSceneAfterMatch(float matchSeconds) {
    return createAfterMatch(matchSeconds);
}

MainMenu::MainMenu() = default;

MainMenu::~MainMenu() {
    *_alive = false;
    // The listeners call into this menu; none may outlive it in the dispatcher.
    removeKeyboardListener();
    stopTutorialTimers();
    if (_tutorialVideo) _tutorialVideo->release();
    // The box was given this menu as its delegate; clearing that keeps a late end-of-editing call
    // from reaching a menu that is being destroyed.
    if (_nameBox) _nameBox->setDelegate(nullptr);
}

// Fails only when the base scene does. An element whose image cannot be loaded leaves its pointer
// null, and the placing code skips it or uses a fallback, so the rest of the menu still comes up.
bool MainMenu::init() {
    if (!engine::Scene::init()) return false;

    // One reading of the calendar for the whole build: the install time and the rate-us check
    // must see the same moment, or a second ticking over in between makes a fresh install's
    // first menu find the prompt due already.
    const int64_t now = calendarNow();
    // 1. The profile, and the day the game was first started.
    User::loadLocalConfigs();
    // Zero stands for "not recorded yet", so the time is taken on the first start only. The flush
    // writes it out at once instead of leaving it to a later save.
    if (User::TIME_INSTALLED == 0.0) {
        User::TIME_INSTALLED = User::profileClock(now);
        engine::SettingsStore& store = engine::SettingsStore::shared();
        store.setDouble(TIME_INSTALLED_KEY, User::TIME_INSTALLED);
        store.flush();
    }
    // 2.
    _nameText.clear();
    // 3 - 6.
    buildBackground();
    buildContent();
    buildLogo();
    buildChangeSkinButton();
    buildNameBox();
    // The first pass gives the name box the position from which initPrimaryButtons measures the
    // play row. The online button, the settings button and the stats panel do not exist yet, which
    // is why a second pass follows once they are built.
    placeElements(engine::Director::getInstance()->getVisibleSize());
    // 7, 8.
    initPrimaryButtons();
    buildOnlineButton();
    buildSettingsButton();
    setRewardedVideoCallbacks();
    // 9.
    buildStatsPanel();
    placeElements(engine::Director::getInstance()->getVisibleSize());
    // 10. After a match a newly unlocked skin comes first; the rate-us prompt then waits.
    MissionManager& missions = MissionManager::instance();
    // A menu that does not come from a match never holds the prompts back: _afterMatch is then
    // empty and the unlock question is not even asked.
    _holdPrompts = _afterMatch.has_value() && missions.hasUnlockToAnnounce();
    checkIfUpdateNeeded(now);
    // 11. The rules draw from the C generator.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 12.
    installKeyboardListener();
    // 13. Per-match mission progress ends with the match; unlocks are announced now.
    missions.reset();
    // The result feeds the advert decision below, so the announcement has to come first.
    const bool announced = missions.showMissionCompleteDialog(this);
    // 14. After a match, an advert only when nothing else came up and the match was not short.
    const bool advertWanted = !_afterMatch || (*_afterMatch >= MIN_MATCH_FOR_ADVERT && !announced &&
                                               !_rateUsDialog.isOpen());
    // With no match before it, the menu always asks for the advert, whatever dialogs are open; the
    // length, announcement and rate-us conditions apply only after a match.
    if (advertWanted) MoPubWrapper::showInterstitial();
    return true;
}

// Runs again when a scene pushed over the menu is closed, so it refreshes what that scene may have
// changed, such as the skin being worn.
void MainMenu::onEnter() {
    engine::Scene::onEnter();
    updateChangeSkin();
    setRewardedVideoCallbacks();
    // The settings can bring the tutorial back; until it is done again there is no play after
    // an advert.
    if (_watchVideoButton && !User::COMPLETED_TUTORIAL && !_leaving) rebuildPrimaryButtons();
    // Scenes pushed over the menu leave its loop playing; a match ends it.
    GameSounds::playMenuMusic();
}

// ---- construction ----

Sprite* MainMenu::makeTiledBackground() {
    const Size visible = engine::Director::getInstance()->getVisibleSize();
    Sprite* floor = Sprite::create(Res::BACKGROUND);
    if (!floor) return nullptr;
    // Repeat wrapping is what makes the floor tile: the texture rect set below is as large as the
    // screen, and the part beyond the image's edge wraps round. A screen 1000 wide over an image
    // 100 wide shows it ten times. Without it the edge pixels would be smeared or the image would
    // not repeat.
    if (engine::Texture2D* texture = floor->getTexture()) {
        engine::TexParams params;
        params.minFilter = params.magFilter = engine::TextureFilter::Nearest;
        params.wrapS = params.wrapT = engine::TextureWrap::Repeat;
        texture->setTexParameters(params);
    }
    floor->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
    floor->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    return floor;
}

// The button keeps the callback for as long as it lives. Callers capture the menu as a raw
// pointer, which holds because the buttons are the menu's own descendants. An empty callback
// leaves just the tap sound.
engine::Button* MainMenu::makeImageButton(const std::string& normal, const std::string& pressed,
                                          const std::string& disabled, std::function<void()> tap) {
    engine::Button* button = engine::Button::create(normal, pressed, disabled);
    if (!button) return nullptr;
    button->addClickEventListener([tap = std::move(tap)](engine::Ref*) {
        GameSounds::buttonTap();
        if (tap) tap();
    });
    return button;
}

// Both members point at the same sprite. Order -1 puts it behind the content node, which is added
// at 1.
void MainMenu::buildBackground() {
    _floor = makeTiledBackground();
    _background = _floor;
    if (_floor) addChild(_floor, -1);
}

// Only the width has a lower limit. If the minimum were 1000, a 600 by 800 window would be laid
// out as 1000 by 800 and then scaled by 0.6 in placeElements.
Size MainMenu::layoutSize(const Size& visible) {
    return {std::max(visible.width, LAYOUT_MIN_WIDTH), visible.height};
}

void MainMenu::buildContent() {
    // Everything but the floor and the dialogs: laid out for at least LAYOUT_MIN_WIDTH and
    // scaled down as a whole in a narrower window, so nothing runs off its edges.
    _content = engine::Node::create();
    addChild(_content, 1);
}

// Falls back to the menu itself while there is no content node, so the build steps can add their
// elements without a check.
engine::Node* MainMenu::content() {
    return _content ? static_cast<engine::Node*>(_content) : this;
}

void MainMenu::buildLogo() {
    _logo = Sprite::create(Res::LOGO);
    if (!_logo) return;
    _logo->setScale(0.9f);
    content()->addChild(_logo, 1);
}

void MainMenu::buildChangeSkinButton() {
    // The lambda reads the member when the tap comes, not now: at this point the button has not
    // been assigned yet.
    _changeSkinButton = makeImageButton(Res::CHANGE_SKIN_BTN, Res::CHANGE_SKIN_BTN_PRESSED,
                                        Res::CHANGE_SKIN_BTN_PRESSED,
                                        [this] { changeSkinHandler(_changeSkinButton); });
    if (!_changeSkinButton) return;
    content()->addChild(_changeSkinButton, 1);
    updateChangeSkin();

    if ((_skinsCaption = menuLabel("Skins", 25, Color4B::WHITE))) {
        // Anchored at its top centre, the caption hangs down from the point placeElements gives
        // it, the middle of the button's lower edge.
        _skinsCaption->setAnchorPoint(Vec2(0.5f, 1.0f));
        // Added beside the button and not inside it, because updateChangeSkin removes all of the
        // button's children.
        content()->addChild(_skinsCaption, 5);
    }
}

void MainMenu::buildNameBox() {
    engine::Scale9Sprite* field = engine::Scale9Sprite::create(Res::INPUT_FIELD);
    if (!field) return;
    field->setColor(Color3B(30, 30, 30));
    field->setOpacity(180);
    const Size fieldSize = field->getContentSize();
    // The box takes the image's full width but two thirds of its height: an image of 300 by 90
    // gives a box of 300 by 60.
    _nameBox = IOEditBox::create(Size(fieldSize.width, fieldSize.height / 1.5f), field);
    if (!_nameBox) return;
    _nameBox->setScale(0.9f);
    _nameBox->setReturnType(engine::EditBox::KeyboardReturnType::DONE);
    _nameBox->setInputMode(engine::EditBox::InputMode::SINGLE_LINE);
    // The name travels in a field of MAX_NAME_SIZE bytes: the box holds no more than that.
    _nameBox->setMaxBytes(static_cast<int>(Config::MAX_NAME_SIZE));
    _nameBox->setDelegate(this);
    const auto centre = engine::TextHAlignment::CENTER;
    // Of the two labels, one gets a text and true as its last argument, the other an empty string
    // and false. takeName keeps to the same pairing after each edit, so change both places
    // together.
    if (!User::PLAYER_NAME.empty()) {
        _nameBox->setPlaceholderLabel("", Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE, centre,
                                      false);
        _nameBox->setInputLabel(User::PLAYER_NAME, Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE,
                                centre, true);
        _nameText = User::PLAYER_NAME;
    } else {
        _nameBox->setPlaceholderLabel(NAME_PLACEHOLDER, Res::MAIN_FONT, NAME_FONT_SIZE,
                                      PLACEHOLDER_COLOUR, centre, true);
        _nameBox->setInputLabel("", Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE, centre, false);
    }
    content()->addChild(_nameBox, 1);
}

// Creates the play, rewarded video and leaderboard buttons. The video button appears only when a
// video is available and the tutorial has been completed, and then shares the row with the smaller
// play button; otherwise the large play button stands alone. Both play buttons lead to
// onOfflineClick.
void MainMenu::initPrimaryButtons() {
    _watchVideoButton = nullptr;
    if (MoPubWrapper::_hasRewardedVideo && User::COMPLETED_TUTORIAL) {
        _watchVideoButton =
            makeImageButton(Res::WATCH_AD_BTN, Res::WATCH_AD_BTN_PRESSED, Res::WATCH_AD_BTN_PRESSED,
                            [this] { showRewardVideo(); });
        _playButton = makeImageButton(Res::PLAY_BTN, Res::PLAY_BTN_PRESSED, Res::PLAY_BTN_PRESSED,
                                      [this] { onOfflineClick(); });
        if (_watchVideoButton) {
            _watchVideoButton->setAnchorPoint(Vec2(0.0f, 0.5f));
            // One pulse lasts two seconds, up to 1.1 and back. With the anchor on the left edge
            // the button swells away from the play button, so the gap between them stays the same.
            _watchVideoButton->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::ScaleTo::create(1.0f, 1.1f), engine::ScaleTo::create(1.0f, 1.0f))));
            content()->addChild(_watchVideoButton, 1);
        }
    } else {
        _playButton = makeImageButton(Res::PLAY_BTN_LARGE, Res::PLAY_BTN_LARGE_PRESSED,
                                      Res::PLAY_BTN_LARGE_PRESSED, [this] { onOfflineClick(); });
    }
    if (_playButton) {
        _playButton->setAnchorPoint(Vec2(0.0f, 0.5f));
        content()->addChild(_playButton, 1);
    }

    _leaderboardButton = makeImageButton(Res::LEADERBOARD_BUTTON, Res::LEADERBOARD_BUTTON_PRESSED,
                                         Res::LEADERBOARD_BUTTON, [this] { showLeaderboard(); });
    if (_leaderboardButton) {
        _leaderboardButton->setAnchorPoint(Vec2::ZERO);
        // A fixed distance from the lower left corner of the content, independent of the screen
        // size, so placeElements has no need to move it.
        _leaderboardButton->setPosition(50.0f, 50.0f);
        _leaderboardButton->setScale(0.55f);
        content()->addChild(_leaderboardButton, 1);
    }
    // The new buttons need positions at once, since rebuildPrimaryButtons also comes through here.
    placePrimaryButtons();
}

// Depends on the name box having been placed already. The buttons are anchored at the middle of
// their left edge, so each x here is a left edge and each y a centre line.
void MainMenu::placePrimaryButtons() {
    const Vec2 boxPosition = _nameBox ? _nameBox->getPosition() : Vec2::ZERO;
    const Size boxSize = _nameBox ? _nameBox->getContentSize() : Size::ZERO;
    const float bx = boxPosition.x;
    const float by = boxPosition.y;
    const float bw = boxSize.width;
    const float bh = boxSize.height;
    // Puts the button's top edge the padding below the box's unscaled lower edge. With the box at
    // y 400 and 60 high and a button 100 high, the result is 400 - 50 - 30 = 320, less the
    // padding.
    auto rowY = [&](const engine::Button* play) {
        return by - play->getContentSize().height * 0.5f - bh * 0.5f -
               static_cast<float>(MIDDLE_VERTICAL_PADDING);
    };
    if (_playButton && _watchVideoButton) {
        // The left edge meets the left edge of the scaled name box.
        _playButton->setPosition(bx - bw * 0.9f * 0.5f, rowY(_playButton));
    } else if (_playButton) {
        // Alone, the button is centred under the box: half its width is taken off because x is its
        // left edge.
        _playButton->setPosition(bx - _playButton->getContentSize().width * 0.5f,
                                 rowY(_playButton));
    }
    if (_watchVideoButton) {
        // Without a play button the video button starts from the middle of the name box instead.
        const float playRight =
            _playButton ? _playButton->getPositionX() + _playButton->getContentSize().width : bx;
        const float y = _playButton ? _playButton->getPositionY() : by;
        _watchVideoButton->setPosition(playRight + static_cast<float>(BUTTON_HORIZ_PADDING), y);
    }
}

void MainMenu::buildOnlineButton() {
    TextButton* button = TextButton::create(Res::MAIN_BTN_STYLE, Res::MAIN_BTN_STYLE_PRESSED,
                                            Res::MAIN_BTN_STYLE_PRESSED, 8.0f);
    if (!button) return;
    button->setScale9Enabled(true);
    // The inner 199 by 64 stretches, while the corners around it keep their shape when the button
    // is resized to 260 by 70.
    button->setCapInsets(engine::Rect(16, 16, 199, 64));
    button->setContentSize(ONLINE_BUTTON_SIZE);
    // Keeps the blue tint on the button's own image; with cascading on, the white title would be
    // tinted as well.
    button->setCascadeColorEnabled(false);
    button->setColor(ONLINE_TINT);
    if (Label* title = menuLabel("Online", ONLINE_FONT_SIZE, Color4B::WHITE))
        button->setTitleLabel(title);
    // This button is not made by makeImageButton, so it has to play the tap sound itself.
    button->addClickEventListener([this](engine::Ref* sender) {
        GameSounds::buttonTap();
        joinGameHandler(sender);
    });
    button->setName(ONLINE_BUTTON_NAME);
    content()->addChild(button, 1);
    _onlineButton = button;
}

void MainMenu::buildSettingsButton() {
    _settingsButton = makeImageButton(SETTINGS_BTN, SETTINGS_BTN_PRESSED, SETTINGS_BTN_PRESSED,
                                      [this] { settingsBtnHandler(_settingsButton); });
    if (!_settingsButton) return;
    // With the anchor in the top right corner, SETTINGS_BUTTON_MARGIN is the clear space to both
    // edges of the layout.
    _settingsButton->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
    _settingsButton->setName(SETTINGS_BUTTON_NAME);
    content()->addChild(_settingsButton, 1);
}

// Takes down all three buttons because initPrimaryButtons creates all three; leaving one in place
// would put a second copy over it.
void MainMenu::rebuildPrimaryButtons() {
    // Loops over the addresses of the members, so that each pointer is cleared along with its
    // button and none is left dangling if its replacement cannot be made.
    for (engine::Button** button : {&_playButton, &_watchVideoButton, &_leaderboardButton}) {
        if (*button) (*button)->removeFromParent();
        *button = nullptr;
    }
    initPrimaryButtons();
}

// Can be repeated at any time: it sets positions and sizes from scratch and creates nothing. The
// order matters, as each element is measured from an earlier one: the name box from the logo, the
// play row from the name box, the online button from the play row.
void MainMenu::placeElements(const Size& visible) {
    const Size layout = layoutSize(visible);
    const float W = layout.width;
    const float H = layout.height;
    if (_floor) {
        _floor->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
        _floor->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    }
    if (_content) {
        // Narrower than the layout: the whole of it, smaller, in the middle of the screen.
        const float scale = std::min(1.0f, visible.width / W);
        _content->setContentSize(layout);
        _content->setScale(scale);
        // The height left over by the scaling is split evenly. A 600 by 800 window scaled by 0.6
        // has content 480 high, which starts at (800 - 480) / 2 = 160.
        _content->setPosition(0.0f, (visible.height - H * scale) * 0.5f);
    }

    if (_logo) _logo->setPosition(W * 0.5f, H - 180.0f);
    // A missing logo counts as one of no size at the same spot, so the elements below still get
    // sensible places.
    const float logoY = _logo ? _logo->getPositionY() : H - 180.0f;
    const float logoWidth = _logo ? _logo->getContentSize().width : 0.0f;
    // The unscaled height, although the logo is drawn at 0.9; the distances below are taken from
    // the full image.
    const float logoHeight = _logo ? _logo->getContentSize().height : 0.0f;

    if (_changeSkinButton) {
        _changeSkinButton->setPosition(145.0f, H - logoHeight * 0.5f - 15.0f);
        if (_skinsCaption)
            _skinsCaption->setPosition(_changeSkinButton->getPositionX(),
                                       _changeSkinButton->getPositionY() -
                                           _changeSkinButton->getContentSize().height * 0.5f);
    }
    if (_nameBox) {
        const Vec2 origin = engine::Director::getInstance()->getVisibleOrigin();
        // With a layout 800 high and a logo 200 high, the logo's centre is at 620 and the box's at
        // 620 - 100 - 67 = 453.
        _nameBox->setPosition(origin.x + W * 0.5f, logoY - logoHeight * 0.5f - 67.0f);
    }
    placePrimaryButtons();

    if (_onlineButton) {
        // Centred under the play row, whichever row is shown.
        const float x = _nameBox ? _nameBox->getPositionX() : W * 0.5f;
        // The name box's centre line serves only when there is no play button; otherwise the play
        // button's lower edge replaces it.
        float top = _nameBox ? _nameBox->getPositionY() : 0.0f;
        if (_playButton)
            top = _playButton->getPositionY() - _playButton->getContentSize().height * 0.5f;
        // If the play button's lower edge is at 300, the centre comes to 300 - 24 - 35 = 241,
        // which leaves the upper edge at 276.
        _onlineButton->setPosition(x, top - ONLINE_GAP - ONLINE_BUTTON_SIZE.height * 0.5f);
    }
    if (_settingsButton)
        _settingsButton->setPosition(W - SETTINGS_BUTTON_MARGIN, H - SETTINGS_BUTTON_MARGIN);
    if (_statsPanel) {
        const Size panel = _statsPanel->getContentSize();
        // Vertically this puts the panel's top edge 24 above the logo's centre, however tall the
        // panel is.
        _statsPanel->setPosition(W * 0.5f + logoWidth * 0.5f + 200.0f + panel.width / 4.0f,
                                 logoY - panel.height * 0.5f + 24.0f);
    }
}

void MainMenu::onVisibleSizeChanged(const Size& visible) {
    placeElements(visible);
    // The cover spans the real screen, not the scaled layout, so placeElements does not deal with
    // it.
    if (_tutorialCover) {
        _tutorialCover->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
        _tutorialCover->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    }
    engine::Scene::onVisibleSizeChanged(visible);
}

void MainMenu::buildStatsPanel() {
    _statsPanel = Sprite::create(Res::STATS_BACKGROUND);
    if (!_statsPanel) return;
    const Size panel = _statsPanel->getContentSize();
    _statsPanel->setName(STATS_PANEL_NAME);
    content()->addChild(_statsPanel);

    auto heading = [&](const std::string& text, float y) {
        if (Label* label = menuLabel(text, HEADING_SIZE, Color4B::WHITE)) {
            label->setAnchorPoint(Vec2(0.0f, 0.5f));
            label->setPosition(PANEL_LEFT, y);
            _statsPanel->addChild(label);
        }
    };
    // The value starts where its own caption ends: a caption 60 wide puts it at 24 + 60 + 30 =
    // 114. Values in different rows therefore do not line up in a column.
    auto row = [&](const std::string& caption, const std::string& value, float y) {
        Label* left = menuLabel(caption, CAPTION_SIZE, MENU_CAPTION_COLOUR);
        if (!left) return;
        left->setAnchorPoint(Vec2(0.0f, 0.5f));
        left->setPosition(PANEL_LEFT, y);
        _statsPanel->addChild(left);
        if (Label* right = menuLabel(value, CAPTION_SIZE, VALUE_COLOUR)) {
            right->setAnchorPoint(Vec2(0.0f, 0.5f));
            right->setPosition(PANEL_LEFT + left->getContentSize().width + VALUE_GAP, y);
            _statsPanel->addChild(right);
        }
    };
    const float h = panel.height;
    heading("Last Match", h - 42.0f);
    row("Score:", std::to_string(User::LAST_SCORE), h - 94.0f);
    row("Kills:", std::to_string(User::LAST_KILLS), h - 138.0f);
    row("Time:", Res::formatTime(static_cast<int>(User::LAST_TIME)), h - 182.0f);
    // The last match is placed from the panel's top edge and the best match from its bottom edge,
    // so a taller background widens the space between the two blocks.
    heading("Best Match", 180.0f);
    row("Score:", std::to_string(User::HIGH_SCORE), 128.0f);
    row("Kills:", std::to_string(User::BEST_KILL_COUNT), 84.0f);
    row("Time:", Res::formatTime(static_cast<int>(User::BEST_TIME)), 40.0f);
}

void MainMenu::updateChangeSkin() {
    if (!_changeSkinButton) return;
    // The old preview goes first, even if no new one follows: with an unknown skin id the button
    // stays bare instead of showing a skin that is no longer worn.
    _changeSkinButton->removeAllChildren();
    const Mission* worn = MissionManager::instance().findBySkinId(User::CURR_SKIN_ID);
    if (!worn) return;
    Sprite* body = SkinPreview::create(worn->skin);
    if (!body) return;
    const Size button = _changeSkinButton->getContentSize();
    body->setScale(0.19f);
    body->setRotation(30.0f);
    body->setPosition(button.width * 0.5f, button.height * 0.5f);
    _changeSkinButton->addChild(body);
}

// ---- buttons ----

void MainMenu::changeSkinHandler(engine::Ref*) {
    const SceneFactory& factory = skinsViewFactory();
    if (!factory) return;
    // Pushed over the menu, not put in its place, so the menu keeps its state and is entered again
    // when the view closes.
    if (engine::Scene* view = factory()) engine::Director::getInstance()->pushScene(view);
}

void MainMenu::showLeaderboard() {
    PlayServicesWrapper::openLeaderboard();
}

void MainMenu::settingsBtnHandler(engine::Ref*) {
    if (engine::Scene* settings = SettingsMenu::createScene())
        engine::Director::getInstance()->pushScene(settings);
}

void MainMenu::exitGameHandler(engine::Ref*) {
    // Settings are written out before the director is told to end, as nothing after that call is
    // relied on to save them.
    engine::SettingsStore::shared().flush();
    engine::Director::getInstance()->end();
}

void MainMenu::onOfflineClick() {
    // Drops a tap that arrives when the menu is already on its way out.
    if (_leaving) return;
    if (_playButton) {
        // Greyed and dead, so that a second tap cannot start a second match.
        _playButton->setBright(false);
        _playButton->setEnabled(false);
    }
    startGame();
}

// ---- name entry ----

void MainMenu::takeName() {
    if (!_nameBox) return;
    // The box is the source and _nameText the copy, so it does no harm when one edit reports both
    // its end and its return. User::PLAYER_NAME is not changed here.
    _nameText = _nameBox->getText();
    const auto centre = engine::TextHAlignment::CENTER;
    if (!_nameText.empty()) {
        _nameBox->setInputLabel(_nameText, Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE, centre,
                                true);
        _nameBox->setPlaceholderLabel("", Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE, centre,
                                      false);
    } else {
        _nameBox->setInputLabel("", Res::MAIN_FONT, NAME_FONT_SIZE, Color3B::WHITE, centre, false);
        _nameBox->setPlaceholderLabel(NAME_PLACEHOLDER, Res::MAIN_FONT, NAME_FONT_SIZE,
                                      PLACEHOLDER_COLOUR, centre, true);
    }
}

void MainMenu::editBoxReturn(engine::EditBox*) {
    takeName();
}

void MainMenu::editBoxEditingDidEnd(engine::EditBox*) {
    // A name typed and left by tapping elsewhere (the play button, say) counts as well: the
    // player sees it in the box and expects to play under it.
    takeName();
}

// ---- the Back key ----

void MainMenu::installKeyboardListener() {
    // At most one listener at a time; a second would handle each key press twice, and the pointer
    // to the first would be lost.
    if (_keyboardListener) return;
    _keyboardListener = engine::EventListenerKeyboard::create();
    // The menu's own reference, given back in removeKeyboardListener, keeps the pointer valid
    // whatever the dispatcher does with its own.
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](engine::KeyCode key) { onKeyPressed(key); };
    // A listener with a fixed priority is not tied to a node, so it goes on hearing keys while
    // another scene is on top. That is why onKeyPressed checks the running scene and why the
    // listener must be removed by hand.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _keyboardListener, KEYBOARD_PRIORITY);
}

// Taken out of the dispatcher before the reference is dropped. Clearing the pointer makes a second
// call do nothing and allows a new install.
void MainMenu::removeKeyboardListener() {
    if (!_keyboardListener) return;
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keyboardListener);
    _keyboardListener->release();
    _keyboardListener = nullptr;
}

void MainMenu::onKeyPressed(engine::KeyCode key) {
    if (key != engine::KeyCode::KEY_BACK) return;
    // Not while the skins view or the settings are pushed over the menu.
    if (engine::Director::getInstance()->getRunningScene() != this || _leaving) return;

    // Back closes the dialog on top first (each says what Back does to it: the exit
    // question's "No", a notice's "Ok", the join's cancel, nothing for a forced update);
    // with none open it asks whether to leave.
    if (Dialog::handleBack(this)) return;
    showExitDialog();
}

void MainMenu::showExitDialog() {
    // An exit question that is still open is left alone instead of being stacked with another. One
    // that is fading out counts as closed.
    if (_exitDialog.isOpen()) return;
    Dialog* dialog = Dialog::create(this, 500, 0);
    if (!dialog) return;
    // "No" and Back share the same action, so both just close the question; only "Yes" ends the
    // game.
    dialog->addText("Exit", 32, Res::HEADER_TXT_COL, engine::TextHAlignment::CENTER, "", 16.0f)
        ->addText("Are you sure you want to exit?", 22, Color4B::GRAY,
                  engine::TextHAlignment::CENTER, "", 16.0f)
        ->addAlignedBtns([this] { hideExitDialog(); }, [this] { exitGameHandler(nullptr); }, "No",
                         "Yes", EXIT_NO_TINT, EXIT_YES_TINT)
        ->setBackAction([this] { hideExitDialog(); })
        ->show();
    _exitDialog.set(dialog);
}

// hide needs the dialog still in the slot, so the reset comes second. It drops only the slot's
// reference; the dialog's parent holds it while the closing animation runs.
void MainMenu::hideExitDialog() {
    _exitDialog.hide();
    _exitDialog.reset();
}

// ---- actions on the menu ----

void MainMenu::runLater(float delay, std::function<void()> work, int tag) {
    // A weak reference, so that waiting work does not keep the flag alive after the menu is gone.
    // The work usually uses the menu through a raw pointer, so it must not run once the flag has
    // expired.
    std::weak_ptr<bool> alive = _alive;
    engine::Action* action = engine::Sequence::create(
        engine::DelayTime::create(delay), engine::CallFunc::create([alive, work = std::move(work)] {
            if (alive.expired()) return;
            work();
        }));
    if (!action) return;
    // Zero means untagged. Any other tag lets the caller find the waiting action again and stop it
    // before it fires.
    if (tag != 0) action->setTag(tag);
    runAction(action);
}
