/*
 * Checks the advert overlay that SceneAdvertPresenter lays over the running scene. show() attaches
 * it, update() has to keep it on whichever scene is running and as large as the visible area, and
 * hide() removes it together with its hold on touches. The tests work on the shared Director,
 * which is reset around each of them, and they look at the overlay node and at the touches that
 * get past it.
 */
#include "game/platform/SceneAdvertPresenter.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

namespace {

class SceneAdvertPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        // With frame and design size equal, the visible area is 1280 by 720, the size the overlay
        // is compared with.
        engine::Director::getInstance()->setFrameSize(1280, 720);
        engine::Director::getInstance()->setDesignResolutionSize(1280, 720);
    }
    void TearDown() override { engine::Director::getInstance()->reset(); }

    engine::Scene* runNewScene() {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->replaceScene(scene);
        // A step of zero time lets the director take up the new scene without advancing any
        // countdown.
        engine::Director::getInstance()->step(0.0f);
        return scene;
    }
};

TEST_F(SceneAdvertPresenterTest, CoversTheSceneSwallowsTouchesAndLeavesNoTrace) {
    engine::Scene* scene = runNewScene();
    int below = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*) {
        ++below;
        return true;
    };
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Tied to the scene itself, this listener lies below the overlay and counts only the touches
    // the overlay lets through.
    dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);

    SceneAdvertPresenter presenter("no-such-font.ttf");
    presenter.show(IAdvertPresenter::Kind::RewardedVideo, 5.0f);
    ASSERT_NE(presenter.overlay(), nullptr);
    EXPECT_EQ(presenter.overlay()->getParent(), scene);
    EXPECT_EQ(presenter.overlay()->getContentSize(), engine::Size(1280, 720));
    // True with a count still at 0 means the overlay claimed the touch, not the scene's listener.
    EXPECT_TRUE(dispatcher->dispatchTouchBegan({100, 100}));
    dispatcher->dispatchTouchEnded({100, 100});
    EXPECT_EQ(below, 0);

    presenter.hide();
    EXPECT_EQ(presenter.overlay(), nullptr);
    EXPECT_EQ(scene->getChildByName("advert_overlay"), nullptr);
    // The same touch now reaches the scene, which shows that the overlay's listener went away
    // along with its node.
    dispatcher->dispatchTouchBegan({100, 100});
    dispatcher->dispatchTouchEnded({100, 100});
    EXPECT_EQ(below, 1);
}

TEST_F(SceneAdvertPresenterTest, FollowsTheCameraAndMovesToAReplacedScene) {
    engine::Scene* first = runNewScene();
    // Under a moved and zoomed camera, an overlay left at the origin would be out of view. It
    // therefore takes over the camera's position and its scale of 2.5.
    first->getCamera()->setPosition(5000, 3000);
    first->getCamera()->setScale(2.5f);
    SceneAdvertPresenter presenter("no-such-font.ttf");
    presenter.show(IAdvertPresenter::Kind::Interstitial, 3.0f);
    EXPECT_EQ(presenter.overlay()->getPosition(), engine::Vec2(5000, 3000));
    EXPECT_EQ(presenter.overlay()->getScaleX(), 2.5f);

    engine::Scene* second = runNewScene();
    // Replacing the scene does not move the overlay by itself; the next update finds the new
    // running scene and attaches to it.
    presenter.update(1.5f);
    EXPECT_EQ(presenter.overlay()->getParent(), second);
    EXPECT_EQ(presenter.overlay()->getPosition(), second->getCamera()->getPosition());

    // A window made wider meanwhile is still covered whole.
    engine::Director::getInstance()->setFrameSize(2560, 1080);
    presenter.update(1.0f);
    EXPECT_EQ(presenter.overlay()->getContentSize().width,
              engine::Director::getInstance()->getVisibleSize().width);
}

TEST_F(SceneAdvertPresenterTest, WithoutARunningSceneNothingIsAttached) {
    SceneAdvertPresenter presenter("no-such-font.ttf");
    presenter.show(IAdvertPresenter::Kind::Interstitial, 3.0f);
    presenter.update(1.0f);
    // The overlay exists even without a scene to hold it, so update() has to work on a node that
    // has no parent.
    EXPECT_EQ(presenter.overlay()->getParent(), nullptr);
}

} // namespace
