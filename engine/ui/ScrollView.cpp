/*
 * Keeps an inner container larger than the view, moves it by finger drags, jumps and timed
 * scrolls, and draws bars that show where it stands. The container's position is its bottom-left
 * corner in the view's space, held between minPosition and 0 by clampPosition. Drags, jumps and
 * timed scrolls all end in moveInnerTo, which clamps, moves and reports events; a resize sets the
 * position silently. Touches come in through the view's own handlers or through
 * interceptTouchEvent from widgets inside, and both feed handlePress, handleMove and
 * handleRelease. init must have succeeded before other calls, since most of them use the container
 * unchecked.
 */
#include "engine/ui/ScrollView.h"

#include "engine/input/Touch.h"
#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

ScrollView* ScrollView::create() {
    return createNode<ScrollView>();
}

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() = default;

bool ScrollView::init() {
    if (!Layout::init()) return false;
    if (!_inner) {
        _inner = Layout::create();
        if (!_inner) return false;
        // The clamping and percentage arithmetic takes the position to be the container's
        // bottom-left corner, so this anchor must stay.
        _inner->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        // The container itself is not the scroll view's child list: add it past the forwarding.
        Node::addChild(_inner, 1, std::string("innerContainer"));
    }
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

// ---- the inner container ----

void ScrollView::setLayoutType(Type type) {
    Layout::setLayoutType(type);
    _inner->setLayoutType(type);
}

const std::vector<Node*>& ScrollView::getItems() const {
    return _inner->getChildren();
}

const Size& ScrollView::getInnerContainerSize() const {
    return _inner->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

// Raises the size to at least the view's on each axis, then re-clamps the position without
// emitting events.
void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    // A copy, because setContentSize below changes the size that the height difference is measured
    // from.
    const Size old = _inner->getContentSize();
    const Size fitted(std::max(size.width, view.width), std::max(size.height, view.height));
    const Vec2 oldPos = _inner->getPosition();
    _inner->setContentSize(fitted);
    // Keep the top edge where it was: a list that grows extends downwards.
    Vec2 pos(oldPos.x, oldPos.y + old.height - fitted.height);
    // With a view 100 high, a container growing from 300 to 400 at y -200 goes to -300, which
    // still shows its top.
    _inner->setPosition(clampPosition(pos));
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    moveInnerTo(position);
}

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    // The check covers a size change that arrives before init has made the container. Passing the
    // current size refits it: it grows with a larger view but does not shrink back with a smaller
    // one.
    if (_inner) setInnerContainerSize(_inner->getContentSize());
}

// A view 100 wide over a container 300 wide gives -200. The cap at 0 pins a container that is no
// larger than the view, and keeps the lower bound valid for std::clamp.
Vec2 ScrollView::minPosition() const {
    const Size& view = getContentSize();
    const Size& inner = _inner->getContentSize();
    return {std::min(0.0f, view.width - inner.width), std::min(0.0f, view.height - inner.height)};
}

Vec2 ScrollView::clampPosition(const Vec2& p) const {
    const Vec2 lo = minPosition();
    return {std::clamp(p.x, lo.x, 0.0f), std::clamp(p.y, lo.y, 0.0f)};
}

bool ScrollView::moveInnerTo(const Vec2& position) {
    const Vec2 before = _inner->getPosition();
    const Vec2 after = clampPosition(position);
    // A move that clamping cancels out reports nothing, so pushing against an edge does not repeat
    // its event.
    if (after == before) return false;
    _inner->setPosition(after);
    emit(EventType::SCROLLING);
    const Vec2 lo = minPosition();
    // An edge is reported just for an axis that moved. The exact comparisons work because clamping
    // returns the bound itself.
    if (after.x != before.x) {
        if (after.x == 0.0f) emit(EventType::SCROLL_TO_LEFT);
        if (after.x == lo.x) emit(EventType::SCROLL_TO_RIGHT);
    }
    if (after.y != before.y) {
        // With y pointing up, the container's top meets the view's top at the lowest y, so the
        // minimum is the top and 0 the bottom.
        if (after.y == lo.y) emit(EventType::SCROLL_TO_TOP);
        if (after.y == 0.0f) emit(EventType::SCROLL_TO_BOTTOM);
    }
    return true;
}

void ScrollView::emit(EventType type) {
    // Calls a copy, so a listener that replaces the callback does not destroy the function while
    // it runs.
    if (auto callback = _eventCallback) callback(this, type);
}

// ---- children ----

void ScrollView::addChild(Node* child) {
    _inner->addChild(child);
}

void ScrollView::addChild(Node* child, int localZOrder) {
    _inner->addChild(child, localZOrder);
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    _inner->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    _inner->addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // Items live in the container; anything else, null included, goes to the view's own child
    // list, where the container itself is.
    if (child && child->getParent() == _inner)
        _inner->removeChild(child, cleanup);
    else
        Layout::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    // Clears the items but leaves the container in place.
    _inner->removeAllChildrenWithCleanup(cleanup);
}

// ---- percentages ----

float ScrollView::getScrolledPercentHorizontal() const {
    const float range = -minPosition().x;
    // Nothing to scroll: leave before dividing by zero.
    if (range <= 0.0f) return 0.0f;
    return -_inner->getPositionX() / range * 100.0f;
}

float ScrollView::getScrolledPercentVertical() const {
    const float lo = minPosition().y;
    if (lo >= 0.0f) return 0.0f;
    // With a minimum of -200, y -200 reads 0, y -150 reads 25 and y 0 reads 100.
    return (_inner->getPositionY() - lo) / -lo * 100.0f;
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    stopAutoScroll();
    // std::clamp would let NaN through, so non-finite input becomes 0 first.
    const float p = std::clamp(std::isfinite(percent) ? percent : 0.0f, 0.0f, 100.0f);
    moveInnerTo({minPosition().x * p / 100.0f, _inner->getPositionY()});
}

void ScrollView::jumpToPercentVertical(float percent) {
    stopAutoScroll();
    const float p = std::clamp(std::isfinite(percent) ? percent : 0.0f, 0.0f, 100.0f);
    // The inverse of getScrolledPercentVertical: 25 percent with a minimum of -200 gives y -150.
    moveInnerTo({_inner->getPositionX(), minPosition().y * (1.0f - p / 100.0f)});
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    // Two separate moves, so listeners can get SCROLLING once per axis.
    jumpToPercentHorizontal(percent.x);
    jumpToPercentVertical(percent.y);
}

void ScrollView::scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated) {
    const float p = std::clamp(std::isfinite(percent) ? percent : 0.0f, 0.0f, 100.0f);
    // The other axis is aimed at its current position. As there is one set of timed scroll fields,
    // starting this replaces a vertical scroll under way and leaves it where it is.
    startAutoScroll({minPosition().x * p / 100.0f, _inner->getPositionY()}, timeInSec, attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float timeInSec, bool attenuated) {
    const float p = std::clamp(std::isfinite(percent) ? percent : 0.0f, 0.0f, 100.0f);
    startAutoScroll({_inner->getPositionX(), minPosition().y * (1.0f - p / 100.0f)}, timeInSec,
                    attenuated);
}

void ScrollView::startAutoScroll(const Vec2& target, float time, bool attenuated) {
    // Written as a negation so that NaN jumps too. A jump does not emit AUTOSCROLL_ENDED.
    if (!(time > 0.0f)) {
        stopAutoScroll();
        moveInnerTo(target);
        return;
    }
    _autoStart = _inner->getPosition();
    _autoTarget = clampPosition(target);
    _autoElapsed = 0.0f;
    _autoDuration = time;
    _autoAttenuated = attenuated;
    _autoScrolling = true;
    scheduleUpdate();
}

// Stops without an event; update reports AUTOSCROLL_ENDED itself on arrival.
void ScrollView::stopAutoScroll() {
    if (!_autoScrolling) return;
    _autoScrolling = false;
    unscheduleUpdate();
}

void ScrollView::update(float dt) {
    if (!_autoScrolling) return;
    _autoElapsed += dt;
    // Capped at 1 so that a long frame lands on the target and not past it.
    float t = std::min(1.0f, _autoElapsed / _autoDuration);
    // Cubic ease-out: half of the time covers 0.875 of the way.
    if (_autoAttenuated) t = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    moveInnerTo(_autoStart.lerp(_autoTarget, t));
    if (_autoElapsed >= _autoDuration) {
        // Stop before telling the listener, or a new timed scroll started from the callback would
        // be cancelled here.
        stopAutoScroll();
        emit(EventType::AUTOSCROLL_ENDED);
    }
}

// ---- dragging ----

void ScrollView::handlePress(Touch* touch) {
    stopAutoScroll();
    _pressed = true;
    _dragging = false;
    _pressStart = convertTouchToNodeSpace(touch);
    // Forgets the last move so that the first one of this press is not taken for a repeat.
    _lastMoveTouch = -1;
}

void ScrollView::handleMove(Touch* touch, Widget* sender) {
    if (!_pressed || _direction == Direction::NONE) return;
    // The step below comes from the touch's previous location, so handling one move twice would
    // shift the container twice.
    if (touch->getId() == _lastMoveTouch && touch->getLocation() == _lastMoveLocation) return;
    _lastMoveTouch = touch->getId();
    _lastMoveLocation = touch->getLocation();
    const Vec2 now = convertTouchToNodeSpace(touch);
    if (!_dragging) {
        const Vec2 travel = now - _pressStart;
        // One scrolling axis counts travel along that axis alone: (6, 30) is 6 for a horizontal
        // view and no drag yet. With both axes the straight distance counts, so (6, 8) reaches 10
        // and starts one.
        float along = travel.length();
        if (_direction == Direction::HORIZONTAL) along = std::fabs(travel.x);
        if (_direction == Direction::VERTICAL) along = std::fabs(travel.y);
        if (along < DRAG_THRESHOLD) return;
        _dragging = true;
        // The sender is the view itself when the move came through onTouchMoved; just an inner
        // widget has to give up its touch.
        if (sender && sender != this) sender->cancelTouchFromParent();
        emit(EventType::SCROLLING_BEGAN);
    }
    // The previous location through the same transform gives the move in the view's space.
    Touch previous;
    previous.begin(touch->getId(), touch->getPreviousLocation());
    // Just the latest step is applied, not the travel since the press: crossing the threshold from
    // 8 to 12 units moves the container by 4.
    Vec2 delta = now - convertTouchToNodeSpace(&previous);
    if (_direction == Direction::HORIZONTAL) delta.y = 0.0f;
    if (_direction == Direction::VERTICAL) delta.x = 0.0f;
    moveInnerTo(_inner->getPosition() + delta);
}

void ScrollView::handleRelease() {
    // A release may be reported by both an item and the view; the second finds nothing pressed, so
    // SCROLLING_ENDED goes out once.
    if (!_pressed) return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        emit(EventType::SCROLLING_ENDED);
    }
}

bool ScrollView::onTouchBegan(Touch* touch) {
    if (!Layout::onTouchBegan(touch)) return false;
    handlePress(touch);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    Layout::onTouchMoved(touch);
    handleMove(touch, this);
}

void ScrollView::onTouchEnded(Touch* touch) {
    Layout::onTouchEnded(touch);
    handleRelease();
}

void ScrollView::onTouchCancelled(Touch* touch) {
    Layout::onTouchCancelled(touch);
    handleRelease();
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    switch (type) {
    case TouchEventType::BEGAN:
        // The hit test is made against the view, so a press on an item outside the view's area
        // does not start a drag.
        if (isEnabled() && isTouchEnabled() && hitTest(touch)) handlePress(touch);
        break;
    case TouchEventType::MOVED:
        handleMove(touch, sender);
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        handleRelease();
        break;
    }
    // Passed on in each case, whether or not the view used the touch.
    Layout::interceptTouchEvent(type, sender, touch);
}

// ---- drawing ----

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentWorld) {
    Layout::visit(renderer, parentWorld);
    // Drawn after the children so that the bars are submitted on top of them.
    if (isVisible() && renderer) drawScrollBar(renderer, parentWorld * getNodeToParentTransform());
}

void ScrollView::drawScrollBar(Renderer* renderer, const AffineTransform& world) const {
    if (!_scrollBarEnabled || _scrollBarOpacity == 0) return;
    const Size& view = getContentSize();
    const Size& inner = _inner->getContentSize();
    const uint8_t alpha = mulByte(_scrollBarOpacity, getDisplayedOpacity());
    if (alpha == 0) return;
    const Color4B color(_scrollBarColor, alpha);
    auto bar = [&](float x0, float y0, float x1, float y1) {
        drawSolidRect(renderer, world, Rect(x0, y0, x1 - x0, y1 - y0), color);
    };
    const bool horizontal = _direction == Direction::HORIZONTAL || _direction == Direction::BOTH;
    const bool vertical = _direction == Direction::VERTICAL || _direction == Direction::BOTH;
    if (horizontal && inner.width > view.width) {
        // The bar covers the same share of the view as the view does of the container: view 100
        // and container 400 give length 25, and at 50 percent it starts at 37.5.
        const float length = view.width * view.width / inner.width;
        const float x = (view.width - length) * getScrolledPercentHorizontal() / 100.0f;
        bar(x, 0.0f, x + length, _scrollBarWidth);
    }
    if (vertical && inner.height > view.height) {
        const float length = view.height * view.height / inner.height;
        // Flipped because y points up: 0 percent puts the bar at the top of the edge.
        const float y = (view.height - length) * (1.0f - getScrolledPercentVertical() / 100.0f);
        bar(view.width - _scrollBarWidth, y, view.width, y + length);
    }
}

} // namespace engine
