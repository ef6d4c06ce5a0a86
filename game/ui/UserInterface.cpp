/*
 * Builds the in-match HUD and turns touches, pointer movement and button presses into a heading
 * and into callbacks. The heading lives in one place, the knob's offset from its ring: touches,
 * the pointer and setInputAngle() write it, and getInputAngle() reads it and moves the direction
 * arrow to match. Bomb and boost presses pass through a check of the button's touch flag before
 * they reach the callbacks. The charge bars and the control hint are laid out around _screenCentre
 * and the buttons, so a resize updates those first.
 */
#include "game/ui/UserInterface.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/app/GameSounds.h"
#include "game/app/Locater.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Time.h"
#include "game/ui/HudSprites.h"
#include "game/ui/KeyHints.h"

#include <algorithm>
#include <cmath>

using engine::Button;
using engine::Vec2;
using engine::Widget;

namespace {

constexpr float BOMB_BUTTON_MARGIN_X = 32.0f;
constexpr float BOMB_BUTTON_Y = 77.0f;
constexpr float BOMB_BUTTON_SCALE = 1.5f;
constexpr float BOOST_BUTTON_SCALE = 1.2f;
constexpr float EXIT_BUTTON_MARGIN = 12.0f;
constexpr float EXIT_BUTTON_SCALE = 0.75f;

constexpr float JOYSTICK_LINE_WIDTH = 2.0f;
constexpr unsigned KNOB_SEGMENTS = 16;
constexpr unsigned RING_SEGMENTS = 24;

constexpr float TICK_SCALE = 1.4f;
constexpr float TICK_GAP = 14.0f;
// Holds until setActiveBombPositions() first sets a height from the creature's radius.
constexpr float TICK_DROP = 20.0f;
constexpr float TICK_RADIUS_FACTOR = 1.25f;

constexpr float HINT_SIGN_SCALE = 1.2f;
constexpr float HINT_SIGN_Y = 160.0f;
constexpr int HINT_LABEL_SIZE = 20;
constexpr float HINT_FADE_IN_TIME = 2.0f;
constexpr float HINT_FADE_OUT_TIME = 1.0f;
constexpr const char* HINT_SIGN_IMAGE = "infinity_sign.png";
constexpr const char* HINT_HAND_IMAGE = "hand_pointer.png";
constexpr const char* HINT_TEXT = "Drag your thumb to move";
// In a desktop window the pointer steers without a press.
constexpr const char* POINTER_HINT_TEXT = "Point where you want to go";
constexpr const char* HIDE_HINT_KEY = "hideControlHint";

} // namespace

UserInterface* UserInterface::create() {
    return engine::createNode<UserInterface>();
}

namespace {

bool& keyHintsShown() {
    static bool shown = false;
    return shown;
}

} // namespace

// One flag shared by all HUDs and read in init(), so a change affects HUDs created afterwards, not
// one already built.
void UserInterface::setKeyHintsShown(bool shown) {
    keyHintsShown() = shown;
}

bool UserInterface::areKeyHintsShown() {
    return keyHintsShown();
}

UserInterface::UserInterface() = default;

UserInterface::~UserInterface() {
    for (engine::EventListener* listener : {static_cast<engine::EventListener*>(_touchListener),
                                            static_cast<engine::EventListener*>(_mouseListener)}) {
        if (!listener) continue;
        // A HUD freed without a cleanup pass would leave the dispatcher calling into it.
        if (listener->isRegistered())
            engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        // Balances the retain() in init(). The listener has to leave the dispatcher before this,
        // as its callbacks capture this HUD.
        listener->release();
    }
    for (engine::ProgressBar* bar : _bombTicks) bar->release();
    // The shared pointers are cleared only if they still name this HUD, so that a successor which
    // has already registered itself keeps its place.
    if (Locater::_ui == this) Locater::_ui = nullptr;
    if (Locater::_matchHud == this) Locater::_matchHud = nullptr;
    if (iocore::IOEngine* engine = iocore::IOEngine::instance; engine && engine->hud() == this)
        engine->setHud(nullptr);
}

bool UserInterface::init() {
    if (!engine::Node::init()) return false;

    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    _screenCentre = Vec2(visible.width * 0.5f, visible.height * 0.5f);

    _directionArrow = hud::sprite(Res::POINTER);
    _directionArrow->setPosition(_screenCentre);
    addChild(_directionArrow);

    // The joystick is never seen: only the knob's offset from the ring centre matters.
    const engine::Color4F invisible(0.0f, 0.0f, 0.0f, 0.0f);
    _knob = engine::DrawNode::create(JOYSTICK_LINE_WIDTH);
    _ring = engine::DrawNode::create(JOYSTICK_LINE_WIDTH);
    if (!_knob || !_ring) return false;
    _knob->drawSolidCircle(Vec2::ZERO, _ringRadius * _knobFraction, 0.0f, KNOB_SEGMENTS, invisible);
    _ring->drawCircle(Vec2::ZERO, _ringRadius, 0.0f, RING_SEGMENTS, false, invisible);
    // The knob is the ring's child, so its position is the offset that getKnobOffset() returns,
    // and moving the ring leaves the heading alone.
    addChild(_ring);
    _ring->addChild(_knob);

    _touchListener = engine::EventListenerTouchOneByOne::create();
    if (!_touchListener) return false;
    _touchListener->retain();
    // Steering does not consume the touch, so listeners further down can still receive it.
    _touchListener->setSwallowTouches(false);
    _touchListener->onTouchBegan = [this](engine::Touch* touch) { return onTouchBegan(touch); };
    _touchListener->onTouchEnded = [this](engine::Touch* touch) { onTouchEnded(touch); };
    _touchListener->onTouchMoved = [this](engine::Touch* touch) { onTouchMoved(touch); };
    _touchListener->onTouchCancelled = [this](engine::Touch* touch) { onTouchCancelled(touch); };
    // At the HUD's own drawing priority: its buttons are drawn above it, hear a touch first
    // and swallow the ones they take.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        _touchListener, this);

    _mouseListener = engine::EventListenerMouse::create();
    _mouseListener->retain();
    _mouseListener->onMouseMove = [this](const Vec2& point) { followPointer(point); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        _mouseListener, this);

    _bombButton = Button::create(Res::BOMB_BTN, Res::BOMB_BTN_PRESSED, Res::BOMB_BTN_DISABLED);
    _boostButton = Button::create(Res::BOOST_BTN, Res::BOOST_BTN_PRESSED, Res::BOOST_BTN_DISABLED);
    _exitButton = Button::create(Res::EXIT_BTN, Res::EXIT_BTN_PRESSED, Res::EXIT_BTN_PRESSED);
    if (!_bombButton || !_boostButton || !_exitButton) return false;

    _bombButton->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
    _bombButton->setScale(BOMB_BUTTON_SCALE);
    _bombButton->setSwallowTouches(true);
    _bombButton->addClickEventListener([this](engine::Ref*) { onBombButtonTapped(); });
    addChild(_bombButton);

    _boostButton->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
    _boostButton->setScale(BOOST_BUTTON_SCALE);
    _boostButton->setSwallowTouches(true);
    // Boost needs both the press and the release, so it listens to the touch phases where the
    // other two buttons take finished clicks.
    _boostButton->addTouchEventListener(
        [this](engine::Ref*, Widget::TouchEventType phase) { onBoostButtonTouch(phase); });
    addChild(_boostButton);

    _exitButton->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    _exitButton->setScale(EXIT_BUTTON_SCALE);
    _exitButton->setSwallowTouches(true);
    _exitButton->addClickEventListener([this](engine::Ref*) {
        GameSounds::buttonTap();
        showExitDialog();
    });
    addChild(_exitButton);
    // Comes before the key hints, which are handed the buttons and so find them in place.
    placeButtons(visible);

    if (keyHintsShown()) {
        _keyHints = KeyHints::create(_bombButton, _boostButton, _exitButton);
        if (_keyHints) addChild(_keyHints);
    }

    spawnTicks();

    return true;
}

void UserInterface::placeButtons(const engine::Size& visible) {
    _bombButton->setPosition(visible.width - BOMB_BUTTON_MARGIN_X, BOMB_BUTTON_Y);
    // The content size leaves out the scale, and the factor 1.5 equals BOMB_BUTTON_SCALE. For a
    // picture 100 by 80 on a screen 1280 wide, the bomb button's right edge is at 1248 and its
    // left edge at 1098, which is where the boost button's right edge goes; its bottom sits 40
    // lower, at 37.
    const engine::Size bombSize = _bombButton->getContentSize();
    _boostButton->setPosition(_bombButton->getPositionX() - 1.5f * bombSize.width,
                              _bombButton->getPositionY() - 0.5f * bombSize.height);
    _exitButton->setPosition(EXIT_BUTTON_MARGIN, visible.height - EXIT_BUTTON_MARGIN);
}

void UserInterface::onVisibleSizeChanged(const engine::Size& visible) {
    // Updated first, since the tick columns, the joining background and the arrow below are placed
    // from it.
    _screenCentre = Vec2(visible.width * 0.5f, visible.height * 0.5f);
    if (_bombButton && _boostButton && _exitButton) placeButtons(visible);
    // The row keeps its height under the creature (moved every frame); only x follows the
    // new centre.
    placeTickColumns();
    if (_joiningBackground) {
        _joiningBackground->setTextureRect(engine::Rect(0.0f, 0.0f, visible.width, visible.height));
        _joiningBackground->setPosition(_screenCentre);
    }
    // Has to follow placeButtons(), because the hint is positioned from the boost button.
    if (_hintSign) placeControlHint();
    // With a non-zero offset the arrow belongs on its circle around the creature, and the next
    // getInputAngle() puts it there from the new centre.
    if (_directionArrow && getKnobOffset() == Vec2::ZERO)
        _directionArrow->setPosition(_screenCentre);
    // The scoreboard, the dialogs and whatever else hangs in the HUD place themselves.
    engine::Node::onVisibleSizeChanged(visible);
}

// ---- bomb and boost ----

void UserInterface::onBombButtonTapped() {
    // A dead player's buttons are switched off; the keyboard must not get round that.
    if (_bombButton && !_bombButton->isTouchEnabled()) return;
    if (_onBombPress) _onBombPress();
}

void UserInterface::onBoostButtonTouch(Widget::TouchEventType phase) {
    // Only a new press is refused while the buttons are off: letting go always gets through,
    // so a boost held when the buttons went off is still released.
    const bool press = phase == Widget::TouchEventType::BEGAN;
    if (press && _boostButton && !_boostButton->isTouchEnabled()) return;
    if (_onBoostTouch) _onBoostTouch(phase);
}

// Turns a held-or-not state into single press and release events by comparing it with the player's
// boost flag. Once the flag agrees with `hold`, further calls send nothing, so it can be called
// repeatedly.
void UserInterface::holdBoost(const Player* local, bool hold) {
    if (!local) return;
    const bool boosting = local->hasFlag(static_cast<uint8_t>(Config::FLAG_SPEED_BOOST));
    if (hold && !boosting) {
        onBoostButtonTouch(Widget::TouchEventType::BEGAN);
    } else if (!hold && boosting) {
        onBoostButtonTouch(Widget::TouchEventType::ENDED);
    }
}

// ---- steering ----

bool UserInterface::onTouchBegan(engine::Touch* touch) {
    // The knob lands under the finger at its current offset, so the heading does not change
    // until the finger moves.
    _ring->setPosition(touch->getLocation() - _knob->getPosition());
    // Stops followPointer() from moving the knob while a finger steers.
    _touchHeld = true;
    // Claims the touch; without it the moved, ended and cancelled callbacks would not come.
    return true;
}

void UserInterface::onTouchEnded(engine::Touch*) {
    // The knob keeps its offset: the creature keeps its heading when the finger lifts.
    _touchHeld = false;
}

void UserInterface::followPointer(const Vec2& screenPoint) {
    if (_touchHeld || !_knob || !_ring) return;
    // While one of these dialogs is open, the pointer is on its way to a button, not steering.
    if (_exitDialog || _connectionDialog || _reviveDialog || _joiningDialog) return;
    const Vec2 towards = screenPoint - _screenCentre;
    const float distance = towards.length();
    // So near the centre a tiny movement would swing the heading wildly, so the previous offset
    // stays.
    if (distance < POINTER_DEAD_ZONE) return;
    // As long as a finger could hold it: a press then lands the knob under the pointer with
    // the same offset, and a drag goes on from there.
    const float reach = _ringRadius - _ringRadius * _knobFraction;
    // Keeps the direction and shortens the length to `reach`. With a reach of 40, a pointer at
    // (30, 40) from the centre is 50 away and gives (24, 32); one at (3, 4) from the centre, if
    // outside the dead zone, is kept as it is.
    const Vec2 offset = towards * (std::min(distance, reach) / distance);
    _knob->setPosition(offset);
    // Puts the ring where ring plus offset equals the pointer's position.
    _ring->setPosition(screenPoint - offset);
    _touchPoint = screenPoint;
}

void UserInterface::onTouchMoved(engine::Touch* touch) {
    _touchPoint = touch->getLocation();
    const float knobRadius = _ringRadius * _knobFraction;
    // A finger that leaves the ring drags it along, keeping the previous offset.
    if (!is_inside_circle(_ring->getPosition(), _ringRadius, _touchPoint, knobRadius))
        _ring->setPosition(_touchPoint - _knob->getPosition());
    // Must come after the ring has moved. With the ring at (100, 100), the knob at (30, 0) and a
    // finger jumping to (300, 100), the ring is dragged to (270, 100) and the knob comes out at
    // (30, 0) again; inside the ring the offset simply follows the finger.
    _knob->setPosition(_touchPoint - _ring->getPosition());
}

void UserInterface::onTouchCancelled(engine::Touch*) {
    _touchHeld = false;
}

Vec2 UserInterface::getKnobOffset() const {
    return _knob ? _knob->getPosition() : Vec2::ZERO;
}

Vec2 UserInterface::getRingPosition() const {
    return _ring ? _ring->getPosition() : Vec2::ZERO;
}

// Reads the heading in whole degrees, from -180 to 180 and counter-clockwise from +x, and as a
// side effect places the arrow `radius` from the centre. An offset of (3, 4) gives 53; with a
// radius of 100 the arrow sits at the centre plus (60, 80), rotated by -53.
int UserInterface::getInputAngle(int radius) {
    const Vec2 offset = getKnobOffset();
    // atan2 of a zero vector is 0, which is the documented answer for no offset.
    const int angle = static_cast<int>(std::lround(std::atan2(offset.y, offset.x) * RAD_TO_DEG));
    if (_directionArrow) {
        _directionArrow->setPosition(_screenCentre +
                                     offset.getNormalized() * static_cast<float>(radius));
        // Node rotation runs clockwise; the picture points along +x.
        _directionArrow->setRotation(static_cast<float>(-angle));
    }
    return angle;
}

void UserInterface::setInputAngle(short degrees) {
    // A unit vector is enough, because getInputAngle() uses the offset's direction and not its
    // length: 90 degrees stores (0, 1) and reads back as 90.
    const Vec2 direction = Vec2::forAngle(static_cast<float>(degrees) * DEG_TO_RAD);
    _knob->setPosition(direction);
    _touchPoint = _screenCentre + direction;
}

void UserInterface::removeDirectionArrow() {
    if (_directionArrow) _directionArrow->setVisible(false);
}

void UserInterface::spawnDirectionArrow() {
    if (_directionArrow) _directionArrow->setVisible(true);
}

// ---- buttons ----

void UserInterface::enableBombButton(bool enabled) {
    // Changes the look alone. Whether a press is accepted depends on the touch flag, which
    // disableUIButtons() and enableUIButtons() switch.
    if (_bombButton && _bombButton->isBright() != enabled) _bombButton->setBright(enabled);
}

// The bomb and boost handlers test this same flag, so presses that do not come from the buttons
// themselves are refused too.
void UserInterface::disableUIButtons() {
    for (Button* button : {_bombButton, _boostButton, _exitButton})
        if (button) button->setTouchEnabled(false);
}

void UserInterface::enableUIButtons() {
    for (Button* button : {_bombButton, _boostButton, _exitButton})
        if (button) button->setTouchEnabled(true);
}

// ---- bomb charge bars ----

void UserInterface::spawnTicks() {
    // The list owns one reference to each bar, so those are given back before it is emptied.
    for (engine::ProgressBar* bar : _bombTicks) bar->release();
    _bombTicks.clear();

    const int count = static_cast<int>(Config::BOMB_MAX_COUNT);
    for (int i = 0; i < count; ++i) {
        engine::Sprite* tick = hud::sprite(Res::BOMB_TICK_OFF);
        tick->setScale(TICK_SCALE);
        // An anchor of 2 lies one picture height above the top edge, so the tick hangs a full
        // scaled height below the position it is given.
        tick->setAnchorPoint(Vec2(0.5f, 2.0f));
        const engine::Size size = tick->getContentSize();
        tick->setPosition(tickColumn(i, count, size.width), _screenCentre.y - TICK_DROP);
        addChild(tick);

        engine::ProgressBar* bar = engine::ProgressBar::create(hud::sprite(Res::BOMB_TICK_ON));
        if (!bar) continue;
        bar->setType(engine::ProgressBar::Type::BAR);
        // A midpoint at the right edge with a change rate along x alone makes the bar grow from
        // right to left at full height.
        bar->setMidpoint(Vec2(1.0f, 0.5f));
        bar->setBarChangeRate(Vec2(1.0f, 0.0f));
        bar->setPercentage(100.0f);
        // The bar is the tick's child, so this is the tick's own centre, in unscaled units.
        bar->setPosition(size.width * 0.5f, size.height * 0.5f);
        tick->addChild(bar, 1);
        // Keeps the pointer in _bombTicks valid even if the tick leaves the scene; removeTicks(),
        // spawnTicks() and the destructor release it.
        bar->retain();
        _bombTicks.push_back(bar);
    }
}

float UserInterface::tickColumn(int slot, int count, float tickWidth) const {
    // Centred on the screen, slot 0 on the right.
    const float offset = static_cast<float>(slot) + 0.5f - static_cast<float>(count) / 2.0f;
    return _screenCentre.x - (tickWidth + TICK_GAP) * offset;
}

void UserInterface::placeTickColumns() {
    const int count = static_cast<int>(_bombTicks.size());
    for (int i = 0; i < count; ++i)
        if (engine::Node* tick = _bombTicks[static_cast<size_t>(i)]->getParent())
            tick->setPositionX(tickColumn(i, count, tick->getContentSize().width));
}

void UserInterface::removeTicks() {
    for (engine::ProgressBar* bar : _bombTicks) {
        // The parent is looked up while the list's reference still keeps the bar alive. Removing
        // the tick drops the tree's hold on both, and the release below drops the last one held
        // here.
        if (engine::Node* tick = bar->getParent()) tick->removeFromParent();
        bar->release();
    }
    _bombTicks.clear();
}

void UserInterface::setActiveBombs(float recharge, int32_t slot) {
    // Slots without a bar are ignored, which also covers calls made after removeTicks().
    if (slot < 0 || static_cast<size_t>(slot) >= _bombTicks.size()) return;
    const float total = Config::BOMB_RECHARGE_TIME;
    // A zero recharge time from a bad document means the slot is always full.
    const float percent = total > 0.0f ? recharge / total * 100.0f : 100.0f;
    // A recharge of 3 out of 12 shows as 25 percent.
    _bombTicks[static_cast<size_t>(slot)]->setPercentage(percent);
}

// Moves the row with the creature's drawn size: with the centre at 360 and a radius of 80 the
// position is 260, and the anchor hangs the ticks below that. The columns are left as they are.
void UserInterface::setActiveBombPositions(float radius) {
    for (engine::ProgressBar* bar : _bombTicks)
        if (engine::Node* tick = bar->getParent())
            tick->setPositionY(_screenCentre.y - TICK_RADIUS_FACTOR * radius);
}

// ---- control hint ----

void UserInterface::displayControlHint() {
    // A second call would leave the first hint on screen with nothing to remove it.
    if (_hintSign) return;
    _hintSign = hud::sprite(HINT_SIGN_IMAGE);
    _hintHand = hud::sprite(HINT_HAND_IMAGE);
    // The presence of the key hints decides the wording, so _keyHints has to be settled in init()
    // before this is called.
    _hintLabel = engine::Label::createWithTTF(_keyHints ? POINTER_HINT_TEXT : HINT_TEXT,
                                              Res::MAIN_FONT, static_cast<float>(HINT_LABEL_SIZE),
                                              engine::Size(), engine::TextHAlignment::CENTER);
    _hintSign->setScale(HINT_SIGN_SCALE);
    _hintHand->setAnchorPoint(Vec2(0.35f, 1.0f));

    const engine::Size signSize = _hintSign->getContentSize();
    // Measured in the sign's own coordinates, because the hand is its child and circles around
    // this point.
    _hintCentre = Vec2(signSize.width * 0.5f, signSize.height * 0.5f);
    addChild(_hintSign, 1);
    _hintHand->setPosition(_hintCentre);
    _hintSign->addChild(_hintHand);
    if (_hintLabel) addChild(_hintLabel);
    placeControlHint();

    for (engine::Node* node :
         {static_cast<engine::Node*>(_hintSign), static_cast<engine::Node*>(_hintHand),
          static_cast<engine::Node*>(_hintLabel)}) {
        if (!node) continue;
        // Starts from invisible, so that nothing flashes at full opacity before the fade begins.
        node->setOpacity(0);
        node->runAction(engine::FadeIn::create(HINT_FADE_IN_TIME));
    }
    _controlHintShowing = true;
}

void UserInterface::placeControlHint() {
    // Half way between the left edge and the boost button, wherever the buttons are.
    const float boostX = _boostButton ? _boostButton->getPositionX() : 0.0f;
    const float boostWidth = _boostButton ? _boostButton->getContentSize().width : 0.0f;
    // The boost button is anchored at its right edge, so its width is taken off to reach the left
    // side. With the button at 1098 and a width of 100, the sign is centred at 499.
    _hintSign->setPosition((boostX - boostWidth) * 0.5f, HINT_SIGN_Y);
    if (_hintLabel)
        _hintLabel->setPosition(_hintSign->getPositionX(),
                                _hintSign->getPositionY() + _hintSign->getContentSize().height);
}

void UserInterface::animateControlHintPointer() {
    if (!_hintSign || !_hintHand) return;
    const float t = iocore::Time::_time;
    // Traces a figure of eight (a lemniscate) once every 2 pi units of time. At t = 0, k is 1 and
    // the hand is at the far right, the sign's width divided by _hintWidthDivisor from the centre;
    // at t = pi / 2, k is 0.5 but both the cosine and the sine are 0, so it crosses the centre.
    const float k = 2.0f / (3.0f - std::cos(2.0f * t));
    const engine::Size sign = _hintSign->getContentSize();
    _hintHand->setPosition(std::cos(t) * k * sign.width / _hintWidthDivisor + _hintCentre.x,
                           std::sin(2.0f * t) * k * 0.5f * sign.height + _hintCentre.y);
}

// Fades the hint out and takes it down afterwards. Until the timer fires the pointers stay set, so
// the hand can go on moving and displayControlHint() does nothing.
void UserInterface::hideControlHint() {
    for (engine::Node* node :
         {static_cast<engine::Node*>(_hintSign), static_cast<engine::Node*>(_hintHand),
          static_cast<engine::Node*>(_hintLabel)}) {
        if (!node) continue;
        // A fade-in that is still running would otherwise compete with the fade-out for the
        // opacity.
        node->stopAllActions();
        node->runAction(engine::FadeOut::create(HINT_FADE_OUT_TIME));
    }
    scheduleOnce(
        [this](float) {
            // Runs once the fade has had its full time; removing the nodes sooner would cut it
            // short.
            _controlHintShowing = false;
            // The hand goes with the sign.
            if (_hintSign) _hintSign->removeFromParent();
            if (_hintLabel) _hintLabel->removeFromParent();
            // Cleared because the nodes may be gone after their removal; a null _hintSign also
            // lets displayControlHint() build a new hint.
            _hintSign = nullptr;
            _hintHand = nullptr;
            _hintLabel = nullptr;
        },
        HINT_FADE_OUT_TIME, HIDE_HINT_KEY);
}
