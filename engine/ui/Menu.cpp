/*
 * Turns a touch into the activation of one menu item. The listener is attached in onEnter and
 * removed in onExit; its callbacks run began, moved, then ended or cancelled. They share
 * _tracking, which is true while a touch is being followed, and _selected, the highlighted item,
 * held with one reference. While tracking, _selected may be null because the finger is off the
 * items. The align methods place the children around the menu's origin, which initWithArray puts
 * at the middle of the visible size.
 */
#include "engine/ui/Menu.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/ui/MenuItem.h"

#include <algorithm>

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

Menu::Menu() = default;

Menu::~Menu() {
    safeRelease(_selected);
    if (_listener) {
        if (_listener->isRegistered())
            Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
        // The callbacks capture this as a plain pointer, and the listener is reference-counted, so
        // it could outlive the menu; emptying them keeps it from calling into a destroyed object.
        _listener->onTouchBegan = nullptr;
        _listener->onTouchMoved = nullptr;
        _listener->onTouchEnded = nullptr;
        _listener->onTouchCancelled = nullptr;
        safeRelease(_listener);
    }
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    const Size visible = Director::getInstance()->getVisibleSize();
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    setPosition(visible.width * 0.5f, visible.height * 0.5f);
    int z = 0;
    // Later items get a higher order and so lie on top; null entries are skipped without using up
    // a number.
    for (MenuItem* item : items)
        if (item) addChild(item, z++);
    if (!_listener) {
        _listener = EventListenerTouchOneByOne::create();
        _listener->retain();
        _listener->setSwallowTouches(true);
        _listener->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
        _listener->onTouchMoved = [this](Touch* t) { onTouchMoved(t); };
        _listener->onTouchEnded = [this](Touch* t) { onTouchEnded(t); };
        _listener->onTouchCancelled = [this](Touch* t) { onTouchCancelled(t); };
    }
    return true;
}

void Menu::onEnter() {
    Layer::onEnter();
    if (!_listener->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            _listener, this);
}

void Menu::onExit() {
    if (_listener->isRegistered())
        Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
    if (_selected) _selected->unselected();
    setSelected(nullptr);
    // Without this reset, a menu removed in mid-touch would refuse every new touch after entering
    // the scene again.
    _tracking = false;
    Layer::onExit();
}

MenuItem* Menu::getItemForTouch(const Touch* touch) const {
    const Vec2 p = convertTouchToNodeSpace(touch);
    // Sorted by drawing order: the last drawn is on top and wins.
    std::vector<Node*> children = getChildren();
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(p))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // Follows one touch at a time: a second finger is refused until the first has ended or been
    // cancelled.
    if (_tracking || !_enabled || !isVisible()) return false;
    MenuItem* item = getItemForTouch(touch);
    if (!item) return false;
    _tracking = true;
    setSelected(item);
    _selected->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!_tracking) return;
    MenuItem* item = getItemForTouch(touch);
    // Sliding off the items gives null and clears the highlight, yet tracking goes on, so sliding
    // back onto an item selects it again.
    if (item == _selected) return;
    if (_selected) _selected->unselected();
    setSelected(item);
    if (_selected) _selected->selected();
}

void Menu::setSelected(MenuItem* item) {
    // Retained before the old one is released, so passing the item already selected cannot destroy
    // it.
    if (item) item->retain();
    safeRelease(_selected);
    _selected = item;
}

void Menu::onTouchEnded(Touch* touch) {
    if (!_tracking) return;
    _tracking = false;
    MenuItem* item = _selected; // our reference moves to this scope
    // Emptied before the callback runs: if that removes the menu, onExit finds no selection left
    // to undo.
    _selected = nullptr;
    if (!item) return;
    retain(); // the item's callback may remove the menu
    item->unselected();
    // Only an item still in this menu is activated.
    if (item->getParent() == this) item->activate();
    item->release();
    release();
}

void Menu::onTouchCancelled(Touch* touch) {
    if (!_tracking) return;
    _tracking = false;
    if (_selected) _selected->unselected();
    setSelected(nullptr);
}

void Menu::alignItemsVertically(float padding) {
    // Starts at -padding because the loop adds one gap too many. Two items 40 high with padding 10
    // give -10 + 50 + 50 = 90, so y starts at 45 and the positions are 25 and -25, first child on
    // top. Positions are item middles, which suits items anchored at their centre.
    float height = -padding;
    for (Node* child : getChildren())
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height * 0.5f;
    for (Node* child : getChildren()) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0.0f, y - h * 0.5f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    // Same scheme, left to right: widths 100 and 60 with padding 20 total 180, so x starts at -90
    // and the items go to -40 and 60.
    float width = -padding;
    for (Node* child : getChildren())
        width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width * 0.5f;
    for (Node* child : getChildren()) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w * 0.5f, 0.0f);
        x += w + padding;
    }
}

} // namespace engine
