#pragma once

#include "engine/ui/Layout.h"

#include <functional>
#include <string>

namespace engine {

// A window onto a larger inner container that the finger drags about. Children added to the
// scroll view go into the inner container (getInnerContainer()), which is laid out with the
// scroll view's layout type; removing children works the same way. The inner container is
// never smaller than the view; it starts with its top-left corner at the view's top-left.
//
// Dragging: a drag may start on the view or on a widget inside it (a button in a list).
// Once the finger has travelled DRAG_THRESHOLD units along a scrolling axis the view takes
// the drag over: the widget under the finger un-highlights and will not click, and the
// container follows the finger, held within its bounds (no overshoot, no inertia).
//
// Percentages: horizontal 0 is the left end and 100 the right end; vertical 0 is the top
// and 100 the bottom. A container no larger than the view reads 0.
class ScrollView : public Layout {
public:
    enum class Direction : uint8_t { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType : uint8_t {
        SCROLL_TO_TOP,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        SCROLLING_BEGAN,  // a drag started
        SCROLLING_ENDED,  // the drag's finger lifted
        AUTOSCROLL_ENDED, // a timed scroll arrived
    };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    // Travel (in the view's units) after which a drag belongs to the view.
    static constexpr float DRAG_THRESHOLD = 10.0f;

    static ScrollView* create();

    ScrollView();
    ~ScrollView() override;
    bool init() override;

    void setDirection(Direction direction) { _direction = direction; }
    Direction getDirection() const { return _direction; }

    Layout* getInnerContainer() const { return _inner; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Clamped to the bounds.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;
    // The items: the inner container's children.
    const std::vector<Node*>& getItems() const;

    // The inner container is laid out with this type; the view itself only holds it.
    void setLayoutType(Type type) override;
    void doLayout() override {}

    // ---- children go to the inner container ----
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // ---- where it is ----
    float getScrolledPercentHorizontal() const;
    float getScrolledPercentVertical() const;
    // Jumps stop a timed scroll; percentages are clamped to 0..100.
    void jumpToPercentHorizontal(float percent);
    void jumpToPercentVertical(float percent);
    void jumpToPercentBothDirection(const Vec2& percent);
    void jumpToLeft() { jumpToPercentHorizontal(0.0f); }
    void jumpToRight() { jumpToPercentHorizontal(100.0f); }
    void jumpToTop() { jumpToPercentVertical(0.0f); }
    void jumpToBottom() { jumpToPercentVertical(100.0f); }
    // Timed scrolls (a time of 0 or less jumps). Attenuated ones slow down as they arrive.
    void scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated);
    void scrollToPercentVertical(float percent, float timeInSec, bool attenuated);
    void scrollToLeft(float timeInSec, bool attenuated) {
        scrollToPercentHorizontal(0.0f, timeInSec, attenuated);
    }
    void scrollToRight(float timeInSec, bool attenuated) {
        scrollToPercentHorizontal(100.0f, timeInSec, attenuated);
    }
    void scrollToTop(float timeInSec, bool attenuated) {
        scrollToPercentVertical(0.0f, timeInSec, attenuated);
    }
    void scrollToBottom(float timeInSec, bool attenuated) {
        scrollToPercentVertical(100.0f, timeInSec, attenuated);
    }
    bool isAutoScrolling() const { return _autoScrolling; }
    bool isDragging() const { return _dragging; }

    // ---- scroll bar: a thin bar along the bottom (horizontal) or right (vertical) edge ----
    void setScrollBarEnabled(bool enabled) { _scrollBarEnabled = enabled; }
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarOpacity(uint8_t opacity) { _scrollBarOpacity = opacity; }
    uint8_t getScrollBarOpacity() const { return _scrollBarOpacity; }
    void setScrollBarColor(const Color3B& color) { _scrollBarColor = color; }
    const Color3B& getScrollBarColor() const { return _scrollBarColor; }
    void setScrollBarWidth(float width) { _scrollBarWidth = width; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // ---- touches ----
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentWorld) override;

protected:
    void onSizeChanged() override;

private:
    Vec2 minPosition() const; // the lowest allowed x and y (0 is the highest)
    Vec2 clampPosition(const Vec2& p) const;
    // Moves the container, reports SCROLLING and any edge reached; true when it moved.
    bool moveInnerTo(const Vec2& position);
    void emit(EventType type);
    void stopAutoScroll();
    void startAutoScroll(const Vec2& target, float time, bool attenuated);

    void handlePress(Touch* touch);
    void handleMove(Touch* touch, Widget* sender);
    void handleRelease();

    void drawScrollBar(Renderer* renderer, const AffineTransform& world) const;

    Layout* _inner = nullptr; // a child
    Direction _direction = Direction::HORIZONTAL;

    bool _pressed = false;  // a finger is down on the view or an item
    bool _dragging = false; // the view owns the drag
    Vec2 _pressStart;       // in the view's space
    // The last move handled: an item that does not swallow reports a move that reaches the
    // view's own listener too, and it must count once.
    int _lastMoveTouch = -1;
    Vec2 _lastMoveLocation;

    bool _autoScrolling = false;
    Vec2 _autoStart, _autoTarget;
    float _autoElapsed = 0.0f;
    float _autoDuration = 0.0f;
    bool _autoAttenuated = false;

    bool _scrollBarEnabled = true;
    uint8_t _scrollBarOpacity = 100;
    Color3B _scrollBarColor{52, 65, 87};
    float _scrollBarWidth = 4.0f;

    EventCallback _eventCallback;
};

} // namespace engine
