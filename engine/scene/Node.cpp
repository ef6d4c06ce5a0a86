/*
 * Keeps a tree of reference-counted nodes with their order, cached transforms and link to a
 * Timeline, which holds the scheduler and the action manager. The addChild() overloads end in
 * insertChild() and single removals in detachChild(); for a running node these fire onEnter() or
 * onExit(), which resume or pause its registrations. Each node remembers in _boundTimeline where
 * its registrations are, while getTimeline() says where they belong; bindTimeline() and
 * rebindTimelines() close the gap. Geometry setters only mark the transform dirty, and it is
 * worked out when next read.
 */
#include "engine/scene/Node.h"

#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/director/Scheduler.h"
#include "engine/director/Timeline.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {

// Arrival counter shared by every node, so that equal local orders keep insertion order.
uint64_t nextOrderOfArrival() {
    // Atomic: worlds stepped on several threads create nodes at once.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// The timeline of nodes outside any subtree with one of its own: the Director's, unless this
// thread works on a world of its own (Timeline::ThreadScope).
Timeline& directorTimeline() {
    if (Timeline* own = Timeline::threadDefault()) return *own;
    return *Director::getInstance()->getTimeline();
}

} // namespace

Node* Node::create() {
    return createNode<Node>();
}

Node::Node() = default;

Node::~Node() {
    // Children may outlive us if someone else holds them; they must not point back.
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    // Registrations go before the timeline references below, since releasing _boundTimeline may
    // destroy the timeline that holds them.
    Timeline& bound = boundTimeline();
    bound.getScheduler()->unscheduleAllForTarget(this);
    bound.getActionManager()->removeAllActionsFromTarget(this);
    Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    if (_boundTimeline) _boundTimeline->release();
    if (_ownTimeline) _ownTimeline->release();
}

// ---- geometry ----

void Node::setPosition(const Vec2& position) {
    _position = position;
    _transformDirty = true;
}

void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
    _transformDirty = true;
}

void Node::setContentSize(const Size& size) {
    _contentSize = size;
    _transformDirty = true;
}

void Node::setScale(float scaleX, float scaleY) {
    _scaleX = scaleX;
    _scaleY = scaleY;
    _transformDirty = true;
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
    _transformDirty = true;
}

// ---- colour ----

uint8_t Node::getDisplayedOpacity() const {
    // Recurses upwards until a parent that does not cascade. The product is an int, so it does not
    // wrap at 8 bits, and the division rounds down: 128 under a parent showing 128 gives 16384 /
    // 255 = 64.
    if (_parent && _parent->_cascadeOpacity) {
        return static_cast<uint8_t>(_opacity * _parent->getDisplayedOpacity() / 255);
    }
    return _opacity;
}

Color3B Node::getDisplayedColor() const {
    if (_parent && _parent->_cascadeColor) {
        Color3B p = _parent->getDisplayedColor();
        return {static_cast<uint8_t>(_color.r * p.r / 255),
                static_cast<uint8_t>(_color.g * p.g / 255),
                static_cast<uint8_t>(_color.b * p.b / 255)};
    }
    return _color;
}

// ---- order ----

void Node::setLocalZOrder(int z) {
    if (z == _localZOrder) return;
    _localZOrder = z;
    // The arrival number stays, so among equal orders the child keeps its place by age;
    // reorderChild() gives a new one instead.
    if (_parent) _parent->_childrenNeedSort = true;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) return;
    // A fresh arrival number puts the child after its siblings of the same order, even when
    // localZOrder is unchanged.
    child->_orderOfArrival = nextOrderOfArrival();
    child->_localZOrder = localZOrder;
    _childrenNeedSort = true;
}

void Node::sortAllChildren() {
    if (!_childrenNeedSort) return;
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenNeedSort = false;
}

// ---- the tree ----

void Node::addChild(Node* child) {
    // Passing the child's own name leaves it unchanged. Both short overloads go through the
    // virtual name overload, so a subclass that overrides that one sees these calls too.
    if (child) addChild(child, child->_localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder) {
    if (child) addChild(child, localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child || child->_parent || child == this) return;
    child->_tag = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child || child->_parent || child == this) return;
    if (&name != &child->_name) child->_name = name;
    insertChild(child, localZOrder);
}

// Shared end of the overloads, which have already checked the child. Parent, order and arrival are
// set before onEnter() and onChildrenChanged() so that those handlers see a finished link.
void Node::insertChild(Node* child, int localZOrder) {
    child->retain();
    child->_parent = this;
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = nextOrderOfArrival();
    // The newcomer has the latest arrival number, so appending keeps a sorted list sorted unless
    // its order is below the last one's. With orders 0 and 2, adding 2 needs no sort, adding 1
    // does.
    if (!_children.empty() && (localZOrder < _children.back()->_localZOrder || _childrenNeedSort))
        _childrenNeedSort = true;
    _children.push_back(child);
    // With a count of zero the walk is skipped. It runs before onEnter(), so the resume() there
    // reaches registrations in the timeline they have moved to.
    if (Timeline::countOfSubtreeTimelines() > 0) child->rebindTimelines(getTimeline());
    if (_running) child->onEnter();
    onChildrenChanged();
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children)
        if (child->_name == name) return child;
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children)
        if (child->_tag == tag) return child;
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->_parent) root = root->_parent;
    if (root == this) return nullptr; // Scene overrides this for itself
    return root->getScene();
}

// Exit runs before cleanup, and onChildrenChanged() sees the list without the child. The list's
// reference is dropped last, because release() may delete the child.
void Node::detachChild(size_t index, bool cleanup) {
    Node* child = _children[index];
    if (child->_running) child->onExit();
    if (cleanup) child->cleanup();
    // Exit handlers may have changed the list; find the child again.
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) _children.erase(it);
    child->_parent = nullptr;
    onChildrenChanged();
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) detachChild(static_cast<size_t>(it - _children.begin()), cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    removeChild(getChildByName(name), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Take the list first: exit and cleanup handlers may look at (or change) the tree.
    std::vector<Node*> children;
    // The node already looks childless while handlers run, so a removeChild() from one of them
    // finds nothing to erase, and children they add land in the new list and stay.
    children.swap(_children);
    for (Node* child : children) {
        if (child->_running) child->onExit();
        if (cleanup) child->cleanup();
        child->_parent = nullptr;
    }
    onChildrenChanged();
    for (Node* child : children) child->release();
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::cleanup() {
    Timeline& bound = boundTimeline();
    bound.getActionManager()->removeAllActionsFromTarget(this);
    bound.getScheduler()->unscheduleAllForTarget(this);
    Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    for (Node* child : _children) child->cleanup();
}

// ---- transforms ----

void Node::setAdditionalTransform(const AffineTransform& transform) {
    _additionalTransform = transform;
    _hasAdditionalTransform = !transform.isIdentity();
    _transformDirty = true;
}

void Node::clearAdditionalTransform() {
    setAdditionalTransform(AffineTransform::IDENTITY);
}

// Rebuilds the cached matrix only after something has marked it dirty; the cache is mutable, so
// this const method writes to the node.
AffineTransform Node::getNodeToParentTransform() const {
    if (_transformDirty) {
        Vec2 ap = getAnchorPointInPoints();
        AffineTransform t;
        if (_rotation == 0.0f) {
            t = {_scaleX, 0, 0, _scaleY, 0, 0};
        } else {
            t = AffineTransform::rotationClockwise(_rotation) *
                AffineTransform::scaling(_scaleX, _scaleY);
        }
        // Move the anchor to the origin first, then to the position.
        t.tx = _position.x - (t.a * ap.x + t.c * ap.y);
        t.ty = _position.y - (t.b * ap.x + t.d * ap.y);
        if (_hasAdditionalTransform) t = _additionalTransform * t;
        _transform = t;
        _transformDirty = false;
    }
    return _transform;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverted();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor multiplies from the left, because its transform applies after those below it.
    // The product is not cached, so the cost grows with depth.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    if (!touch) return Vec2::ZERO;
    Vec2 world = touch->getLocation();
    Scene* scene = getScene();
    // A node outside a scene borrows the running scene's camera; with no camera the touch location
    // is taken as world coordinates.
    if (!scene) scene = Director::getInstance()->getRunningScene();
    if (scene && scene->getCamera()) world = scene->getCamera()->screenToWorld(world);
    return convertToNodeSpace(world);
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return convertTouchToNodeSpace(touch) - getAnchorPointInPoints();
}

Rect Node::getBoundingBox() const {
    AffineTransform t = getNodeToParentTransform();
    const float w = _contentSize.width, h = _contentSize.height;
    // Rotation can make any corner the extreme, so all four are transformed: a 40 x 20 box turned
    // by 90 degrees reports 20 x 40.
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({w, 0}), t.apply({0, h}), t.apply({w, h})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    // The null test comes first, so a null action binds nothing. Passing !_running starts the
    // action paused on a node that has not entered; onEnter() resumes it.
    if (!action || !bindTimeline().getActionManager()->addAction(action, this, !_running))
        return nullptr;
    return action;
}

void Node::stopAllActions() {
    // Stopping and querying use boundTimeline(), where the registrations are now; calls that add
    // something use bindTimeline(), which may first move them.
    boundTimeline().getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    boundTimeline().getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    boundTimeline().getActionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    boundTimeline().getActionManager()->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return boundTimeline().getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return boundTimeline().getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- scheduling ----

void Node::scheduleUpdate() {
    bindTimeline().getScheduler()->scheduleUpdate(this, !_running);
}

void Node::unscheduleUpdate() {
    boundTimeline().getScheduler()->unscheduleUpdate(this);
}

bool Node::isUpdateScheduled() const {
    return boundTimeline().getScheduler()->isUpdateScheduled(this);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    bindTimeline().getScheduler()->schedule(std::move(callback), this, interval,
                                            Scheduler::REPEAT_FOREVER, 0.0f, !_running, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    bindTimeline().getScheduler()->schedule(std::move(callback), this, 0.0f, 0, delay, !_running,
                                            key);
}

void Node::unschedule(const std::string& key) {
    boundTimeline().getScheduler()->unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    boundTimeline().getScheduler()->unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const {
    return boundTimeline().getScheduler()->isScheduled(key, this);
}

void Node::pause() {
    Timeline& bound = boundTimeline();
    bound.getScheduler()->pauseTarget(this);
    bound.getActionManager()->pauseTarget(this);
}

void Node::resume() {
    Timeline& bound = boundTimeline();
    bound.getScheduler()->resumeTarget(this);
    bound.getActionManager()->resumeTarget(this);
}

// ---- timelines ----

void Node::setTimeline(Timeline* timeline) {
    if (timeline == _ownTimeline) return;
    // Retain comes before release. Nodes bound to the old timeline hold references of their own,
    // so it is still alive when rebindTimelines() moves their registrations out.
    if (timeline) timeline->retain();
    if (_ownTimeline) _ownTimeline->release();
    _ownTimeline = timeline;
    rebindTimelines(_parent ? _parent->getTimeline() : &directorTimeline());
}

Timeline* Node::getTimeline() const {
    for (const Node* node = this; node; node = node->_parent)
        if (node->_ownTimeline) return node->_ownTimeline;
    return &directorTimeline();
}

Timeline& Node::boundTimeline() const {
    return _boundTimeline ? *_boundTimeline : directorTimeline();
}

void Node::bindTimeline(Timeline* timeline) {
    Timeline& from = boundTimeline();
    // A node using the Director's timeline by default returns here with _boundTimeline still null,
    // and goes on following directorTimeline().
    if (&from == timeline) return;
    from.moveTarget(this, *timeline);
    timeline->retain();
    if (_boundTimeline) _boundTimeline->release();
    _boundTimeline = timeline;
}

Timeline& Node::bindTimeline() {
    Timeline* timeline = getTimeline();
    bindTimeline(timeline);
    return *timeline;
}

void Node::rebindTimelines(Timeline* inherited) {
    // An own timeline replaces the inherited one for this node and what lies below it, so a nested
    // subtree keeps its own.
    Timeline* timeline = _ownTimeline ? _ownTimeline : inherited;
    if (&boundTimeline() != timeline) bindTimeline(timeline);
    for (Node* child : _children) child->rebindTimelines(timeline);
}

// ---- running state ----

void Node::onEnter() {
    // Set before the loop: a child added by a handler then enters through insertChild(), and the
    // _running test below keeps it from entering twice.
    _running = true;
    resume();
    // Index loop: an onEnter handler may add children to its parent.
    for (size_t i = 0; i < _children.size(); ++i) {
        if (!_children[i]->_running) _children[i]->onEnter();
    }
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so a child added here by an exit handler is not entered.
    _running = false;
    for (size_t i = 0; i < _children.size(); ++i) {
        if (_children[i]->_running) _children[i]->onExit();
    }
}

// ---- drawing ----

void Node::visit(Renderer* renderer, const AffineTransform& parentWorld) {
    if (!_visible) return;
    const AffineTransform world = parentWorld * getNodeToParentTransform();
    if (_children.empty()) {
        draw(renderer, world);
        return;
    }
    sortAllChildren();
    size_t i = 0;
    // Needs the sort above, which puts negative orders first. With orders -1, 0 and 3, the first
    // child is drawn, then this node, then the other two.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i)
        _children[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, world);
}

void Node::onVisibleSizeChanged(const Size& visible) {
    // A child may re-lay its own children and add or remove nodes while doing so: walk a
    // held copy.
    std::vector<Node*> children = _children;
    // The copy alone would not keep a child alive if a sibling removed it; the references do, and
    // a removed child still gets its call.
    for (Node* child : children) child->retain();
    for (Node* child : children) child->onVisibleSizeChanged(visible);
    for (Node* child : children) child->release();
}

} // namespace engine
