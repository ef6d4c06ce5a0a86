#pragma once

#include "engine/scene/Node.h"
#include "engine/ui/LayoutParameter.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class EventListenerTouchOneByOne;
class Scale9Sprite;
class Touch;

// The font a widget falls back to when its caller names none (shipped in resources/fonts).
inline constexpr const char* DEFAULT_UI_FONT = "DejaVuSans.ttf";

// The base of the interface widgets: a node that can take touches, with the states a control
// goes through (enabled, bright, highlighted) and a layout parameter for the layout that
// holds it.
//
// Touches: while touch-enabled and in the running scene the widget listens with scene-graph
// priority (the widget drawn on top hears first) and swallows the touches it claims. It
// claims a touch that begins inside its content box (through the scene camera), while it,
// every widget above it and every clipping layout above it allow it. The claimed touch then
// runs its phases: BEGAN; MOVED for every move (the widget is highlighted only while the
// finger is inside); ENDED when released inside, followed by the click callback; CANCELED
// when released outside, when the touch is cancelled, or when a scroll view above it took
// the drag over. Widgets pass their phases up to the widget they sit in, so that a scroll
// view can scroll when a drag starts on one of its buttons.
//
// Colour: like any node, a widget passes its colour and opacity on to its children only
// while cascading is enabled, which it is not by default: a dimmed backdrop widget does not
// dim the dialog that sits on it. A widget's own pictures always take its colour.
//
// States: a disabled widget takes no touches and looks disabled (setEnabled also sets the
// bright flag); a widget that is not bright only looks disabled and still takes touches.
// The look is one of NORMAL, PRESSED (highlighted) and DISABLED (not bright); subclasses
// show it in the onPressStateChangedTo... hooks, which run whenever the look changes.
class Widget : public Node {
public:
    enum class TouchEventType : uint8_t { BEGAN, MOVED, ENDED, CANCELED };
    enum class BrightStyle : uint8_t { NORMAL, PRESSED, DISABLED };
    // Where a widget's picture comes from: a file, or a frame of a loaded sprite sheet.
    enum class TextureResType : uint8_t { LOCAL, PLIST };

    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;

    static Widget* create();

    Widget();
    ~Widget() override;
    bool init() override;

    // ---- states ----
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    virtual void setBright(bool bright);
    bool isBright() const { return _bright; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    BrightStyle getBrightStyle() const { return _appliedStyle; }

    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    // Whether touch phases are passed up to the enclosing widget (on by default).
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // ---- callbacks ----
    void addTouchEventListener(TouchCallback callback) { _touchCallback = std::move(callback); }
    void addClickEventListener(ClickCallback callback) { _clickCallback = std::move(callback); }

    // ---- hit testing ----
    // True when the touch lies inside the content box (through the scene camera).
    virtual bool hitTest(const Touch* touch) const;
    // True when every clipping layout above this widget contains the touch.
    bool isClippingParentContainsPoint(const Touch* touch) const;
    // True when every widget above this one is enabled.
    bool isAncestorsEnabled() const;
    // The widget this one sits in (the nearest widget up the tree), or null.
    Widget* getWidgetParent() const;
    // Where the current or last touch began, moved and ended, in screen coordinates.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // ---- layout ----
    // Retains the parameter (it may be shared); null clears it. The parent layout is laid out
    // again.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const { return _layoutParameter; }

    void setContentSize(const Size& size) override;
    using Node::setContentSize;

    // ---- the touch handlers (the listener calls them; tests and subclasses may too) ----
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    // A widget inside this one reports a phase of its touch. Containers that react to drags
    // (scroll views) override it; the default passes it further up.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    // A container above took this widget's touch over: it un-highlights and will end the
    // touch as CANCELED.
    void cancelTouchFromParent();

    EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

    void onEnter() override;
    void onExit() override;

protected:
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // After the content size changed.
    virtual void onSizeChanged() {}
    // A tap landed (a touch released inside); runs before the callbacks hear of it.
    virtual void onTapped() {}
    // The look that follows from the flags; applies it through the hooks when it changed.
    void updateBrightStyle(bool force = false);

    // Runs the callbacks of a phase (the touch callback, then the click callback on ENDED).
    void emitTouchEvent(TouchEventType type);

    // Draws a widget picture at the widget's content size in the widget's colour (its own
    // colour times the picture's colour, likewise opacity), optionally zoomed about the centre.
    void drawImage(Renderer* renderer, const AffineTransform& worldTransform,
                   const Scale9Sprite* image, float zoom = 1.0f) const;
    // An untextured rectangle of node space in exactly `color`, at the widget's global order.
    void drawSolidRect(Renderer* renderer, const AffineTransform& worldTransform, const Rect& rect,
                       const Color4B& color) const;

private:
    void registerTouchListener();
    void unregisterTouchListener();

    bool _touchEnabled = false;
    bool _enabled = true;
    bool _bright = true;
    bool _highlighted = false;
    bool _propagateTouchEvents = true;
    BrightStyle _appliedStyle = BrightStyle::NORMAL;

    EventListenerTouchOneByOne* _touchListener = nullptr; // one reference
    bool _touchActive = false;                            // a touch claimed by this widget is down
    bool _touchStolen = false;                            // a container above took it over

    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;

    TouchCallback _touchCallback;
    ClickCallback _clickCallback;

    LayoutParameter* _layoutParameter = nullptr; // one reference
};

} // namespace engine
