/*
 * Exercises the scene graph's basic contracts: who owns a node, the order in which a tree draws,
 * how coordinates pass between spaces, what a parent hands down to its children and when actions
 * run. Drawing is checked without a real back end: marker nodes submit their ids to a recording
 * renderer, which sorts them as a back end would. Nodes made with create() belong to the
 * autorelease pool, so the tests that never step the Director drain the pool themselves at the
 * end. The Director is reset around each test because it is shared.
 */
#include "RecordingRenderer.h"
#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

using namespace engine;
using enginetest::MarkerNode;
using enginetest::RecordingRenderer;

namespace {

// Reports its own destruction through a flag, since a test cannot ask a deleted node anything. The
// flag must outlive the node; with a null pointer nothing is reported.
class TrackedNode : public Node {
public:
    explicit TrackedNode(bool* destroyed = nullptr) : _destroyed(destroyed) {}
    ~TrackedNode() override {
        if (_destroyed) *_destroyed = true;
    }

private:
    bool* _destroyed;
};

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance()->reset(); }
    void TearDown() override { Director::getInstance()->reset(); }
};

// Compares within 0.001 because rotation and scaling in floats leave small rounding errors, so a
// point turned by 90 degrees need not land exactly on a whole number.
void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

} // namespace

TEST_F(NodeTest, ReferencesFollowAddRemoveAndAutorelease) {
    bool parentGone = false, childGone = false;
    auto* parent = new TrackedNode(&parentGone);
    auto* child = new TrackedNode(&childGone);
    // Autorelease does not change the count now; it only promises one release when the pool
    // drains. The child therefore stays at 1 here, goes to 2 when the parent takes it, and returns
    // to 1 after the drain.
    child->autorelease();
    EXPECT_EQ(child->getReferenceCount(), 1u);

    parent->addChild(child);
    EXPECT_EQ(child->getReferenceCount(), 2u);
    EXPECT_EQ(child->getParent(), parent);

    // The pool drops the creator's reference; the parent keeps the child alive.
    AutoreleasePool::shared().drain();
    EXPECT_FALSE(childGone);
    EXPECT_EQ(child->getReferenceCount(), 1u);

    // A child with a parent is refused elsewhere, and nothing changes.
    auto* other = Node::create();
    // Keeps this node past any drain in the test; the matching release comes just before the final
    // one.
    other->retain();
    other->addChild(child);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(other->getChildrenCount(), 0u);

    // Without this reference the parent's would be the last one, and removing the child would
    // destroy it before the checks below could read it.
    child->retain();
    child->removeFromParent();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_FALSE(childGone);
    child->release();
    EXPECT_TRUE(childGone);

    // Destroying a parent releases its children.
    bool grandGone = false;
    auto* grand = new TrackedNode(&grandGone);
    parent->addChild(grand);
    // Gives up the creator's reference, so the parent's is the only one left and the grandchild
    // must die together with the parent.
    grand->release();
    parent->release();
    EXPECT_TRUE(parentGone);
    EXPECT_TRUE(grandGone);
    other->release();
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, LookupByNameAndTag) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    root->addChild(a, 0, "alpha");
    root->addChild(b, 0, 7);
    EXPECT_EQ(root->getChildByName("alpha"), a);
    EXPECT_EQ(root->getChildByName("missing"), nullptr);
    EXPECT_EQ(root->getChildByTag(7), b);
    EXPECT_EQ(root->getChildByTag(8), nullptr);
    root->removeChildByName("alpha");
    EXPECT_EQ(root->getChildrenCount(), 1u);
    root->removeChildByTag(7);
    EXPECT_EQ(root->getChildrenCount(), 0u);
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, VisitOrdersByLocalThenGlobalOrder) {
    RecordingRenderer renderer;
    MarkerNode* root = MarkerNode::create(1);
    MarkerNode* late = MarkerNode::create(2);
    MarkerNode* below = MarkerNode::create(3);
    MarkerNode* tieFirst = MarkerNode::create(4);
    MarkerNode* tieSecond = MarkerNode::create(5);
    MarkerNode* hidden = MarkerNode::create(6);
    MarkerNode* underHidden = MarkerNode::create(7);
    root->addChild(late, 5);
    root->addChild(below, -1);
    root->addChild(tieFirst, 2);
    root->addChild(tieSecond, 2);
    root->addChild(hidden, 1);
    hidden->addChild(underHidden);
    hidden->setVisible(false);

    root->visit(&renderer, AffineTransform::IDENTITY);
    // Negative local order before the parent, ties by insertion, invisible subtree skipped.
    EXPECT_EQ(renderer.drawOrder(), (std::vector<int>{3, 1, 4, 5, 2}));

    // Global order wins over local order: the first-drawn child goes on top of everything.
    below->setGlobalZOrder(1.0f);
    // Drawn first although its local order of 2 puts it late in the visit: the renderer sorts by
    // global order, and only ties keep the order of submission.
    tieSecond->setGlobalZOrder(-1.0f);
    // visit() is called directly here, so no beginFrame() empties the list; without this the ids
    // of the earlier visit would be counted again.
    renderer.submissions.clear();
    root->visit(&renderer, AffineTransform::IDENTITY);
    EXPECT_EQ(renderer.drawOrder(), (std::vector<int>{5, 1, 4, 2, 3}));

    // Changing a local order re-sorts on the next visit.
    late->setLocalZOrder(-5);
    below->setGlobalZOrder(0.0f);
    tieSecond->setGlobalZOrder(0.0f);
    renderer.submissions.clear();
    root->visit(&renderer, AffineTransform::IDENTITY);
    EXPECT_EQ(renderer.drawOrder(), (std::vector<int>{2, 3, 1, 4, 5}));
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, TransformsMapBetweenSpaces) {
    // One node without a parent, checked in both directions: local must map to world and world
    // back to local. The last case traced: the anchor (1, 0) of a 10 x 10 node is the point (10,
    // 0), so local (10, 1) lies (0, 1) from it, scaling makes that (0, 2), the clockwise quarter
    // turn (2, 0), and the position (5, 5) gives (7, 5).
    struct Case {
        const char* what;
        Vec2 position, anchor;
        Size size;
        float scaleX, scaleY, rotation;
        Vec2 local, world;
    };
    const Case cases[] = {
        {"plain offset", {10, 20}, {0, 0}, {100, 50}, 1, 1, 0, {1, 2}, {11, 22}},
        {"centre anchor", {10, 20}, {0.5f, 0.5f}, {100, 50}, 1, 1, 0, {50, 25}, {10, 20}},
        {"scale about anchor", {0, 0}, {0.5f, 0.5f}, {100, 50}, 2, 3, 0, {100, 50}, {100, 75}},
        // Clockwise: +x turns to -y.
        {"rotation clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {1, 0}, {0, -1}},
        {"all together", {5, 5}, {1, 0}, {10, 10}, 2, 2, 90, {10, 1}, {7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = Node::create();
        n->setPosition(c.position);
        n->setAnchorPoint(c.anchor);
        n->setContentSize(c.size);
        n->setScale(c.scaleX, c.scaleY);
        n->setRotation(c.rotation);
        expectNear(n->convertToWorldSpace(c.local), c.world);
        expectNear(n->convertToNodeSpace(c.world), c.local);
    }

    // Nested: a child of a scaled, moved parent; AR variants measure from the anchor.
    Node* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2.0f);
    Node* child = Node::create();
    child->setContentSize({10, 10});
    child->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    child->setPosition(10, 0);
    parent->addChild(child);
    // Local (5, 5) is the child's anchor, which sits at (10, 0) in the parent; the parent doubles
    // that and adds its own position, giving (120, 100).
    expectNear(child->convertToWorldSpace({5, 5}), {120, 100});
    expectNear(child->convertToWorldSpaceAR(Vec2::ZERO), {120, 100});
    // Backwards: (22, 4) from the parent's position, halved to (11, 2), less the child's position
    // (10, 0), leaves (1, 2).
    expectNear(child->convertToNodeSpaceAR({122, 104}), {1, 2});

    // The additional transform applies after the node's own, in the parent's space.
    Node* extra = Node::create();
    extra->setScale(2.0f);
    extra->setAdditionalTransform(AffineTransform::translation(5, 0));
    // Scale first, then shift: 1 * 2 + 5 = 7. The other order would give (1 + 5) * 2 = 12.
    expectNear(extra->convertToWorldSpace({1, 1}), {7, 2});
    extra->clearAdditionalTransform();
    expectNear(extra->convertToWorldSpace({1, 1}), {2, 2});
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, BoundingBoxIsInParentSpace) {
    Node* n = Node::create();
    n->setContentSize({40, 20});
    n->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    n->setPosition(100, 50);
    n->setScale(0.5f);
    Rect box = n->getBoundingBox();
    // The scaled size is 20 x 10 around the anchor at (100, 50), so the left edge is 100 - 10 = 90
    // and the lower edge 50 - 5 = 45.
    EXPECT_FLOAT_EQ(box.origin.x, 90);
    EXPECT_FLOAT_EQ(box.origin.y, 45);
    EXPECT_FLOAT_EQ(box.size.width, 20);
    EXPECT_FLOAT_EQ(box.size.height, 10);
    n->setRotation(90);
    box = n->getBoundingBox();
    // A quarter turn swaps width and height, while the middle stays put because the anchor is the
    // centre.
    EXPECT_NEAR(box.size.width, 10, 1e-4);
    EXPECT_NEAR(box.size.height, 20, 1e-4);
    EXPECT_NEAR(box.getMidX(), 100, 1e-4);
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyThroughCascadingParents) {
    Node* top = Node::create();
    Node* middle = Node::create();
    Node* leaf = Node::create();
    top->addChild(middle);
    middle->addChild(leaf);
    top->setOpacity(128);
    middle->setOpacity(255);
    leaf->setOpacity(128);

    // Nothing cascades by default.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 128);
    EXPECT_EQ(middle->getDisplayedOpacity(), 255);

    middle->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 128); // middle shows 255: top does not cascade
    top->setCascadeOpacityEnabled(true);
    EXPECT_EQ(middle->getDisplayedOpacity(), 128);
    // Opacities multiply down the chain as fractions of 255: 128 * 128 / 255 is about 64.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 64);
    top->setOpacity(0);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 0);

    top->setColor({255, 0, 128});
    leaf->setColor({128, 255, 255});
    EXPECT_EQ(leaf->getDisplayedColor(), (Color3B{128, 255, 255}));
    top->setCascadeColorEnabled(true);
    middle->setCascadeColorEnabled(true);
    // The channels multiply separately: red 128 * 255 / 255 = 128, green 255 * 0 = 0, blue 255 *
    // 128 / 255 = 128. Both parents must cascade for the top's colour to reach the leaf.
    EXPECT_EQ(leaf->getDisplayedColor(), (Color3B{128, 0, 128}));
    AutoreleasePool::shared().drain();
}

TEST_F(NodeTest, RunningStateFollowsTheRunningScene) {
    Scene* scene = Scene::create();
    Node* child = Node::create();
    Node* grandChild = Node::create();
    child->addChild(grandChild);
    scene->addChild(child);
    EXPECT_FALSE(grandChild->isRunning());

    Director* director = Director::getInstance();
    director->runWithScene(scene);
    // The scene starts running within a step, so the running state is checked only after one.
    director->step(0.1f);
    EXPECT_TRUE(grandChild->isRunning());

    // Detaching without cleanup pauses its actions; re-attaching resumes them.
    grandChild->runAction(MoveBy::create(1.0f, {10, 0}));
    // Holds the child while it has no parent, so that it can be added again; released once the
    // scene owns it.
    child->retain();
    child->removeFromParentAndCleanup(false);
    EXPECT_FALSE(grandChild->isRunning());
    director->step(0.5f);
    EXPECT_FLOAT_EQ(grandChild->getPositionX(), 0.0f);
    scene->addChild(child);
    child->release();
    EXPECT_TRUE(grandChild->isRunning());
    // The action goes on from where it stopped: half of its one second moves the node by 5 of 10,
    // and the detached half second does not count.
    director->step(0.5f);
    EXPECT_FLOAT_EQ(grandChild->getPositionX(), 5.0f);

    // With cleanup the actions are gone for good.
    child->retain();
    child->removeFromParent();
    scene->addChild(child);
    child->release();
    director->step(0.5f);
    EXPECT_FLOAT_EQ(grandChild->getPositionX(), 5.0f);
    EXPECT_EQ(grandChild->getNumberOfRunningActions(), 0u);
}
