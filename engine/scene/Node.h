#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Action;
class Renderer;
class Scene;
class Timeline;
class Touch;

// The element of the scene tree. A node owns its children (one reference each), places them
// with its transform, tints them through cascading opacity and colour, and carries the timed
// actions and scheduled callbacks that animate it. Actions and callbacks only tick while the
// node is part of the running scene; they pause when it leaves and resume when it comes back.
//
// The transform maps node space to parent space: the anchor point (in points) is moved to the
// origin, then the node is scaled, rotated clockwise by `rotation` degrees and moved to
// `position`; the additional transform, when set, is applied after that (to the result, in the
// parent's space).
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // An empty node handed to the autorelease pool; the caller attaches it to the tree.
    static Node* create();

    Node();
    ~Node() override;

    // Runs once from the factories; subclasses chain to it and return false when set-up fails.
    virtual bool init() { return true; }

    // ---- geometry ----
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2{x, _position.y}); }
    void setPositionY(float y) { setPosition(Vec2{_position.x, y}); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    // Normalised: (0, 0) is the lower-left corner of the content box, (1, 1) the upper-right.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
    }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    // setScale(s) sets both axes; getScale() reads the x axis.
    virtual void setScale(float scale) { setScale(scale, scale); }
    virtual void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { setScale(scaleX, _scaleY); }
    void setScaleY(float scaleY) { setScale(_scaleX, scaleY); }
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Clockwise, in degrees.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }

    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    // ---- colour ----
    // The displayed values multiply in the parent's displayed value when the parent cascades
    // (value × parent / 255 per channel); drawing nodes read them every frame.
    virtual void setOpacity(uint8_t opacity) { _opacity = opacity; }
    uint8_t getOpacity() const { return _opacity; }
    uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color) { _color = color; }
    const Color3B& getColor() const { return _color; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool enabled) { _cascadeOpacity = enabled; }
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeColorEnabled(bool enabled) { _cascadeColor = enabled; }
    bool isCascadeColorEnabled() const { return _cascadeColor; }

    // ---- drawing order ----
    // Local order sorts siblings (ties keep insertion order); children below 0 are drawn
    // before their parent. Global order sorts whole submissions across the tree and wins over
    // the local order; equal global orders keep the tree's visit order.
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    virtual void setGlobalZOrder(float z) { _globalZOrder = z; }
    float getGlobalZOrder() const { return _globalZOrder; }

    // ---- names ----
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // ---- the tree ----
    // Adding retains the child; a child that already has a parent is refused (nothing changes).
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);

    // First direct child with that name or tag, else null.
    Node* getChildByName(const std::string& name) const;
    template <typename T> T* getChildByName(const std::string& name) const {
        return dynamic_cast<T*>(getChildByName(name));
    }
    Node* getChildByTag(int tag) const;
    // In insertion order until the next draw sorts them by local order.
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    // The scene at the root of this node's tree, or null when it is not in one.
    virtual Scene* getScene() const;

    // Removing releases the child. With cleanup its actions and schedules (and those of its
    // whole subtree) stop and its event listeners are removed.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void reorderChild(Node* child, int localZOrder);
    // Sorts the children by local order (stable by insertion); the draw does it when needed.
    void sortAllChildren();
    // Stops actions and schedules and removes event listeners, recursively.
    virtual void cleanup();

    // ---- transforms ----
    void setAdditionalTransform(const AffineTransform& transform);
    void clearAdditionalTransform();
    const AffineTransform& getAdditionalTransform() const { return _additionalTransform; }
    bool hasAdditionalTransform() const { return _hasAdditionalTransform; }
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The AR variants measure node space from the anchor point instead of the lower-left.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // Touches are in screen coordinates; these go through the scene camera first.
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The content box in the parent's space (axis-aligned bounds of the transformed box).
    Rect getBoundingBox() const;

    // ---- actions ----
    // Starts the action on this node and returns it; it ticks while the node runs. An action
    // that is already running (here or on another node) is refused: null.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- scheduling ----
    // update(dt) is called once per frame while scheduled and running.
    void scheduleUpdate();
    void unscheduleUpdate();
    bool isUpdateScheduled() const;
    virtual void update(float dt) {}
    // A keyed callback every `interval` seconds (0: every frame). Re-using a key replaces the
    // earlier callback. The argument is the time the callback covers.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, const std::string& key) {
        schedule(std::move(callback), 0.0f, key);
    }
    // Once, `delay` seconds from now.
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    // Every keyed callback and the per-frame update.
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;
    // Pauses / resumes this node's actions and schedules (not its children's).
    void pause();
    void resume();

    // ---- timelines ----
    // Gives this node and its subtree a timeline of their own (retained; null goes back to the
    // ancestors' one). Whoever owns the subtree steps it; the Director does not.
    void setTimeline(Timeline* timeline);
    Timeline* getOwnTimeline() const { return _ownTimeline; }
    // The timeline new actions and schedules of this node go to: its own, else its nearest
    // ancestor's, else the Director's. A node that joins a subtree with another timeline takes
    // what it had registered along.
    Timeline* getTimeline() const;

    // ---- life in the running scene ----
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return _running; }

    // ---- screen geometry ----
    // The visible area changed size (the window was resized): nodes placed against the
    // screen's edges or centre override this to place themselves again for `visible`. The
    // director calls it on every scene of its stack at the start of the frame after the
    // change; the default passes it on to the children, so an override calls it too.
    virtual void onVisibleSizeChanged(const Size& visible);

    // ---- drawing ----
    // Submits this node's own triangles; the default draws nothing.
    virtual void draw(Renderer* renderer, const AffineTransform& worldTransform) {}
    // Skips invisible nodes; otherwise draws children below local order 0, then itself, then
    // the other children.
    virtual void visit(Renderer* renderer, const AffineTransform& parentWorld);

protected:
    // Called after a child is added or removed (layouts override it).
    virtual void onChildrenChanged() {}
    void markTransformDirty() { _transformDirty = true; }

private:
    void insertChild(Node* child, int localZOrder);
    // The timeline to register with now, after moving earlier registrations there.
    Timeline& bindTimeline();
    // The timeline this node's registrations are in (the Director's when it has none).
    Timeline& boundTimeline() const;
    void bindTimeline(Timeline* timeline);
    // Moves the subtree's registrations to the timeline each node now resolves to.
    void rebindTimelines(Timeline* inherited);
    void detachChild(size_t index, bool cleanup);

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    bool _visible = true;

    uint8_t _opacity = 255;
    Color3B _color = Color3B::WHITE;
    bool _cascadeOpacity = false;
    bool _cascadeColor = false;

    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    uint64_t _orderOfArrival = 0;
    bool _childrenNeedSort = false;

    std::string _name;
    int _tag = INVALID_TAG;

    Node* _parent = nullptr;
    std::vector<Node*> _children;

    Timeline* _ownTimeline = nullptr;   // one reference
    Timeline* _boundTimeline = nullptr; // one reference; where the registrations are

    AffineTransform _additionalTransform;
    bool _hasAdditionalTransform = false;
    mutable AffineTransform _transform;
    mutable bool _transformDirty = true;

    bool _running = false;
};

// Allocates a T, runs its init(args...) and hands it to the autorelease pool; null (and
// nothing leaked) when init fails. Subclass factories are one line with it.
template <typename T, typename... Args> T* createNode(Args&&... args) {
    T* node = new T();
    if (!node->init(std::forward<Args>(args)...)) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

} // namespace engine
