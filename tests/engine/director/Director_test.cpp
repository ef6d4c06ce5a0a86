/*
 * Checks the Director's frame step: when scene switches, size notices, posted calls, updates,
 * actions and drawing happen relative to each other. Scene and size requests are only recorded
 * when made and take effect in the next step, so the tests make a request, call step and then
 * compare a log or a list. Helper nodes write into strings and vectors owned by the test, which
 * turns the order of events into something that can be compared. The last test runs the same loop
 * through Application::runHeadless.
 */
#include "../scene/RecordingRenderer.h"
#include "engine/actions/Actions.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// The Director is one instance shared by the whole process, so it is reset on both sides of each
// test; otherwise scenes, sizes and frame counts would carry over into the next one.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->reset();
    }
    void TearDown() override { director->reset(); }
    Director* director = nullptr;
};

// Counts its enters and exits and notes when it is destroyed.
class CountingScene : public Scene {
public:
    static CountingScene* create(std::string* log, const char* name) {
        auto* scene = createNode<CountingScene>();
        scene->_log = log;
        scene->_name = name;
        return scene;
    }
    // Destruction writes to the log too, so the string must outlive the scene. The stack test
    // therefore pops its last scene itself: TearDown's reset comes only after the test's local
    // variables are gone.
    ~CountingScene() override {
        if (_log) *_log += _name + "~ ";
    }
    // The base class goes first, so the note is written once the scene's own enter work is done;
    // onExit keeps the same order.
    void onEnter() override {
        Scene::onEnter();
        *_log += _name + "+ ";
    }
    void onExit() override {
        Scene::onExit();
        *_log += _name + "- ";
    }

private:
    std::string* _log = nullptr;
    std::string _name;
};

// Notes every visible size it is told about.
class SizeListener : public Node {
public:
    static SizeListener* create(std::vector<Size>* heard) {
        auto* node = createNode<SizeListener>();
        node->_heard = heard;
        return node;
    }
    void onVisibleSizeChanged(const Size& visible) override {
        Node::onVisibleSizeChanged(visible);
        _heard->push_back(visible);
    }

private:
    std::vector<Size>* _heard = nullptr;
};

} // namespace

TEST_F(DirectorTest, AResizeReachesEveryNodeOfEveryStackedSceneOnceBeforeTheFrame) {
    director->setFrameSize(1280, 720);
    director->setDesignResolutionSize(1280, 720);
    // One list for each position a listener can have: in a covered scene, nested below a plain
    // node, and directly in the running scene.
    std::vector<Size> covered, nested, top;
    Scene* below = Scene::create();
    below->addChild(SizeListener::create(&covered));
    Scene* above = Scene::create();
    Node* holder = Node::create();
    holder->addChild(SizeListener::create(&nested));
    above->addChild(holder);
    SizeListener* sibling = SizeListener::create(&top);
    above->addChild(sibling);
    director->runWithScene(below);
    director->pushScene(above);
    // Puts both scenes on the stack at the starting size, so that what the lists hold later comes
    // from the resizes alone.
    director->step(0.0f);

    // The same size again is no change; a new aspect ratio is, once, whatever the frames.
    director->setFrameSize(1280, 720);
    director->step(0.0f);
    EXPECT_TRUE(covered.empty() && nested.empty() && top.empty());
    director->setFrameSize(800, 600);
    EXPECT_TRUE(director->isVisibleSizeChangePending());
    // Only the last size before the frame counts.
    director->setFrameSize(2560, 1080);
    // An update sees the new layout already: the notice comes first in the step.
    bool laidOutFirst = false;
    // An interval of 0 runs the callback in every step. It looks at its own node's list, which is
    // filled only if the size notice went out earlier in the same step.
    sibling->schedule([&](float) { laidOutFirst = !top.empty(); }, 0.0f, "probe");
    director->step(0.0f);
    director->step(0.0f);
    EXPECT_TRUE(laidOutFirst);
    for (const std::vector<Size>* heard : {&covered, &nested, &top}) {
        ASSERT_EQ(heard->size(), 1u);
        // The visible width is the design height times the frame's aspect ratio: 720 * 2560 / 1080
        // is about 1706.67. The skipped 800 x 600 would have given 960, so this also shows which
        // size was delivered.
        EXPECT_NEAR(heard->front().width, 720.0f * 2560.0f / 1080.0f, 0.01f);
        EXPECT_FLOAT_EQ(heard->front().height, 720.0f);
    }
    EXPECT_FALSE(director->isVisibleSizeChangePending());
}

TEST_F(DirectorTest, FixedHeightPolicyKeepsTheDesignHeight) {
    struct Case {
        float frameW, frameH, designW, designH, visibleW, visibleH;
    };
    // The height stays 720 and the width follows the frame. 2160 x 1080 gives 720 * 2 = 1440,
    // while 1920 x 1440 gives 720 * 4 / 3 = 960, narrower than the design width.
    const Case cases[] = {
        {2160, 1080, 1280, 720, 1440, 720},
        {1920, 1440, 1280, 720, 960, 720},
        {1280, 720, 1280, 720, 1280, 720},
        {640, 360, 1280, 720, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH);
        director->setFrameSize(c.frameW, c.frameH);
        director->setDesignResolutionSize(c.designW, c.designH);
        EXPECT_EQ(director->getVisibleSize(), (Size{c.visibleW, c.visibleH}));
        EXPECT_EQ(director->getWinSize(), director->getVisibleSize());
        EXPECT_EQ(director->getVisibleOrigin(), Vec2::ZERO);
    }
    // Frame pixels (y down) to screen coordinates (y up) for a 2160 × 1080 frame.
    director->setFrameSize(2160, 1080);
    EXPECT_EQ(director->frameToScreen({0, 1080}), (Vec2{0, 0}));
    // One frame pixel is 720 / 1080 = 2/3 of a unit. So x is 1080 * 2/3 = 720, and y, counted from
    // the bottom, is (1080 - 270) * 2/3 = 540.
    EXPECT_EQ(director->frameToScreen({1080, 270}), (Vec2{720, 540}));
    // A degenerate size is refused rather than dividing by zero later.
    director->setFrameSize(0, 0);
    EXPECT_EQ(director->getFrameSize(), (Size{2160, 1080}));
}

TEST_F(DirectorTest, SceneStackEntersAndExitsAtTheSwitch) {
    std::string log;
    director->runWithScene(CountingScene::create(&log, "A"));
    EXPECT_EQ(director->getRunningScene(), nullptr); // takes effect in the next step
    director->step(0.0f);
    EXPECT_EQ(log, "A+ ");

    log.clear();
    director->pushScene(CountingScene::create(&log, "B"));
    director->step(0.0f);
    EXPECT_EQ(log, "A- B+ "); // A is covered, not destroyed
    EXPECT_EQ(director->getSceneStackSize(), 2u);

    log.clear();
    director->popScene();
    director->step(0.0f);
    EXPECT_EQ(log, "B- A+ B~ "); // released once the next scene is in

    log.clear();
    director->replaceScene(CountingScene::create(&log, "C"));
    director->step(0.0f);
    EXPECT_EQ(log, "A- C+ A~ ");
    EXPECT_EQ(director->getSceneStackSize(), 1u);

    // Two replacements in one frame: the middle one never runs and is only released.
    log.clear();
    director->replaceScene(CountingScene::create(&log, "D"));
    director->replaceScene(CountingScene::create(&log, "E"));
    director->step(0.0f);
    // D leaves only its "~" in the log: it was never entered, so it has no exit either.
    EXPECT_EQ(log, "C- E+ C~ D~ ");

    // Popping the last scene ends the application.
    log.clear();
    director->popScene();
    director->step(0.0f);
    EXPECT_EQ(log, "E- E~ ");
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_TRUE(director->isEndRequested());
}

TEST_F(DirectorTest, StepRunsItsPhasesInOrder) {
    class Probe : public Node {
    public:
        void update(float) override { *log += "update "; }
        std::string* log = nullptr;
    };
    // Beginning a frame is the first thing drawing does to the renderer, so a word logged here
    // marks where the draw phase starts.
    class LoggingRenderer : public enginetest::RecordingRenderer {
    public:
        void beginFrame(const Color4F& c, const Rect& v) override {
            RecordingRenderer::beginFrame(c, v);
            *log += "draw ";
        }
        std::string* log = nullptr;
    };

    std::string log;
    LoggingRenderer renderer;
    renderer.log = &log;
    director->setRenderer(&renderer);
    Scene* first = Scene::create();
    director->runWithScene(first);
    director->step(0.0f);

    auto* probe = createNode<Probe>();
    probe->log = &log;
    first->addChild(probe);
    probe->scheduleUpdate();
    // Asking for the new scene from inside an action places the request in the middle of the step.
    // The running scene checked below then tells whether the switch happened in this step or
    // waited for the next.
    probe->runAction(CallFunc::create([&] {
        log += "action ";
        director->replaceScene(Scene::create());
    }));
    MainThreadQueue::shared().post([&] { log += "posted "; });
    Node* pooled = Node::create();
    // The extra reference keeps the node alive past the draining of the pool, so that its count
    // can still be read; only this reference should be left then.
    pooled->retain();
    log.clear();
    director->step(0.1f);
    EXPECT_EQ(log, "posted update action draw ");
    EXPECT_NE(director->getRunningScene(), first); // switched before drawing
    EXPECT_EQ(pooled->getReferenceCount(), 1u);    // the pool was drained at the end
    pooled->release();

    EXPECT_EQ(director->getTotalFrames(), 2u);
    // step takes a float, so the total is 0.1f widened to double, which is not the double 0.1. The
    // earlier step of 0 added nothing.
    EXPECT_DOUBLE_EQ(director->getTotalTime(), 0.1f);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.1f);
    director->step(-1.0f); // bad time counts as none
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorTest, ScheduledCallbacksKeepExactTime) {
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->step(0.0f);
    Node* node = Node::create();
    scene->addChild(node);

    std::vector<int> interval, once, everyFrame;
    // The callbacks capture this variable by reference and the loop below counts with it, so each
    // call records the frame it ran in.
    int frame = 0;
    node->schedule([&](float) { interval.push_back(frame); }, 0.25f, "interval");
    node->scheduleOnce([&](float) { once.push_back(frame); }, 0.5f, "once");
    node->schedule(
        [&](float) {
            everyFrame.push_back(frame);
            if (frame == 3) node->unschedule("frame"); // from inside its own callback
        },
        "frame");
    for (frame = 1; frame <= 10; ++frame) director->step(0.1f);
    // The interval falls due at 0.25, 0.5, 0.75 and 1.0 s, and the first frames to reach those
    // times are 3, 5, 8 and 10. The time left over is carried along: a timer restarting from zero
    // at each call would fire at 3, 6 and 9.
    EXPECT_EQ(interval, (std::vector<int>{3, 5, 8, 10}));
    EXPECT_EQ(once, (std::vector<int>{5}));
    EXPECT_EQ(everyFrame, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(node->isScheduled("interval"));
    EXPECT_FALSE(node->isScheduled("once"));

    // Replacing a key keeps one callback; leaving the scene pauses, coming back resumes.
    int replaced = 0;
    node->schedule([&](float) { ++replaced; }, 0.0f, "interval");
    // The scene's reference goes with the removal, so the test holds one of its own until the node
    // is back. Passing false keeps the schedules, which cleanup would drop.
    node->retain();
    node->removeFromParentAndCleanup(false);
    director->step(0.1f);
    EXPECT_EQ(replaced, 0);
    scene->addChild(node);
    node->release();
    director->step(0.1f);
    EXPECT_EQ(replaced, 1);
    // Still the four calls from before: the new callback took the place of the old one under
    // "interval" instead of joining it.
    EXPECT_EQ(interval.size(), 4u);

    // Cleanup drops everything.
    node->removeFromParent();
    director->step(0.1f);
    EXPECT_EQ(replaced, 1);
}

TEST_F(DirectorTest, ANodeMayRemoveItselfFromItsOwnUpdate) {
    // Kept outside the node, because the flags are read after the node has been destroyed.
    struct Flags {
        bool destroyed = false;
        bool usableAfterRemoval = false;
    };
    class Leaver : public Node {
    public:
        ~Leaver() override { flags->destroyed = true; }
        void update(float) override {
            removeFromParent();
            // Still alive here: the scheduler holds it until the pass is over.
            flags->usableAfterRemoval = getName() == "leaver" && !flags->destroyed;
        }
        Flags* flags = nullptr;
    };
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->step(0.0f);
    Flags flags;
    // Made with plain new, so no autorelease pool holds a reference and the moment of destruction
    // depends only on the scene and the scheduler.
    auto* leaver = new Leaver();
    leaver->flags = &flags;
    leaver->setName("leaver");
    scene->addChild(leaver);
    leaver->release(); // the scene holds the only reference
    leaver->scheduleUpdate();
    director->step(0.1f);
    EXPECT_TRUE(flags.usableAfterRemoval);
    EXPECT_TRUE(flags.destroyed);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(DirectorTest, HeadlessRunStepsFixedFramesAndStopsWhenEnded) {
    enginetest::RecordingRenderer renderer;
    std::vector<int> frames;
    bool launched = false;
    int rc = Application::runHeadless(
        &renderer, 5, 0.25f,
        [&] {
            launched = true;
            director->setDesignResolutionSize(1280, 720);
            director->runWithScene(Scene::create());
        },
        [&](int frame) {
            frames.push_back(frame);
            // Five frames were asked for, but the end requested in frame 2 stops the run once that
            // frame is done. Three frames of 0.25 s make 0.75 exactly, with no rounding.
            if (frame == 2) director->end();
        });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(launched);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(renderer.frames, 3);
    EXPECT_DOUBLE_EQ(director->getTotalTime(), 0.75);
    // The run detaches the renderer when it finishes, so the Director keeps no pointer to an
    // object that belongs to the caller.
    EXPECT_EQ(director->getRenderer(), nullptr);
}
