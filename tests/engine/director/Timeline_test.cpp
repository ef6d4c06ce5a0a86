/*
 * Checks that a subtree with its own Timeline runs its actions and schedules on that clock and not
 * on the Director's. Nodes find their timeline through the tree they sit in, so moving a node
 * between trees moves its running work as well. Each test steps one clock and then the other, and
 * counts callbacks to see which of them drove the node.
 */
#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/director/Timeline.h"
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// A world with a timeline of its own, entered as a running tree that no scene holds.
class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance()->reset();
        world = Node::create();
        // No scene owns the world, and a Director step drains the autorelease pool, so this
        // reference is what keeps it alive. TearDown gives it back after the exit and cleanup that
        // a scene switch would otherwise bring.
        world->retain();
        timeline = Timeline::create();
        world->setTimeline(timeline);
        world->onEnter();
    }
    void TearDown() override {
        world->onExit();
        world->cleanup();
        world->removeAllChildrenWithCleanup(true);
        world->release();
        Director::getInstance()->reset();
    }
    // A node that counts the calls of its delayed callback.
    Node* counting(int* calls, float delay) {
        Node* node = Node::create();
        // The argument list of Sequence::create is ended by the nullptr.
        node->runAction(Sequence::create(DelayTime::create(delay),
                                         CallFunc::create([calls] { ++*calls; }), nullptr));
        return node;
    }
    Node* world = nullptr;
    Timeline* timeline = nullptr;
};

TEST_F(TimelineTest, ActionsInTheSubtreeRunOnlyWhenItsTimelineSteps) {
    int calls = 0;
    Node* child = Node::create();
    world->addChild(child);
    child->runAction(Sequence::create(DelayTime::create(0.5f),
                                      CallFunc::create([&calls] { ++calls; }), nullptr));
    EXPECT_EQ(child->getTimeline(), timeline);

    for (int i = 0; i < 10; ++i) Director::getInstance()->step(0.1f);
    EXPECT_EQ(calls, 0) << "the Director steps only its own timeline";
    // Ten steps make 1 s, well beyond the 0.5 s delay; the Director had been given just as much
    // time without effect.
    for (int i = 0; i < 10; ++i) timeline->step(0.1f);
    EXPECT_EQ(calls, 1);
}

TEST_F(TimelineTest, WhatANodeStartedBeforeJoiningMovesWithItKeepingItsProgress) {
    int calls = 0;
    Node* parent = Node::create();
    parent->retain();                         // the frames below drain the autorelease pool
    parent->addChild(counting(&calls, 0.3f)); // registered with the Director
    parent->onEnter();                        // running, as in the Director's tree
    Director::getInstance()->step(0.0f);      // the action starts counting from the next frame
    Director::getInstance()->step(0.2f);
    world->addChild(parent);
    parent->release();
    EXPECT_EQ(parent->getChildren()[0]->getTimeline(), timeline);

    // One second would finish the 0.3 s delay at once if the action were still registered with the
    // Director.
    Director::getInstance()->step(1.0f);
    EXPECT_EQ(calls, 0);
    timeline->step(0.0f);
    // 0.2 s from before the move and 0.15 s now make 0.35 s, past the 0.3 s delay. Had the
    // progress been lost, 0.15 s would not be enough.
    timeline->step(0.15f);
    EXPECT_EQ(calls, 1) << "0.2 s had passed before the move";
}

TEST_F(TimelineTest, ANodeLeavingForTheDirectorsTreeTakesItsSchedulesAlong) {
    int ticks = 0;
    Node* node = Node::create();
    world->addChild(node);
    node->schedule([&ticks](float) { ++ticks; }, "tick");
    node->retain();
    // Passing false keeps the schedule on the node while it has no parent, and the retain above
    // keeps the node itself alive until other takes it.
    node->removeFromParentAndCleanup(false);
    Node* other = Node::create();
    other->retain();
    other->onEnter();
    other->addChild(node);
    node->release();

    timeline->step(0.1f);
    timeline->step(0.1f);
    EXPECT_EQ(ticks, 0);
    Director::getInstance()->step(0.1f);
    Director::getInstance()->step(0.1f);
    EXPECT_EQ(ticks, 2);
    other->onExit();
    other->cleanup();
    other->release();
}

TEST_F(TimelineTest, TwoWorldsKeepTheirOwnTime) {
    Node* second = Node::create();
    second->retain();
    Timeline* secondTimeline = Timeline::create();
    second->setTimeline(secondTimeline);
    second->onEnter();
    int first = 0, other = 0;
    world->addChild(counting(&first, 0.25f));
    second->addChild(counting(&other, 0.25f));

    // Five steps make 0.5 s, so the 0.25 s delay ends even if the first step only starts the
    // action.
    for (int i = 0; i < 5; ++i) timeline->step(0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(other, 0);
    for (int i = 0; i < 5; ++i) secondTimeline->step(0.1f);
    EXPECT_EQ(other, 1);
    second->onExit();
    second->cleanup();
    second->release();
}

} // namespace
