/*
 * Checks how a scene's camera maps between screen and world, how it shapes the view handed to the
 * renderer, and when its actions advance. The first test uses a scene that was never run and needs
 * only the conversions. The other two give the scene to the Director and move time on with step(),
 * because scene changes and running actions take effect there. The Director is a singleton, so the
 * fixture resets it before and after each test to keep state from leaking into the next.
 */
#include "RecordingRenderer.h"
#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance()->reset();
        // The frame is wider in proportion than the design, so the height decides the scale: 1080
        // / 720 = 1.5, and 2160 / 1.5 = 1440 units are visible across.
        Director::getInstance()->setFrameSize(2160, 1080);
        Director::getInstance()->setDesignResolutionSize(1280, 720); // visible 1440 × 720
    }
    void TearDown() override { Director::getInstance()->reset(); }
};

} // namespace

TEST_F(CameraTest, ConvertsBetweenScreenAndWorld) {
    Scene* scene = Scene::create();
    Camera2D* camera = scene->getCamera();
    EXPECT_EQ(camera->getPosition(), Vec2::ZERO);
    EXPECT_EQ(camera->getZoom(), 1.0f);
    EXPECT_EQ(scene->getContentSize(), (Size{1440, 720}));

    camera->setPosition(-500, 200);
    camera->setScale(2.0f);
    EXPECT_EQ(camera->screenToWorld({0, 0}), (Vec2{-500, 200}));
    // World is the camera's position plus the screen point times the zoom: -500 + 720 * 2 = 940
    // and 200 + 360 * 2 = 920.
    EXPECT_EQ(camera->screenToWorld({720, 360}), (Vec2{940, 920}));
    EXPECT_EQ(camera->worldToScreen({940, 920}), (Vec2{720, 360}));
    Rect view = camera->getViewRect();
    EXPECT_EQ(view, (Rect{-500, 200, 2880, 1440}));

    // A touch reaches a world node through the camera, and a HUD glued to the camera
    // (moved to its corner, scaled with it) sees screen coordinates.
    Node* world = Node::create();
    scene->addChild(world);
    Node* hud = Node::create();
    hud->setPosition(camera->getPosition());
    hud->setScale(camera->getZoom());
    scene->addChild(hud);
    Touch touch;
    touch.begin(0, {100, 50});
    EXPECT_EQ(world->convertTouchToNodeSpace(&touch), (Vec2{-300, 300}));
    EXPECT_EQ(hud->convertTouchToNodeSpace(&touch), (Vec2{100, 50}));
    AutoreleasePool::shared().drain();
}

TEST_F(CameraTest, FrameViewFollowsTheCameraAndItsZoomAnimation) {
    enginetest::RecordingRenderer renderer;
    Director* director = Director::getInstance();
    director->setRenderer(&renderer);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->step(0.0f);
    EXPECT_EQ(renderer.lastView, (Rect{0, 0, 1440, 720}));

    Camera2D* camera = scene->getCamera();
    camera->setPosition(10, 20);
    camera->runAction(ScaleTo::create(1.0f, 1.7f));
    director->step(0.5f);
    // Halfway through the action: 1 + (1.7 - 1) * 0.5 = 1.35.
    EXPECT_NEAR(camera->getZoom(), 1.35f, 1e-5);
    director->step(0.5f);
    EXPECT_EQ(camera->getZoom(), 1.7f); // lands exactly on the target
    EXPECT_EQ(renderer.lastView.origin, (Vec2{10, 20}));
    EXPECT_FLOAT_EQ(renderer.lastView.size.width, 1440 * 1.7f);
    EXPECT_FLOAT_EQ(renderer.lastView.size.height, 720 * 1.7f);

    // A layer fills the visible area.
    EXPECT_EQ(Layer::create()->getContentSize(), (Size{1440, 720}));
}

TEST_F(CameraTest, CameraActionsPauseWithTheirScene) {
    Director* director = Director::getInstance();
    Scene* first = Scene::create();
    director->runWithScene(first);
    director->step(0.0f);
    first->getCamera()->runAction(MoveBy::create(1.0f, {100, 0}));
    director->step(0.25f);
    EXPECT_FLOAT_EQ(first->getCamera()->getPositionX(), 25.0f);

    director->pushScene(Scene::create());
    director->step(0.25f); // the push happens after this frame's actions
    director->step(0.25f);
    EXPECT_FLOAT_EQ(first->getCamera()->getPositionX(), 50.0f);
    director->popScene();
    // The pop, like the push, comes after the frame's actions, so this step still belongs to the
    // pushed scene and only the next one moves the camera, from 50 to 75.
    director->step(0.25f);
    director->step(0.25f);
    EXPECT_FLOAT_EQ(first->getCamera()->getPositionX(), 75.0f);
}
