#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace engine;

namespace {

class TrackedActionTarget : public Node {
public:
    explicit TrackedActionTarget(bool* destroyed) : _destroyed(destroyed) {}
    ~TrackedActionTarget() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

// Every test runs its nodes in a live scene and drives time through Director::step.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->reset();
        scene = Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);
        node = Node::create();
        scene->addChild(node);
    }
    void TearDown() override { director->reset(); }

    // Steps until `done` or `maxFrames`; returns the 1-based frame in which done turned true.
    template <typename F> int framesUntil(F done, float dt, int maxFrames = 100) {
        for (int frame = 1; frame <= maxFrames; ++frame) {
            director->step(dt);
            if (done()) return frame;
        }
        return -1;
    }

    Director* director = nullptr;
    Scene* scene = nullptr;
    Node* node = nullptr;
};

} // namespace

TEST_F(ActionTest, DelayThenCallFiresInTheFrameThatReachesTheDelay) {
    bool fired = false;
    node->runAction(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { fired = true; })));
    // Steps of 0.1 s: the clock reaches 0.5 s in frame 5.
    EXPECT_EQ(framesUntil([&] { return fired; }, 0.1f), 5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // Steps of 0.3 s: 0.3 does not reach it, 0.6 passes it.
    fired = false;
    node->runAction(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { fired = true; })));
    EXPECT_EQ(framesUntil([&] { return fired; }, 0.3f), 2);
}

TEST_F(ActionTest, SequenceCarriesLeftoverTimeIntoTheNextAction) {
    node->runAction(Sequence::create(MoveBy::create(0.3f, {30, 0}), MoveBy::create(0.2f, {0, 20}),
                                     MoveBy::create(1.0f, {0, 100})));
    director->step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0.0f);
    // 0.05 s finish the first move, the remaining 0.2 s run the whole second one.
    director->step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 30.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 20.0f);
    // One long step runs through to the end.
    director->step(5.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 120.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // Instants chained after instants all fire in the same step, in order.
    std::string order;
    node->runAction(Sequence::create(CallFunc::create([&] { order += 'a'; }),
                                     CallFunc::create([&] { order += 'b'; }), nullptr));
    director->step(0.0f);
    EXPECT_EQ(order, "ab");
}

TEST_F(ActionTest, IntervalValuesAtMidpointsAndEnds) {
    struct Case {
        const char* what;
        std::function<FiniteTimeAction*()> make;
        std::function<void(Node*)> prepare;
        std::function<float(Node*)> read;
        float atHalf, atEnd;
    };
    const Case cases[] = {
        {"fade out", [] { return FadeOut::create(1.0f); }, [](Node* n) { n->setOpacity(255); },
         [](Node* n) { return float(n->getOpacity()); }, 128, 0},
        {"fade in", [] { return FadeIn::create(1.0f); }, [](Node* n) { n->setOpacity(0); },
         [](Node* n) { return float(n->getOpacity()); }, 128, 255},
        {"fade to", [] { return FadeTo::create(1.0f, 50); }, [](Node* n) { n->setOpacity(0); },
         [](Node* n) { return float(n->getOpacity()); }, 25, 50},
        {"tint to", [] { return TintTo::create(1.0f, 0, 100, 255); },
         [](Node* n) {
             n->setColor({200, 0, 255});
         },
         [](Node* n) { return float(n->getColor().g); }, 50, 100},
        {"tint by clamps", [] { return TintBy::create(1.0f, -300, 0, 0); },
         [](Node* n) {
             n->setColor({200, 0, 0});
         },
         [](Node* n) { return float(n->getColor().r); }, 50, 0},
        {"scale to", [] { return ScaleTo::create(1.0f, 3.0f); }, [](Node* n) { n->setScale(1); },
         [](Node* n) { return n->getScaleY(); }, 2, 3},
        {"scale by", [] { return ScaleBy::create(1.0f, 4.0f); }, [](Node* n) { n->setScale(0.5f); },
         [](Node* n) { return n->getScaleX(); }, 1.25f, 2},
        {"move to",
         [] {
             return MoveTo::create(1.0f, {-10, 0});
         },
         [](Node* n) { n->setPosition(30, 0); }, [](Node* n) { return n->getPositionX(); }, 10,
         -10},
        {"rotate by", [] { return RotateBy::create(1.0f, 720); },
         [](Node* n) { n->setRotation(10); }, [](Node* n) { return n->getRotation(); }, 370, 730},
        {"rotate to the short way", [] { return RotateTo::create(1.0f, 350); },
         [](Node* n) { n->setRotation(10); }, [](Node* n) { return n->getRotation(); }, 0, -10},
        {"ease in",
         [] {
             return EaseIn::create(MoveTo::create(1.0f, {100, 0}), 2.0f);
         },
         [](Node* n) { n->setPosition(0, 0); }, [](Node* n) { return n->getPositionX(); }, 25, 100},
        {"ease out",
         [] {
             return EaseOut::create(MoveTo::create(1.0f, {100, 0}), 2.0f);
         },
         [](Node* n) { n->setPosition(0, 0); }, [](Node* n) { return n->getPositionX(); }, 70.7107f,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(node);
        node->runAction(c.make());
        director->step(0.5f);
        EXPECT_NEAR(c.read(node), c.atHalf, 1e-3);
        director->step(0.5f);
        EXPECT_EQ(c.read(node), c.atEnd);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionTest, RepeatsCountRoundsAndCarryTime) {
    std::vector<int> firedAt;
    int frame = 0;
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] {
                                                        firedAt.push_back(frame);
                                                    })),
                                   3));
    for (frame = 1; frame <= 12; ++frame) director->step(0.1f);
    // 0.25, 0.5 and 0.75 s are reached in frames 3, 5 and 8; no fourth round.
    EXPECT_EQ(firedAt, (std::vector<int>{3, 5, 8}));

    // For ever, and a single long frame runs every round it covers.
    int rounds = 0;
    auto* forever = RepeatForever::create(
        Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] { ++rounds; })));
    node->runAction(forever);
    director->step(1.0f);
    EXPECT_EQ(rounds, 4);
    director->step(0.3f);
    EXPECT_EQ(rounds, 5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    // A round without duration runs once per frame instead of spinning.
    int calls = 0;
    node->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    director->step(0.1f);
    director->step(0.1f);
    EXPECT_EQ(calls, 2);
}

TEST_F(ActionTest, SpawnEndsWithItsLongestMember) {
    bool after = false;
    node->runAction(Sequence::create(
        Spawn::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(1.0f, {0, 10})),
        CallFunc::create([&] { after = true; })));
    director->step(0.75f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 7.5f);
    EXPECT_FALSE(after);
    director->step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 10.0f);
    EXPECT_TRUE(after);
}

TEST_F(ActionTest, StoppingRemovesActionsByHandleTagOrAll) {
    Action* a = node->runAction(MoveBy::create(1.0f, {10, 0}));
    Action* b = node->runAction(RotateBy::create(1.0f, 90));
    b->setTag(42);
    node->runAction(FadeOut::create(1.0f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(node->getActionByTag(42), b);

    node->stopAction(a);
    node->stopActionByTag(42);
    EXPECT_EQ(node->getActionByTag(42), nullptr);
    director->step(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    EXPECT_FLOAT_EQ(node->getRotation(), 0.0f);
    EXPECT_EQ(node->getOpacity(), 128);

    node->stopAllActions();
    director->step(0.5f);
    EXPECT_EQ(node->getOpacity(), 128);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RemovingTheNodeFromItsOwnCallbackIsSafe) {
    bool destroyed = false;
    auto* victim = new TrackedActionTarget(&destroyed);
    scene->addChild(victim);
    victim->release(); // the scene holds the only reference
    bool movedAfterRemoval = false;
    victim->runAction(Sequence::create(DelayTime::create(0.1f),
                                       CallFunc::create([victim] { victim->removeFromParent(); }),
                                       CallFunc::create([&] { movedAfterRemoval = true; })));
    // A second action on the same node in the same frame must not run on a freed node.
    victim->runAction(MoveBy::create(1.0f, {5, 0}));
    director->step(0.1f);
    // Freed after the frame's actions, not inside the loop; the rest of the sequence never ran.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(movedAfterRemoval);

    bool gone = false;
    auto* selfRemover = new TrackedActionTarget(&gone);
    scene->addChild(selfRemover);
    selfRemover->release();
    selfRemover->runAction(Sequence::create(FadeOut::create(0.2f), RemoveSelf::create()));
    director->step(0.1f);
    EXPECT_FALSE(gone);
    director->step(0.1f);
    EXPECT_TRUE(gone);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ActionTest, ActionsStartedDuringAFrameTickFromTheNextFrame) {
    std::vector<float> seen;
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                         node->runAction(MoveBy::create(1.0f, {100, 0}));
                                     })));
    for (int i = 0; i < 5; ++i) director->step(0.1f);
    // Started at 0.5 s: nothing has passed for it yet.
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    director->step(0.1f);
    EXPECT_NEAR(node->getPositionX(), 10.0f, 1e-4);
}

TEST_F(ActionTest, CustomIntervalActionsReceiveProgress) {
    class Recorder : public ActionInterval {
    public:
        Recorder(float duration, std::vector<float>* out) : ActionInterval(duration), _out(out) {}
        void update(float t) override { _out->push_back(t); }

    private:
        std::vector<float>* _out;
    };
    std::vector<float> progress;
    auto* action = new Recorder(1.0f, &progress);
    node->runAction(action);
    action->release();
    for (int i = 0; i < 5; ++i) director->step(0.25f);
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(ActionTest, ARunningActionCannotDriveASecondNode) {
    Node* other = Node::create();
    scene->addChild(other);
    Action* move = MoveBy::create(0.5f, {10, 0});
    EXPECT_EQ(node->runAction(move), move);
    EXPECT_EQ(other->runAction(move), nullptr);
    director->step(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(other->getPositionX(), 0.0f);
}

TEST_F(ActionTest, NodesLeavingBetweenFramesFreeTheirActionsAndTheRestRunOn) {
    // Many targets, most of which lose their actions (and the nodes themselves) between frames,
    // the way creatures of a busy arena come and go: what is left runs on, nothing freed is
    // touched, and re-used targets start over.
    constexpr int COUNT = 300;
    std::vector<Node*> nodes;
    // The nodes left in the scene are freed when the fixture ends, after this body: their
    // flags must outlive it.
    static bool flags[COUNT];
    std::fill(std::begin(flags), std::end(flags), false);
    for (int i = 0; i < COUNT; ++i) {
        auto* n = new TrackedActionTarget(&flags[i]);
        scene->addChild(n);
        n->release();
        n->runAction(MoveBy::create(1.0f, {10, 0}));
        n->runAction(RotateBy::create(1.0f, 90));
        nodes.push_back(n);
    }
    ActionManager* manager = director->getActionManager();
    director->step(0.1f);
    for (int i = 0; i < COUNT; ++i) {
        if (i % 3 == 0) continue;
        if (i % 3 == 1) {
            nodes[i]->stopAllActions();
        } else {
            nodes[i]->removeFromParent(); // its actions and the node go
            nodes[i] = nullptr;
        }
    }
    EXPECT_EQ(manager->getNumberOfRunningActions(), static_cast<size_t>(2 * (COUNT / 3)));
    // A stopped target can be given a new action and runs it from the next frame.
    nodes[1]->runAction(MoveBy::create(1.0f, {0, 10}));
    director->step(0.1f);
    for (int i = 0; i < COUNT; ++i) {
        if (i % 3 == 2) {
            EXPECT_TRUE(flags[i]) << i;
            continue;
        }
        EXPECT_FALSE(flags[i]) << i;
        // Two frames of 0.1 s for the untouched ones, one (before the stop) for the others.
        const float moved = i % 3 == 0 ? 2.0f : 1.0f;
        EXPECT_NEAR(nodes[i]->getPositionX(), moved, 1e-4) << i;
    }
    EXPECT_NEAR(nodes[1]->getPositionY(), 1.0f, 1e-4);
    EXPECT_EQ(manager->getNumberOfRunningActions(), static_cast<size_t>(2 * (COUNT / 3) + 1));
}
