/*
 * Checks that the director saves the running scene as a picture file, and that saving fails
 * cleanly when there is nothing to save. The first test draws a known frame, saves it, loads the
 * file again and samples its pixels. The second runs a scene on the null renderer, then removes
 * the renderer altogether.
 */
#include "engine/director/Director.h"
#include "engine/render/NullRenderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace engine;
using testsupport::regionIs;

namespace {
using DirectorScreenshotTest = testsupport::OffscreenTest;
} // namespace

TEST_F(DirectorScreenshotTest, WritesTheRunningSceneAsAPng) {
    Director::getInstance()->setClearColor(Color4F(0.0f, 0.0f, 1.0f, 1.0f));
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(40, 30), Color4F::RED); // lower-left corner
    scene()->addChild(node);
    render();

    const std::string path = testsupport::scratchDirectory("shots") + "scene.png";
    // A file left by an earlier run could make the checks below pass or fail wrongly.
    std::remove(path.c_str());
    ASSERT_TRUE(Director::getInstance()->saveScreenshot(path));
    Image shot;
    ASSERT_TRUE(shot.initWithFile(path));
    ASSERT_EQ(shot.width(), _width);
    ASSERT_EQ(shot.height(), _height);
    // Rows are top first in the file: the red rectangle is at the bottom-left.
    EXPECT_TRUE(regionIs(shot, {2, _height - 28, 36, 26}, Color4B::RED, {3, 0}, "shot-corner"));
    // Nothing is drawn here, so the clear colour shows.
    EXPECT_TRUE(regionIs(shot, {2, 2, 36, 26}, Color4B::BLUE, {3, 0}, "shot-top"));

    EXPECT_FALSE(Director::getInstance()->saveScreenshot("/nonexistent-zorvo-dir/shot.png"));
}

TEST(DirectorScreenshot, TheNullBackEndHasNothingToWrite) {
    Director* director = Director::getInstance();
    director->reset();
    NullRenderer null(64, 64);
    director->setRenderer(&null);
    director->runWithScene(Scene::create());
    director->step(0.0f);
    const std::string path = testsupport::scratchDirectory("shots") + "null.png";
    std::remove(path.c_str());
    EXPECT_FALSE(director->saveScreenshot(path));
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    director->reset();
    // The renderer is local to this test, so the shared director must let go of it before it is
    // destroyed.
    director->setRenderer(nullptr);
    EXPECT_FALSE(director->saveScreenshot(path)); // no renderer at all
}
