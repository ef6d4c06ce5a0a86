#include "game/progression/SkinsView.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/ScrollView.h"
#include "game/app/Res.h"
#include "game/platform/MoPubWrapper.h"
#include "game/progression/MissionManager.h"
#include "game/ui/Dialog.h"

#include <algorithm>

using engine::Size;
using engine::Vec2;

namespace {

constexpr engine::Color3B SHELF_TINT{73, 74, 78};
// The scroll view is this much taller than a card (room for the cards' margins), and the grey
// shelf behind it this much taller again.
constexpr float SHELF_EXTRA_HEIGHT = 64.0f;
constexpr float SHELF_BACKING = 16.0f;
constexpr engine::Margin ITEM_MARGIN{16.0f, 40.0f, 16.0f, 32.0f};
constexpr engine::Margin TAB_MARGIN{4.0f, 0.0f, 4.0f, 0.0f};
constexpr float TAB_TITLE_SIZE = 32.0f;
constexpr float TAB_TITLE_PADDING = 64.0f;
constexpr float TAB_HEIGHT_RATIO = 0.75f;
constexpr float TAB_BAR_DROP = 4.0f;
constexpr int BACKGROUND_Z = -10;

} // namespace

SkinsView* SkinsView::create() {
    return create(MissionManager::instance(), engine::SettingsStore::shared());
}

SkinsView* SkinsView::create(MissionManager& missions, engine::SettingsStore& profileStore) {
    return engine::createNode<SkinsView>(missions, profileStore);
}

engine::Scene* SkinsView::createScene() {
    return create();
}

SkinsView::SkinsView() = default;

SkinsView::~SkinsView() {
    *_alive = false;
    // The listener calls into this view; it must not outlive it in the dispatcher.
    removeKeyboardListener();
    clearAdButtons();
    if (_itemParameter) _itemParameter->release();
    if (_tabParameter) _tabParameter->release();
}

bool SkinsView::init(MissionManager& missions, engine::SettingsStore& profileStore) {
    if (!engine::Scene::init()) return false;
    _missions = &missions;
    _profileStore = &profileStore;
    const Size visible = engine::Director::getInstance()->getVisibleSize();

    _tabNames.clear();
    installKeyboardListener();
    buildBackButton(visible);
    buildBackground(visible);
    buildShelf(visible);
    buildTabs();
    return true;
}

void SkinsView::onVisibleSizeChanged(const Size& visible) {
    // The screen is always as high; the floor, the shelf and the row take the new width.
    if (_background) {
        _background->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
        _background->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    }
    if (_scrollView)
        _scrollView->setContentSize(Size(visible.width, _scrollView->getContentSize().height));
    if (_shelf) _shelf->setContentSize(Size(visible.width, _shelf->getContentSize().height));
    engine::Scene::onVisibleSizeChanged(visible);
}

// ---- construction ----

void SkinsView::buildBackButton(const Size& visible) {
    _backButton =
        engine::Button::create(Res::EXIT_BTN, Res::EXIT_BTN_PRESSED, Res::EXIT_BTN_PRESSED);
    if (!_backButton) return;
    const Size size = _backButton->getContentSize();
    _backButton->setPosition(size.width * 0.5f + BORDER,
                             visible.height - size.height * 0.5f - BORDER);
    _backButton->setScale(BACK_BUTTON_SCALE);
    _backButton->addClickEventListener([this](engine::Ref*) { onBackPress(); });
    addChild(_backButton);
}

void SkinsView::buildBackground(const Size& visible) {
    _background = engine::Sprite::create(Res::BACKGROUND);
    if (!_background) return;
    if (engine::Texture2D* texture = _background->getTexture()) {
        // Tiled over the whole screen, pixel for pixel.
        engine::TexParams params;
        params.minFilter = params.magFilter = engine::TextureFilter::Nearest;
        params.wrapS = params.wrapT = engine::TextureWrap::Repeat;
        texture->setTexParameters(params);
    }
    _background->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
    _background->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    addChild(_background, BACKGROUND_Z);
}

void SkinsView::buildShelf(const Size& visible) {
    engine::Scale9Sprite* shelf = engine::Scale9Sprite::create(Res::WHITE_32X32);
    if (shelf) {
        shelf->setColor(SHELF_TINT);
        shelf->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        shelf->setPosition(0.0f, 0.0f);
        addChild(shelf);
        _shelf = shelf;
    }

    // The shelf hangs from the exit button's lower edge (the top of the screen without one).
    float top = visible.height;
    if (_backButton)
        top = _backButton->getPositionY() - _backButton->getContentSize().height * 0.5f;
    _scrollView = engine::ScrollView::create();
    if (_scrollView) {
        _scrollView->setDirection(engine::ScrollView::Direction::HORIZONTAL);
        _scrollView->setLayoutType(engine::Layout::Type::HORIZONTAL);
        _scrollView->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        _scrollView->setPosition(0.0f, top);
        _scrollView->setScrollBarOpacity(0);
        _scrollView->setContentSize(Size(visible.width, _itemSize.height + SHELF_EXTRA_HEIGHT));
        addChild(_scrollView);
        if (shelf)
            shelf->setContentSize(
                Size(visible.width, _scrollView->getContentSize().height + SHELF_BACKING));
    }

    _itemParameter = engine::LinearLayoutParameter::create();
    _itemParameter->retain();
    _itemParameter->setGravity(engine::LinearLayoutParameter::LinearGravity::LEFT);
    _itemParameter->setMargin(ITEM_MARGIN);
}

void SkinsView::buildTabs() {
    _tabBar = engine::Layout::create();
    if (!_tabBar) return;
    _tabBar->setLayoutType(engine::Layout::Type::HORIZONTAL);
    _tabBar->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    _tabParameter = engine::LinearLayoutParameter::create();
    _tabParameter->retain();
    _tabParameter->setGravity(engine::LinearLayoutParameter::LinearGravity::LEFT);
    _tabParameter->setMargin(TAB_MARGIN);

    engine::Button* last = nullptr;
    int index = 0;
    for (const auto& [name, missions] : _missions->getTabs()) {
        const int32_t order = _missions->getTabOrder(name);
        _tabNames.push_back(name);
        const int i = index++;
        engine::Button* tab = createTabItem(name, [this, i] { onTabClick(i); });
        if (tab) {
            tab->setLayoutParameter(_tabParameter);
            // The bar lines tabs up by drawing order: sorted by order value, ties as listed.
            _tabBar->addChild(tab, order);
            last = tab;
        } else {
            // Keeps the buttons at the indexes of their tabs.
            _tabButtons.push_back(nullptr);
        }
        // The order-0 tab is the one on show when the shop opens (with several, the last).
        if (order == 0) onTabClick(i);
    }

    const float count = static_cast<float>(_tabNames.size());
    if (last) {
        const Size tab = last->getContentSize();
        _tabBar->setContentSize(
            Size((tab.width + TAB_MARGIN.left + TAB_MARGIN.right) * count, tab.height));
    }
    if (_backButton) {
        const Size back = _backButton->getContentSize();
        _tabBar->setPosition(_backButton->getPositionX() + back.width,
                             _backButton->getPositionY() - back.height * 0.5f - TAB_BAR_DROP);
    }
    addChild(_tabBar);
}

engine::Button* SkinsView::createTabItem(const std::string& name, std::function<void()> tap) {
    engine::Button* tab = engine::Button::create(TAB_IMAGE, TAB_PRESSED_IMAGE, TAB_DISABLED_IMAGE);
    if (!tab) return nullptr;
    tab->setScale9Enabled(true);
    tab->setTitleFontName(Res::MAIN_FONT);
    tab->setTitleFontSize(TAB_TITLE_SIZE);
    tab->setTitleColor(engine::Color3B::WHITE);
    tab->setTitleText(name);
    const float titleWidth =
        tab->getTitleLabel() ? tab->getTitleLabel()->getContentSize().width : 0.0f;
    const float backHeight =
        _backButton ? _backButton->getContentSize().height : tab->getContentSize().height;
    tab->setContentSize(Size(titleWidth + TAB_TITLE_PADDING, backHeight * TAB_HEIGHT_RATIO));
    tab->addClickEventListener([tap = std::move(tap)](engine::Ref*) {
        if (tap) tap();
    });
    _tabButtons.push_back(tab);
    return tab;
}

// ---- the shelf ----

void SkinsView::onTabClick(int index) {
    if (!_scrollView || index < 0 || static_cast<size_t>(index) >= _tabNames.size()) return;
    const bool refresh = index == _currentTab;
    const float percent = refresh ? _scrollView->getScrolledPercentHorizontal() : 0.0f;

    // The tab shown so far can be chosen again. Done here rather than in the tap, so that a tab
    // shown first at start-up never stays dead when another one is shown after it.
    if (!refresh && _currentTab >= 0 && static_cast<size_t>(_currentTab) < _tabButtons.size()) {
        if (engine::Button* previous = _tabButtons[static_cast<size_t>(_currentTab)]) {
            previous->setEnabled(true);
            previous->setBright(true);
        }
    }

    _currentTab = index;
    clearAdButtons();
    _scrollView->removeAllChildren();
    _scrollView->jumpToLeft();

    size_t count = 0;
    if (const MissionManager::MissionList* missions =
            _missions->getTab(_tabNames[static_cast<size_t>(index)])) {
        for (const Mission& mission : *missions) {
            engine::Widget* item = createShopItem(mission);
            if (!item) continue;
            item->setLayoutParameter(_itemParameter);
            _scrollView->addChild(item);
            ++count;
        }
    }
    const float slot = ITEM_MARGIN.left + ITEM_MARGIN.right + _itemSize.width;
    _scrollView->setInnerContainerSize(Size(static_cast<float>(count) * slot, _itemSize.height));
    _scrollView->jumpToPercentHorizontal(percent);

    if (static_cast<size_t>(index) < _tabButtons.size()) {
        if (engine::Button* current = _tabButtons[static_cast<size_t>(index)]) {
            current->setEnabled(false);
            current->setBright(false);
        }
    }
}

std::vector<engine::Widget*> SkinsView::getItems() const {
    std::vector<engine::Widget*> items;
    if (!_scrollView) return items;
    for (engine::Node* node : _scrollView->getItems()) {
        if (auto* widget = dynamic_cast<engine::Widget*>(node)) items.push_back(widget);
    }
    // Left to right, as the layout placed them.
    std::stable_sort(items.begin(), items.end(),
                     [](const engine::Widget* a, const engine::Widget* b) {
                         return a->getPositionX() < b->getPositionX();
                     });
    return items;
}

// ---- leaving ----

void SkinsView::onBackPress() {
    // One pop per visit, however many taps and key presses arrive before it takes effect.
    if (_leaving) return;
    _leaving = true;
    removeKeyboardListener();
    engine::Director::getInstance()->popScene();
}

void SkinsView::installKeyboardListener() {
    if (_keyboardListener) return;
    _keyboardListener = engine::EventListenerKeyboard::create();
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](engine::KeyCode key) {
        if (key != engine::KeyCode::KEY_BACK) return;
        if (engine::Director::getInstance()->getRunningScene() != this) return;
        // A skin's description or an unlock shown over the shop closes first.
        if (Dialog::handleBack(this)) return;
        onBackPress();
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _keyboardListener, KEYBOARD_PRIORITY);

    // A desktop mouse wheel scrolls the row, as a finger would drag it.
    _wheelListener = engine::EventListenerMouse::create();
    _wheelListener->retain();
    _wheelListener->onMouseScroll = [this](const Vec2&, float dx, float dy) {
        if (engine::Director::getInstance()->getRunningScene() != this) return;
        if (Dialog::topmost(this)) return;
        // Away from the player (or to the right) moves on to the skins further right.
        scrollByWheel(dx - dy);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _wheelListener, KEYBOARD_PRIORITY);
}

void SkinsView::removeKeyboardListener() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (_keyboardListener) {
        dispatcher->removeEventListener(_keyboardListener);
        _keyboardListener->release();
        _keyboardListener = nullptr;
    }
    if (_wheelListener) {
        dispatcher->removeEventListener(_wheelListener);
        _wheelListener->release();
        _wheelListener = nullptr;
    }
}

void SkinsView::scrollByWheel(float notches) {
    if (!_scrollView || notches == 0.0f) return;
    const float hidden =
        _scrollView->getInnerContainerSize().width - _scrollView->getContentSize().width;
    if (hidden <= 0.0f) return;
    // One notch: one card along.
    const float card = _itemSize.width + ITEM_MARGIN.left + ITEM_MARGIN.right;
    const float percent =
        _scrollView->getScrolledPercentHorizontal() + notches * card / hidden * 100.0f;
    _scrollView->jumpToPercentHorizontal(std::clamp(percent, 0.0f, 100.0f));
}

// ---- the platform's callbacks ----

void SkinsView::runLater(float delay, std::function<void()> work) {
    std::weak_ptr<bool> alive = _alive;
    engine::Action* action = engine::Sequence::create(
        engine::DelayTime::create(delay), engine::CallFunc::create([alive, work = std::move(work)] {
            if (alive.expired()) return;
            work();
        }));
    if (action) runAction(action);
}

void SkinsView::keepButton(std::vector<engine::Button*>& list, engine::Button* button) {
    if (!button || std::find(list.begin(), list.end(), button) != list.end()) return;
    button->retain();
    list.push_back(button);
}

void SkinsView::clearAdButtons() {
    for (auto* list : {&_waitingAdButtons, &_adButtons}) {
        for (engine::Button* button : *list) button->release();
        list->clear();
    }
}

void SkinsView::onRewardedVideoLoaded() {
    for (engine::Button* button : _waitingAdButtons) {
        button->setEnabled(true);
        button->setBright(true);
    }
}

void SkinsView::watchVideoFor(int32_t skinId) {
    if (!MoPubWrapper::_hasRewardedVideo || _leaving) return;
    std::weak_ptr<bool> alive = _alive;
    MoPubWrapper::rewardedVideoCallback = [this, alive, skinId](bool completed, int) {
        if (alive.expired()) return;
        runLater(VIDEO_REWARD_DELAY,
                 [this, skinId, completed] { onVideoClosed(skinId, completed); });
    };
    // Every video button of the tab now waits for the next video, the tapped one included:
    // none of them could show anything until the platform has another one ready.
    for (engine::Button* button : _adButtons) keepButton(_waitingAdButtons, button);
    for (engine::Button* button : _waitingAdButtons) {
        button->setEnabled(false);
        button->setBright(false);
    }
    MoPubWrapper::showRewardedVideo();
}

void SkinsView::onVideoClosed(int32_t skinId, bool completed) {
    // A video closed before its end counts nothing; the buttons wait for the next one.
    if (!completed) return;
    _missions->report(Requirements::AD, skinId, 1);
    afterReport();
}

void SkinsView::afterReport() {
    _missions->showMissionCompleteDialog(this);
    onTabClick(_currentTab);
}
