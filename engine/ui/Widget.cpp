/*
 * Turns the dispatcher's single-touch callbacks into press looks, touch events and taps for a
 * scene node, and offers subclasses tinted drawing helpers. A touch is claimed in onTouchBegan,
 * tracked through _touchActive and _touchStolen, and closed by onTouchEnded, onTouchCancelled or
 * onExit. Along the way each phase goes first to the nearest widget ancestor, if propagation is
 * on, and then to the widget's own callbacks. The listener is created in init() and registered
 * while the widget is running and touch-enabled, so init() has to come before touches can work.
 */
#include "engine/ui/Widget.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DrawColor.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Scale9Sprite.h"

namespace engine {

Widget* Widget::create() {
    return createNode<Widget>();
}

Widget::Widget() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

// The listener is reference counted and its lambdas hold a raw `this`, so they are cleared before
// the reference is dropped; otherwise another holder could call into a destroyed widget.
Widget::~Widget() {
    if (_touchListener) {
        unregisterTouchListener();
        _touchListener->onTouchBegan = nullptr;
        _touchListener->onTouchMoved = nullptr;
        _touchListener->onTouchEnded = nullptr;
        _touchListener->onTouchCancelled = nullptr;
        safeRelease(_touchListener);
    }
    safeRelease(_layoutParameter);
}

bool Widget::init() {
    if (!Node::init()) return false;
    // A repeated init() keeps the existing listener instead of leaking it.
    if (!_touchListener) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
        _touchListener->onTouchMoved = [this](Touch* t) { onTouchMoved(t); };
        _touchListener->onTouchEnded = [this](Touch* t) { onTouchEnded(t); };
        _touchListener->onTouchCancelled = [this](Touch* t) { onTouchCancelled(t); };
    }
    return true;
}

// ---- states ----

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (enabled)
        registerTouchListener();
    else
        unregisterTouchListener();
}

void Widget::setEnabled(bool enabled) {
    // Overwrites _bright as well, so an earlier setBright(false) is lost when the widget is
    // enabled again. Disabling during a touch makes its release report CANCELED.
    _enabled = enabled;
    _bright = enabled;
    updateBrightStyle();
}

void Widget::setBright(bool bright) {
    _bright = bright;
    updateBrightStyle();
}

void Widget::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    updateBrightStyle();
}

void Widget::updateBrightStyle(bool force) {
    // Disabled wins over pressed: with _bright false and _highlighted true the style is DISABLED.
    // The hooks run on a change of style unless `force` asks for the same one again.
    const BrightStyle style = !_bright
                                  ? BrightStyle::DISABLED
                                  : (_highlighted ? BrightStyle::PRESSED : BrightStyle::NORMAL);
    if (style == _appliedStyle && !force) return;
    _appliedStyle = style;
    switch (style) {
    case BrightStyle::NORMAL:
        onPressStateChangedToNormal();
        break;
    case BrightStyle::PRESSED:
        onPressStateChangedToPressed();
        break;
    case BrightStyle::DISABLED:
        onPressStateChangedToDisabled();
        break;
    }
}

void Widget::setSwallowTouches(bool swallow) {
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const {
    return _touchListener && _touchListener->isSwallowTouches();
}

// ---- hit testing ----

bool Widget::hitTest(const Touch* touch) const {
    // Testing in node space lets the plain box test hold for a moved, scaled or rotated widget.
    // Edges count as inside: at width 100, both x = 0 and x = 100 hit.
    const Vec2 p = convertTouchToNodeSpace(touch);
    const Size& s = getContentSize();
    return p.x >= 0.0f && p.x <= s.width && p.y >= 0.0f && p.y <= s.height;
}

bool Widget::isClippingParentContainsPoint(const Touch* touch) const {
    for (Node* p = getParent(); p; p = p->getParent()) {
        auto* layout = dynamic_cast<Layout*>(p);
        // The qualified call tests the layout's plain box, bypassing any hitTest override in the
        // layout's class.
        if (layout && layout->isClippingEnabled() && !layout->Widget::hitTest(touch)) return false;
    }
    return true;
}

bool Widget::isAncestorsEnabled() const {
    for (Node* p = getParent(); p; p = p->getParent()) {
        auto* widget = dynamic_cast<Widget*>(p);
        if (widget && !widget->isEnabled()) return false;
    }
    return true;
}

Widget* Widget::getWidgetParent() const {
    for (Node* p = getParent(); p; p = p->getParent())
        if (auto* widget = dynamic_cast<Widget*>(p)) return widget;
    return nullptr;
}

// ---- layout ----

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (parameter == _layoutParameter) return;
    // Retained before the old parameter is released, so the new one cannot die if the old one held
    // its last reference.
    if (parameter) parameter->retain();
    safeRelease(_layoutParameter);
    _layoutParameter = parameter;
    if (auto* layout = dynamic_cast<Layout*>(getParent())) layout->requestDoLayout();
}

void Widget::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // The subclass hook runs before the parent layout is told, so it has adapted to the new size
    // by then.
    onSizeChanged();
    if (auto* layout = dynamic_cast<Layout*>(getParent())) layout->requestDoLayout();
}

// ---- touches ----

bool Widget::onTouchBegan(Touch* touch) {
    // Reset before the checks, so a refused touch leaves no state behind from an earlier one.
    _touchActive = false;
    _touchStolen = false;
    if (!_enabled || !_touchEnabled || !isVisible() || !isAncestorsEnabled()) return false;
    if (!hitTest(touch) || !isClippingParentContainsPoint(touch)) return false;
    // Parents and callbacks may remove the widget; the guard keeps it alive until the method
    // returns.
    KeepAlive guard(this);
    _touchActive = true;
    _touchBeganPosition = _touchMovePosition = touch->getLocation();
    setHighlighted(true);
    if (_propagateTouchEvents)
        if (Widget* parent = getWidgetParent())
            parent->interceptTouchEvent(TouchEventType::BEGAN, this, touch);
    emitTouchEvent(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch) {
    if (!_touchActive) return;
    KeepAlive guard(this);
    _touchMovePosition = touch->getLocation();
    // Sliding off the widget lifts the highlight and sliding back restores it, but once a parent
    // has taken the touch it stays off. MOVED is still sent either way.
    if (!_touchStolen) setHighlighted(hitTest(touch) && isClippingParentContainsPoint(touch));
    if (_propagateTouchEvents)
        if (Widget* parent = getWidgetParent())
            parent->interceptTouchEvent(TouchEventType::MOVED, this, touch);
    emitTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch) {
    if (!_touchActive) return;
    KeepAlive guard(this);
    // Cleared before anyone is notified, so cancelTouchFromParent() called during the release
    // returns at once and cannot alter the outcome.
    _touchActive = false;
    _touchEndPosition = touch->getLocation();
    // Released inside (and still allowed to be pressed): a tap. Anywhere else: cancelled.
    const bool inside = !_touchStolen && _enabled && _touchEnabled && hitTest(touch) &&
                        isClippingParentContainsPoint(touch);
    _touchStolen = false;
    setHighlighted(false);
    const TouchEventType type = inside ? TouchEventType::ENDED : TouchEventType::CANCELED;
    if (_propagateTouchEvents)
        if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, this, touch);
    emitTouchEvent(type);
}

void Widget::onTouchCancelled(Touch* touch) {
    if (!_touchActive) return;
    KeepAlive guard(this);
    _touchActive = false;
    _touchStolen = false;
    _touchEndPosition = touch->getLocation();
    setHighlighted(false);
    if (_propagateTouchEvents)
        if (Widget* parent = getWidgetParent())
            parent->interceptTouchEvent(TouchEventType::CANCELED, this, touch);
    emitTouchEvent(TouchEventType::CANCELED);
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_propagateTouchEvents) return;
    // The original sender is passed up unchanged; the climb stops at the first widget with
    // propagation off.
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, sender, touch);
}

void Widget::cancelTouchFromParent() {
    if (!_touchActive) return;
    // The touch stays active, so moves keep flowing to the parent, and the final release is
    // reported as CANCELED rather than as a tap.
    _touchStolen = true;
    setHighlighted(false);
}

void Widget::emitTouchEvent(TouchEventType type) {
    KeepAlive guard(this);
    if (type == TouchEventType::ENDED) onTapped();
    // Copies: a callback may replace itself.
    if (auto callback = _touchCallback) callback(this, type);
    // Read after the touch callback has run, so a click callback set there already receives this
    // tap.
    if (type == TouchEventType::ENDED)
        if (auto click = _clickCallback) click(this);
}

// ---- the listener ----

void Widget::registerTouchListener() {
    // Called both on entering the scene and on enabling touch; whichever comes last registers, and
    // the isRegistered() check prevents a second registration.
    if (!_touchListener || !_touchEnabled || !isRunning() || _touchListener->isRegistered()) return;
    eventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Widget::unregisterTouchListener() {
    if (_touchListener && _touchListener->isRegistered())
        eventDispatcher()->removeEventListener(_touchListener);
}

void Widget::onEnter() {
    // The base call goes first because registration is refused while isRunning() is false.
    Node::onEnter();
    registerTouchListener();
}

void Widget::onExit() {
    unregisterTouchListener();
    // A touch in progress will never end here; forget it so the widget does not stay pressed.
    _touchActive = false;
    // No event is sent here: callbacks get neither ENDED nor CANCELED for a touch cut off by
    // leaving the scene.
    _touchStolen = false;
    if (_highlighted) setHighlighted(false);
    Node::onExit();
}

// ---- drawing ----

void Widget::drawImage(Renderer* renderer, const AffineTransform& worldTransform,
                       const Scale9Sprite* image, float zoom) const {
    if (!renderer || !image) return;
    const Color3B wc = getDisplayedColor();
    const Color3B ic = image->getColor();
    const Color4B color(mulByte(wc.r, ic.r), mulByte(wc.g, ic.g), mulByte(wc.b, ic.b),
                        mulByte(getDisplayedOpacity(), image->getOpacity()));
    AffineTransform t = worldTransform;
    if (zoom != 1.0f) {
        const Size& s = getContentSize();
        const float cx = s.width * 0.5f, cy = s.height * 0.5f;
        // Scales about the centre of the box, not its origin. For a 100 x 40 box at zoom 1.1, (50,
        // 20) stays put and the corner (0, 0) moves to (-5, -2).
        t = worldTransform * AffineTransform::translation(cx, cy) *
            AffineTransform::scaling(zoom, zoom) * AffineTransform::translation(-cx, -cy);
    }
    image->drawWithColor(renderer, t, color, getGlobalZOrder());
}

void Widget::drawSolidRect(Renderer* renderer, const AffineTransform& worldTransform,
                           const Rect& rect, const Color4B& color) const {
    if (!renderer || color.a == 0 || rect.size.width == 0.0f || rect.size.height == 0.0f) return;
    const float x0 = rect.getMinX(), x1 = rect.getMaxX(), y0 = rect.getMinY(), y1 = rect.getMaxY();
    Vertex quad[4] = {
        {worldTransform.apply(Vec2(x0, y0)), color, Vec2::ZERO},
        {worldTransform.apply(Vec2(x1, y0)), color, Vec2::ZERO},
        {worldTransform.apply(Vec2(x0, y1)), color, Vec2::ZERO},
        {worldTransform.apply(Vec2(x1, y1)), color, Vec2::ZERO},
    };
    // Two triangles sharing the diagonal between corners 1 and 2.
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer->submitTriangles(getGlobalZOrder(), DrawState{}, quad, 4, indices, 6);
}

} // namespace engine
