/*
 * Keeps the registered listeners and delivers each input event to those of the matching type. A
 * dispatch asks for an ordered list, wraps it in a snapshot that holds references, and rechecks
 * every listener just before its callback, as earlier callbacks may have changed things. Touches
 * carry state between calls: the began step collects claimers, moves go only to them, and
 * finishTouch clears them. Keys, text and mouse events are single passes that a callback can cut
 * short through `_propagationStopped`.
 */
#include "engine/input/EventDispatcher.h"

#include "engine/director/Director.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

// Where a node lands in the frame's drawing: the renderer sorts by global order and keeps
// the visit order for ties, so (global order, visit index) is the drawing order.
struct DrawRank {
    // Compared before the visit index: a node with global order 1 visited third is drawn after a
    // node with global order 0 visited tenth.
    float globalZ;
    size_t visitIndex;
};

// Walks the tree in drawing order: children with negative local order, the node itself, then the
// other children. A parent with children at -1, 0 and 2 gets index 1, and the children get 0, 2
// and 3. The counter advances for every visible node, but only wanted nodes are stored.
void rankNodes(Node* node, const std::unordered_set<const Node*>& wanted,
               std::unordered_map<const Node*, DrawRank>& ranks, size_t& counter) {
    if (!node->isVisible()) return; // nothing below an invisible node is on screen
    // The loops below split the children at the first one that is not negative, which only works
    // on a list sorted by local order.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        rankNodes(children[i], wanted, ranks, counter);
    const size_t self = counter++;
    if (wanted.count(node)) ranks[node] = {node->getGlobalZOrder(), self};
    for (; i < children.size(); ++i) rankNodes(children[i], wanted, ranks, counter);
}

// A snapshot that keeps its listeners alive while their callbacks add and remove listeners.
class Snapshot {
public:
    explicit Snapshot(std::vector<EventListener*> list) : _list(std::move(list)) {
        // One extra reference per listener, given back in the destructor. A listener removed by a
        // callback therefore stays valid memory until the dispatch loop is done.
        for (EventListener* l : _list) l->retain();
    }
    ~Snapshot() {
        for (EventListener* l : _list) l->release();
    }
    // A copy would release the same references a second time.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const std::vector<EventListener*>& list() const { return _list; }

private:
    std::vector<EventListener*> _list;
};

} // namespace

// Registered listeners and claimers hold separate references, so a touch still down at this point
// needs its claimers released too. No cancel callback is sent.
EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
    for (EventListenerTouchOneByOne* c : _claimers) c->release();
}

bool EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) return false;
    listener->retain();
    listener->_registered = true;
    listener->_node = node;
    listener->_fixedPriority = 0;
    // Numbers only grow, so a listener that is removed and added again goes behind its equals.
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
    return true;
}

bool EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->_registered || priority == 0) return false;
    listener->retain();
    listener->_registered = true;
    listener->_node = nullptr;
    // A null node together with a nonzero priority is what marks a fixed listener;
    // orderedListeners sorts by these two fields.
    listener->_fixedPriority = priority;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
    return true;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    // The fields are cleared before the release, which may destroy the listener. A dispatch in
    // progress sees `_registered` false and skips it.
    listener->_registered = false;
    listener->_node = nullptr;
    listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    auto ownedBy = [node](const EventListener* l) { return l->_node == node; };
    // With nothing attached to this node the list is left as it is, and only the children are
    // searched.
    if (!std::any_of(_listeners.begin(), _listeners.end(), ownedBy)) {
        if (recursive) {
            for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
        }
        return;
    }
    std::vector<EventListener*> removed, kept;
    for (EventListener* l : _listeners) (l->_node == node ? removed : kept).push_back(l);
    // The shortened list is in place before any reference is dropped, so code run by a listener's
    // destruction sees a consistent list. The split keeps registration order.
    if (!removed.empty()) _listeners.swap(kept);
    for (EventListener* l : removed) {
        l->_registered = false;
        l->_node = nullptr;
        l->release();
    }
    if (recursive) {
        for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> all;
    // The member is emptied first, so the loop walks a private list that calls back into the
    // dispatcher cannot change.
    all.swap(_listeners);
    for (EventListener* l : all) {
        l->_registered = false;
        l->_node = nullptr;
        l->release();
    }
}

size_t EventDispatcher::getListenerCount() const {
    return _listeners.size();
}

// Fixed priorities -5, 3 and -1 plus listeners on node A and on node B, drawn after A, come out as
// -5, -1, B, A, 3. Disabled listeners are included, since the dispatch loops test that flag at the
// time of the call.
std::vector<EventListener*> EventDispatcher::orderedListeners(int type) const {
    std::vector<EventListener*> negative, graph, positive;
    for (EventListener* l : _listeners) {
        if (static_cast<int>(l->_type) != type) continue;
        if (l->_node)
            graph.push_back(l);
        else if (l->_fixedPriority < 0)
            negative.push_back(l);
        else
            positive.push_back(l);
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->_fixedPriority != b->_fixedPriority) return a->_fixedPriority < b->_fixedPriority;
        return a->_order < b->_order;
    };
    std::sort(negative.begin(), negative.end(), byPriority);
    std::sort(positive.begin(), positive.end(), byPriority);

    std::vector<EventListener*> result = std::move(negative);
    if (!graph.empty()) {
        // Only nodes that are drawn in the running scene take part.
        std::unordered_set<const Node*> wanted;
        for (EventListener* l : graph) wanted.insert(l->_node);
        std::unordered_map<const Node*, DrawRank> ranks;
        size_t counter = 0;
        // Without a running scene no node gets a rank, so only the fixed listeners remain.
        if (Scene* scene = Director::getInstance()->getRunningScene())
            rankNodes(scene, wanted, ranks, counter);
        std::vector<std::pair<DrawRank, EventListener*>> eligible;
        for (EventListener* l : graph) {
            auto it = ranks.find(l->_node);
            // A missing rank means the walk never reached the node: it is outside the running
            // scene, or it or an ancestor is invisible.
            if (it != ranks.end() && l->_node->isRunning()) eligible.emplace_back(it->second, l);
        }
        std::stable_sort(eligible.begin(), eligible.end(), [](const auto& a, const auto& b) {
            // Topmost (drawn last) first.
            if (a.first.globalZ != b.first.globalZ) return a.first.globalZ > b.first.globalZ;
            if (a.first.visitIndex != b.first.visitIndex)
                return a.first.visitIndex > b.first.visitIndex;
            // Equal visit indices mean the same node, where the listener registered first goes
            // first.
            return a.second->_order < b.second->_order;
        });
        for (auto& e : eligible) result.push_back(e.second);
    }
    result.insert(result.end(), positive.begin(), positive.end());
    return result;
}

// ---- touches ----

bool EventDispatcher::dispatchTouchBegan(const Vec2& screenPoint) {
    if (_touchDown) return false; // one finger at a time
    _touchDown = true;
    _touch.begin(_nextTouchId++, screenPoint);
    Snapshot snapshot(orderedListeners(static_cast<int>(EventListener::Type::TouchOneByOne)));
    for (EventListener* l : snapshot.list()) {
        // Tested at each turn, because an earlier callback may have removed or disabled this
        // listener after the snapshot was taken.
        if (!l->_registered || !l->_enabled) continue;
        auto* touchListener = static_cast<EventListenerTouchOneByOne*>(l);
        // Copies: a handler may replace itself.
        auto began = touchListener->onTouchBegan;
        if (!began || !began(&_touch)) continue;
        if (!_touchDown) break; // the touch was cancelled from inside the callback
        // A listener that removed itself in its callback gets no claim, even though it returned
        // true.
        if (!l->_registered) continue;
        // The claim has its own reference, held until finishTouch, so removing the listener during
        // the touch does not leave a dangling pointer here.
        touchListener->retain();
        _claimers.push_back(touchListener);
        if (touchListener->isSwallowTouches()) break;
    }
    return !_claimers.empty();
}

void EventDispatcher::dispatchTouchMoved(const Vec2& screenPoint) {
    if (!_touchDown) return;
    _touch.moveTo(screenPoint);
    // Copied, because a callback may end or cancel the touch, which empties `_claimers` during the
    // loop.
    std::vector<EventListener*> claimers(_claimers.begin(), _claimers.end());
    Snapshot snapshot(std::move(claimers));
    for (EventListener* l : snapshot.list()) {
        if (!l->_registered || !l->_enabled) continue;
        auto* touchListener = static_cast<EventListenerTouchOneByOne*>(l);
        auto moved = touchListener->onTouchMoved;
        if (moved) moved(&_touch);
        if (!_touchDown) break;
    }
}

void EventDispatcher::dispatchTouchEnded(const Vec2& screenPoint) {
    if (!_touchDown) return;
    // Handlers of the end see the touch at the point of release, even if no move came before it.
    _touch.moveTo(screenPoint);
    finishTouch(false);
}

void EventDispatcher::dispatchTouchCancelled() {
    if (!_touchDown) return;
    finishTouch(true);
}

void EventDispatcher::finishTouch(bool cancelled) {
    // The touch is over before anyone hears of it, so a callback may start a new one.
    std::vector<EventListenerTouchOneByOne*> claimers;
    claimers.swap(_claimers);
    _touchDown = false;
    // Handlers get a copy, since a new touch begun inside one of them would overwrite `_touch`.
    Touch touch = _touch;
    for (EventListenerTouchOneByOne* l : claimers) {
        // Claimers removed or disabled during the touch hear nothing, but the loop below still
        // releases their references.
        if (l->isRegistered() && l->isEnabled()) {
            auto handler = cancelled ? l->onTouchCancelled : l->onTouchEnded;
            if (handler) handler(&touch);
        }
    }
    for (EventListenerTouchOneByOne* l : claimers) l->release();
}

// ---- keys and text ----

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    // Cleared before and after the pass, so a stop requested outside a dispatch cannot silence the
    // next event.
    _propagationStopped = false;
    Snapshot snapshot(orderedListeners(static_cast<int>(EventListener::Type::Keyboard)));
    for (EventListener* l : snapshot.list()) {
        if (!l->_registered || !l->_enabled) continue;
        auto* keyListener = static_cast<EventListenerKeyboard*>(l);
        auto handler = pressed ? keyListener->onKeyPressed : keyListener->onKeyReleased;
        if (handler) handler(key);
        if (_propagationStopped) break;
    }
    _propagationStopped = false;
}

void EventDispatcher::dispatchTextInput(const std::string& utf8) {
    // Listeners can rely on getting at least one byte.
    if (utf8.empty()) return;
    _propagationStopped = false;
    Snapshot snapshot(orderedListeners(static_cast<int>(EventListener::Type::TextInput)));
    for (EventListener* l : snapshot.list()) {
        if (!l->_registered || !l->_enabled) continue;
        auto* textListener = static_cast<EventListenerTextInput*>(l);
        auto handler = textListener->onTextInput;
        if (handler) handler(utf8);
        if (_propagationStopped) break;
    }
    _propagationStopped = false;
}

void EventDispatcher::dispatchMouseMove(const Vec2& point) {
    _propagationStopped = false;
    Snapshot snapshot(orderedListeners(static_cast<int>(EventListener::Type::Mouse)));
    for (EventListener* l : snapshot.list()) {
        if (!l->_registered || !l->_enabled) continue;
        // Mouse listeners serve both moves and scrolling, so one that set only the other handler
        // is passed over here.
        auto handler = static_cast<EventListenerMouse*>(l)->onMouseMove;
        if (handler) handler(point);
        if (_propagationStopped) break;
    }
    _propagationStopped = false;
}

void EventDispatcher::dispatchMouseScroll(const Vec2& point, float dx, float dy) {
    _propagationStopped = false;
    Snapshot snapshot(orderedListeners(static_cast<int>(EventListener::Type::Mouse)));
    for (EventListener* l : snapshot.list()) {
        if (!l->_registered || !l->_enabled) continue;
        auto handler = static_cast<EventListenerMouse*>(l)->onMouseScroll;
        if (handler) handler(point, dx, dy);
        if (_propagationStopped) break;
    }
    _propagationStopped = false;
}

} // namespace engine
