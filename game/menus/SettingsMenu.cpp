#include "game/menus/SettingsMenu.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Widget.h"
#include "game/app/GameSounds.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/ui/TextButton.h"

#include <algorithm>
#include <cmath>
#include <utility>

using engine::Color3B;
using engine::Color4B;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// The panel: dark and see-through like the menu's stats panel, rows of a caption on the left
// and the controls from CONTROLS_X on.
constexpr Size PANEL_SIZE{920.0f, 420.0f};
constexpr Color3B PANEL_TINT{20, 24, 36};
constexpr uint8_t PANEL_OPACITY = 200;
constexpr float ROW_TOP = 345.0f;
constexpr float ROW_STEP = 90.0f;
constexpr float CAPTION_X = 50.0f;
constexpr float CONTROLS_X = 300.0f;
constexpr float GAP = 20.0f;
constexpr int SETTINGS_CAPTION_SIZE = 28;
constexpr Color3B DIVIDER_COLOUR{61, 69, 96};

// Buttons are the shared tinted style, nine-sliced.
constexpr Rect BUTTON_INSETS{16, 16, 199, 64};
constexpr float SETTINGS_BUTTON_HEIGHT = 56.0f;
constexpr Size STEP_BUTTON_SIZE{64.0f, SETTINGS_BUTTON_HEIGHT};
constexpr Size TOGGLE_SIZE{160.0f, SETTINGS_BUTTON_HEIGHT};
constexpr Size RESET_SIZE{230.0f, SETTINGS_BUTTON_HEIGHT};
constexpr float TITLE_DROP = 4.0f;
// A real minus (U+2212): the hyphen is too short and sits too low beside the plus.
constexpr const char* MINUS_SIGN = "\xe2\x88\x92";
constexpr Color3B STEP_TINT{72, 160, 220};
constexpr Color3B ON_TINT{103, 203, 48};
constexpr Color3B OFF_TINT{120, 124, 138};
constexpr Color3B RESET_TINT{255, 138, 43};

// The level bar: the loading bar's pictures, their round ends kept by nine-slicing.
constexpr Size BAR_SIZE{300.0f, 36.0f};
constexpr Rect BAR_INSETS{18, 0, 444, 36};
constexpr int PERCENT_SIZE = 26;
constexpr Color4B PERCENT_COLOUR{249, 136, 28, 255};

constexpr int DONE_SIZE = 20;
constexpr Color4B DONE_COLOUR{169, 171, 174, 255};
constexpr float DONE_FADE = 0.3f;

engine::Label* settingsLabel(const std::string& text, int size, const Color4B& colour) {
    engine::Label* label =
        engine::Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(size));
    if (label) label->setTextColor(colour);
    return label;
}

// A tinted button of the game's style with a white title, anchored at its left middle.
TextButton* makeButton(const std::string& title, int fontSize, const Size& size,
                       const Color3B& tint) {
    TextButton* button = TextButton::create(Res::MAIN_BTN_STYLE, Res::MAIN_BTN_STYLE_PRESSED,
                                            Res::MAIN_BTN_STYLE_PRESSED, TITLE_DROP);
    if (!button) return nullptr;
    button->setScale9Enabled(true);
    button->setCapInsets(BUTTON_INSETS);
    button->setContentSize(size);
    button->setCascadeColorEnabled(false);
    button->setColor(tint);
    button->setAnchorPoint(Vec2(0.0f, 0.5f));
    if (engine::Label* label = settingsLabel(title, fontSize, Color4B::WHITE))
        button->setTitleLabel(label);
    return button;
}

// The volume one step down or up from `volume`, on the grid of `steps`: a value between two
// steps goes to the next one in that direction.
double stepVolume(double volume, int direction, int steps) {
    // Slack for sums such as 0.7 * 10 that land a hair off a whole step.
    constexpr double SLACK = 1e-6;
    const double scaled = volume * steps;
    const int k = direction < 0 ? static_cast<int>(std::ceil(scaled - SLACK)) - 1
                                : static_cast<int>(std::floor(scaled + SLACK)) + 1;
    return static_cast<double>(std::clamp(k, 0, steps)) / steps;
}

// A row's caption, at the panel's left.
void addCaption(engine::Node* panel, const std::string& text, float y) {
    if (engine::Label* caption = settingsLabel(text, SETTINGS_CAPTION_SIZE, Color4B::WHITE)) {
        caption->setAnchorPoint(Vec2(0.0f, 0.5f));
        caption->setPosition(CAPTION_X, y);
        panel->addChild(caption);
    }
}

engine::SettingsStore& settingsStore() {
    return engine::SettingsStore::shared();
}

} // namespace

SettingsMenu* SettingsMenu::create() {
    return engine::createNode<SettingsMenu>();
}

engine::Scene* SettingsMenu::createScene() {
    return create();
}

bool SettingsMenu::isFullscreenStored() {
    return settingsStore().getBool(FULLSCREEN_KEY, false);
}

std::string SettingsMenu::percentText(double volume) {
    return std::to_string(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0))) +
           "%";
}

SettingsMenu::~SettingsMenu() {
    if (!_keys) return;
    // The listener calls into this scene; it must not outlive it in the dispatcher.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keys);
    _keys->release();
}

bool SettingsMenu::init() {
    if (!engine::Scene::init()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();

    // The title, the floor and the way back.
    engine::Label* title = engine::Label::createWithTTF(TITLE, Res::MAIN_FONT, 40.0f);
    _background = engine::Sprite::create(Res::BACKGROUND);
    if (_background) {
        if (engine::Texture2D* texture = _background->getTexture()) {
            engine::TexParams params;
            params.minFilter = params.magFilter = engine::TextureFilter::Nearest;
            params.wrapS = params.wrapT = engine::TextureWrap::Repeat;
            texture->setTexParameters(params);
        }
    }
    engine::MenuItemImage* back =
        engine::MenuItemImage::create(Res::EXIT_BTN_PRESSED, Res::EXIT_BTN_PRESSED,
                                      [this](engine::Ref* sender) { exitButtonHandler(sender); });

    // Whatever could be made is shown; a missing picture leaves only its element out.
    if (title) {
        title->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        addChild(title, 1);
        _title = title;
    }
    if (_background) addChild(_background, -1);
    if (back) {
        if (engine::Menu* menu = engine::Menu::create(back)) {
            menu->setPosition(0.0f, 0.0f);
            addChild(menu, 1);
            _backItem = back;
        }
    }

    // The settings, between the title and the button.
    engine::Node* panel = engine::Node::create();
    panel->setContentSize(PANEL_SIZE);
    panel->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
    addChild(panel, 1);
    _panel = panel;
    buildPanel(panel);
    placeElements(visible);

    // The Back key leaves as the button does.
    _keys = engine::EventListenerKeyboard::create();
    _keys->retain();
    _keys->onKeyPressed = [this](engine::KeyCode key) {
        if (key != engine::KeyCode::KEY_BACK) return;
        if (engine::Director::getInstance()->getRunningScene() != this) return;
        exitButtonHandler(nullptr);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _keys, KEYBOARD_PRIORITY);
    return true;
}

void SettingsMenu::placeElements(const engine::Size& visible) {
    const float w = visible.width;
    const float h = visible.height;
    const auto padding = static_cast<float>(BORDER_PADDING);
    if (_title) _title->setPosition(w * 0.5f, h - padding);
    if (_background) {
        _background->setTextureRect(engine::Rect(0, 0, w, h));
        _background->setPosition(w * 0.5f, h * 0.5f);
    }
    if (_backItem) _backItem->setPosition(w * 0.5f, padding);
    if (_panel) _panel->setPosition(w * 0.5f, h * 0.5f - 10.0f);
}

void SettingsMenu::onVisibleSizeChanged(const engine::Size& visible) {
    placeElements(visible);
    engine::Scene::onVisibleSizeChanged(visible);
}

// ---- construction ----

void SettingsMenu::buildPanel(engine::Node* panel) {
    if (engine::Scale9Sprite* back = engine::Scale9Sprite::create(Res::INPUT_FIELD)) {
        back->setContentSize(PANEL_SIZE);
        back->setColor(PANEL_TINT);
        back->setOpacity(PANEL_OPACITY);
        back->setAnchorPoint(Vec2::ZERO);
        panel->addChild(back, -1);
    }
    // Thin seams between the rows.
    for (int i = 1; i < 4; ++i) {
        engine::Sprite* seam = engine::Sprite::create(Res::WHITE_32X32);
        if (!seam) break;
        seam->setColor(DIVIDER_COLOUR);
        seam->setScaleX((PANEL_SIZE.width - 2.0f * CAPTION_X) / seam->getContentSize().width);
        seam->setScaleY(2.0f / seam->getContentSize().height);
        seam->setPosition(PANEL_SIZE.width * 0.5f, ROW_TOP - ROW_STEP * (i - 0.5f));
        panel->addChild(seam);
    }

    _effects = buildVolumeRow(
        panel, ROW_TOP, "Effects", [] { return GameSounds::getEffectsVolume(); },
        [this](double volume) { setEffectsVolume(volume); });
    _music = buildVolumeRow(
        panel, ROW_TOP - ROW_STEP, "Music", [] { return GameSounds::getMusicVolume(); },
        [this](double volume) { setMusicVolume(volume); });
    buildFullscreenRow(panel, ROW_TOP - 2.0f * ROW_STEP);
    buildTutorialRow(panel, ROW_TOP - 3.0f * ROW_STEP);
}

SettingsMenu::VolumeRow SettingsMenu::buildVolumeRow(engine::Node* panel, float y,
                                                     const std::string& caption,
                                                     std::function<double()> read,
                                                     std::function<void(double)> write) {
    addCaption(panel, caption, y);
    VolumeRow row;
    // Every change is followed by a tap at the new effects volume, so the player hears it.
    auto stepper = [read, write](int direction) {
        return [read, write, direction](engine::Ref*) {
            write(stepVolume(read(), direction, VOLUME_STEPS));
            GameSounds::buttonTap();
        };
    };
    float x = CONTROLS_X;
    row.down = makeButton(MINUS_SIGN, 34, STEP_BUTTON_SIZE, STEP_TINT);
    if (row.down) {
        row.down->setPosition(x, y);
        row.down->addClickEventListener(stepper(-1));
        panel->addChild(row.down);
    }
    x += STEP_BUTTON_SIZE.width + GAP;

    // The bar: a tap or a drag puts the volume where the finger is.
    row.slider = engine::Widget::create();
    row.slider->setContentSize(BAR_SIZE);
    row.slider->setAnchorPoint(Vec2(0.0f, 0.5f));
    row.slider->setPosition(x, y);
    row.slider->setTouchEnabled(true);
    if (engine::Scale9Sprite* groove =
            engine::Scale9Sprite::create(Res::LOADING_BAR_BACK, BAR_INSETS)) {
        groove->setContentSize(BAR_SIZE);
        groove->setAnchorPoint(Vec2::ZERO);
        row.slider->addChild(groove);
    }
    row.fill = engine::Scale9Sprite::create(Res::LOADING_BAR_FILL, BAR_INSETS);
    if (row.fill) {
        row.fill->setAnchorPoint(Vec2::ZERO);
        row.slider->addChild(row.fill, 1);
    }
    engine::Widget* slider = row.slider;
    slider->addTouchEventListener(
        [slider, write](engine::Ref*, engine::Widget::TouchEventType phase) {
            using Phase = engine::Widget::TouchEventType;
            const Vec2& screen = phase == Phase::BEGAN   ? slider->getTouchBeganPosition()
                                 : phase == Phase::MOVED ? slider->getTouchMovePosition()
                                                         : slider->getTouchEndPosition();
            const float along = slider->convertToNodeSpace(screen).x / BAR_SIZE.width;
            const double fraction = std::clamp(static_cast<double>(along), 0.0, 1.0);
            write(std::round(fraction * SLIDER_STEPS) / SLIDER_STEPS);
            if (phase == Phase::ENDED || phase == Phase::CANCELED) GameSounds::buttonTap();
        });
    panel->addChild(row.slider);
    x += BAR_SIZE.width + GAP;

    row.up = makeButton("+", 34, STEP_BUTTON_SIZE, STEP_TINT);
    if (row.up) {
        row.up->setPosition(x, y);
        row.up->addClickEventListener(stepper(+1));
        panel->addChild(row.up);
    }

    row.percent = settingsLabel("", PERCENT_SIZE, PERCENT_COLOUR);
    if (row.percent) {
        row.percent->setAnchorPoint(Vec2(1.0f, 0.5f));
        row.percent->setPosition(PANEL_SIZE.width - CAPTION_X, y);
        panel->addChild(row.percent);
    }
    showVolume(row, read());
    return row;
}

void SettingsMenu::buildFullscreenRow(engine::Node* panel, float y) {
    addCaption(panel, "Fullscreen", y);
    // What the player chose, or what the window is (started with --fullscreen, say).
    const engine::Renderer* renderer = engine::Director::getInstance()->getRenderer();
    _fullscreen = isFullscreenStored() || (renderer && renderer->isFullscreen());
    _fullscreenToggle = makeButton("", 26, TOGGLE_SIZE, OFF_TINT);
    if (!_fullscreenToggle) return;
    _fullscreenToggle->setPosition(CONTROLS_X, y);
    _fullscreenToggle->addClickEventListener([this](engine::Ref*) {
        setFullscreen(!_fullscreen);
        GameSounds::buttonTap();
    });
    panel->addChild(_fullscreenToggle);
    showFullscreen();
}

void SettingsMenu::buildTutorialRow(engine::Node* panel, float y) {
    addCaption(panel, "How to play", y);
    _tutorialReset = makeButton("Show again", 24, RESET_SIZE, RESET_TINT);
    if (_tutorialReset) {
        _tutorialReset->setPosition(CONTROLS_X, y);
        _tutorialReset->addClickEventListener([this](engine::Ref*) {
            GameSounds::buttonTap();
            resetTutorial();
        });
        panel->addChild(_tutorialReset);
    }
    _tutorialResetDone = settingsLabel(TUTORIAL_RESET_DONE, DONE_SIZE, DONE_COLOUR);
    if (_tutorialResetDone) {
        _tutorialResetDone->setAnchorPoint(Vec2(0.0f, 0.5f));
        _tutorialResetDone->setPosition(CONTROLS_X + RESET_SIZE.width + GAP, y);
        _tutorialResetDone->setVisible(false);
        panel->addChild(_tutorialResetDone);
    }
}

// ---- showing the values ----

void SettingsMenu::showVolume(const VolumeRow& row, double volume) {
    if (row.fill) {
        row.fill->setVisible(volume > 0.0);
        row.fill->setContentSize(
            Size(BAR_SIZE.width * static_cast<float>(volume), BAR_SIZE.height));
    }
    if (row.percent) row.percent->setString(percentText(volume));
    // Nothing below silence or above full.
    if (row.down) row.down->setEnabled(volume > 0.0);
    if (row.up) row.up->setEnabled(volume < 1.0);
}

void SettingsMenu::showFullscreen() {
    if (!_fullscreenToggle) return;
    _fullscreenToggle->setColor(_fullscreen ? ON_TINT : OFF_TINT);
    _fullscreenToggle->setTitleText(_fullscreen ? "On" : "Off");
}

// ---- what the controls do ----

void SettingsMenu::setEffectsVolume(double volume) {
    // The sound layer clamps, applies and stores (flushed) the value.
    GameSounds::setEffectsVolume(volume);
    showVolume(_effects, GameSounds::getEffectsVolume());
}

void SettingsMenu::setMusicVolume(double volume) {
    GameSounds::setMusicVolume(volume);
    showVolume(_music, GameSounds::getMusicVolume());
}

void SettingsMenu::setFullscreen(bool fullscreen) {
    _fullscreen = fullscreen;
    engine::SettingsStore& settings = settingsStore();
    settings.setBool(FULLSCREEN_KEY, fullscreen);
    settings.flush();
    // Without a window (offscreen, tests) the choice waits for the next start.
    if (engine::Renderer* renderer = engine::Director::getInstance()->getRenderer())
        renderer->setFullscreen(fullscreen);
    showFullscreen();
}

void SettingsMenu::resetTutorial() {
    // The menu under this scene reads the flag from memory, a menu built later from the store.
    // The first match then shows the control hint and sets the stored flag again.
    User::COMPLETED_TUTORIAL = false;
    engine::SettingsStore& settings = settingsStore();
    settings.setBool(COMPLETED_TUTORIAL_KEY, false);
    settings.flush();
    if (_tutorialResetDone) {
        _tutorialResetDone->stopAllActions();
        _tutorialResetDone->setVisible(true);
        _tutorialResetDone->setOpacity(0);
        _tutorialResetDone->runAction(engine::FadeIn::create(DONE_FADE));
    }
}

void SettingsMenu::exitButtonHandler(engine::Ref*) {
    // One pop per visit, however many taps and key presses arrive before it takes effect.
    if (_leaving) return;
    _leaving = true;
    GameSounds::buttonTap();
    if (_keys) engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keys);
    engine::Director::getInstance()->popScene();
}
