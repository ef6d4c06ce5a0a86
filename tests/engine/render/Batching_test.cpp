#include "engine/render/DefaultShaders.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace engine;
using testsupport::regionIs;

namespace {

using BatchingTest = testsupport::OffscreenTest;

Texture2D* solidTexture(const char* key, Color4B color) {
    Image image;
    image.initWithColor(8, 8, color);
    return TextureCache::shared().addImage(image, key);
}

} // namespace

TEST_F(BatchingTest, TwoThousandSpritesOfOneSheetTakeOneDrawCall) {
    Texture2D* sheet = solidTexture("test:batch-sheet", Color4B::WHITE);
    for (int i = 0; i < 2000; ++i) {
        // Different rectangles of the same texture still share the draw call.
        Sprite* s = Sprite::createWithTexture(sheet, Rect(static_cast<float>(i % 4), 0, 4, 4));
        s->setPosition(static_cast<float>(i % 300) + 5, static_cast<float>(i / 300) * 20 + 10);
        s->setRotation(static_cast<float>(i));
        scene()->addChild(s);
    }
    render();
    const RenderStats& stats = renderer()->lastFrameStats();
    EXPECT_EQ(stats.submissions, 2000u);
    EXPECT_EQ(stats.vertices, 8000u);
    EXPECT_LE(stats.drawCalls, 3u);
}

TEST_F(BatchingTest, GlobalOrderRegroupsInterleavedTextures) {
    Texture2D* red = solidTexture("test:batch-red", Color4B::RED);
    Texture2D* blue = solidTexture("test:batch-blue", Color4B::BLUE);
    // Alternating textures in tree order would need 200 draw calls; giving each texture its
    // own global order groups them into two runs.
    for (int i = 0; i < 200; ++i) {
        Sprite* s = Sprite::createWithTexture(i % 2 ? red : blue);
        s->setPosition(static_cast<float>(i), 50);
        s->setGlobalZOrder(i % 2 ? 1.0f : 2.0f);
        scene()->addChild(s);
    }
    render();
    EXPECT_EQ(renderer()->lastFrameStats().drawCalls, 2u);
}

TEST_F(BatchingTest, GlobalOrderWinsOverLocalOrder) {
    Texture2D* red = solidTexture("test:order-red", Color4B::RED);
    Texture2D* blue = solidTexture("test:order-blue", Color4B::BLUE);
    // Blue is above red in local order, but red has the higher global order: red is on top.
    Sprite* under = Sprite::createWithTexture(red, Rect(0, 0, 8, 8));
    under->setScale(6);
    under->setPosition(100, 90);
    under->setGlobalZOrder(5);
    Sprite* over = Sprite::createWithTexture(blue, Rect(0, 0, 8, 8));
    over->setScale(6);
    over->setPosition(110, 90);
    scene()->addChild(under, 10);
    scene()->addChild(over, 20);
    // Within one global order, the local order decides: green over yellow.
    DrawNode* shapes = DrawNode::create();
    shapes->drawSolidRect(Vec2(200, 70), Vec2(240, 110), Color4F::GREEN);
    DrawNode* below = DrawNode::create();
    below->drawSolidRect(Vec2(210, 70), Vec2(250, 110), Color4F::YELLOW);
    scene()->addChild(shapes, 2);
    scene()->addChild(below, 1);

    Image frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(108, 80, 8, 20)), Color4B::RED, {3, 0}, "order-global"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(215, 80, 20, 20)), Color4B::GREEN, {3, 0}, "order-local"));
}

// Under an opaque picture over the whole frame nothing is filled, and the frame is the same as
// when everything is drawn: the picture, and what lies over it.
TEST_F(BatchingTest, WhatAnOpaquePictureOverTheWholeFrameHidesIsNotDrawn) {
    const Color4B floorColour(40, 60, 90, 255);
    Texture2D* floor = solidTexture("test:cover-floor", floorColour);
    Texture2D* green = solidTexture("test:cover-green", Color4B::GREEN);
    DrawNode* under = DrawNode::create();
    under->drawSolidRect(Vec2(0, 0), Vec2(320, 180), Color4F::RED);
    scene()->addChild(under, 0);
    Sprite* cover = Sprite::createWithTexture(floor, Rect(0, 0, 8, 8));
    ASSERT_NE(cover, nullptr);
    cover->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    cover->setScale(320.0f / 8.0f, 180.0f / 8.0f);
    scene()->addChild(cover, 1);
    Sprite* over = Sprite::createWithTexture(green, Rect(0, 0, 8, 8));
    over->setScale(4);
    over->setPosition(100, 90);
    scene()->addChild(over, 2);

    for (BlendMode blend : {BlendMode::Alpha, BlendMode::Opaque}) {
        SCOPED_TRACE(static_cast<int>(blend));
        cover->setBlendMode(blend);
        const Image frame = render();
        // Blended, the red below is drawn and hidden by the opaque floor picture anyway.
        EXPECT_EQ(renderer()->lastFrameStats().drawCalls, 3u);
        EXPECT_EQ(renderer()->lastFrameStats().hidden, blend == BlendMode::Opaque ? 1u : 0u);
        EXPECT_TRUE(
            regionIs(frame, pixelRectOf(Rect(0, 0, 320, 60)), floorColour, {2, 0}, "cover-floor"));
        EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(88, 78, 24, 24)), Color4B::GREEN, {2, 0},
                             "cover-over"));
        EXPECT_EQ(testsupport::countMatches(frame, testsupport::wholeOf(frame), Color4B::RED, 40),
                  0u);
    }
}

// A picture of opaque white drawn with a colour shows that colour (and is drawn without reading
// it); one with a single pixel of another colour is still read.
TEST_F(BatchingTest, WhitePicturesShowTheirColourAndOthersTheirPixels) {
    DrawNode* ground = DrawNode::create();
    ground->drawSolidRect(Vec2(0, 0), Vec2(320, 180), Color4F::BLUE);
    scene()->addChild(ground, 0);
    Texture2D* white = solidTexture("test:white", Color4B::WHITE);
    Image almost;
    almost.initWithColor(8, 8, Color4B::WHITE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) almost.setPixel(x, y, Color4B::BLACK);
    Texture2D* notWhite = TextureCache::shared().addImage(almost, "test:almost-white");
    ASSERT_TRUE(white && notWhite);
    Sprite* dim = Sprite::createWithTexture(white, Rect(0, 0, 8, 8));
    dim->setScale(10);
    dim->setPosition(60, 90);
    dim->setColor(Color3B::RED);
    dim->setOpacity(128);
    scene()->addChild(dim, 1);
    Sprite* picture = Sprite::createWithTexture(notWhite, Rect(0, 0, 8, 8));
    picture->setScale(10);
    picture->setPosition(200, 90);
    scene()->addChild(picture, 1);

    const Image frame = render();
    EXPECT_TRUE(white->isOpaqueWhite());
    EXPECT_FALSE(notWhite->isOpaqueWhite());
    // Half red over blue.
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(30, 60, 60, 60)), Color4B(128, 0, 127, 255),
                         {3, 0}, "white-tinted"));
    // The picture's top-left quarter is black, the rest white.
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(165, 105, 20, 20)), Color4B::BLACK, {3, 0},
                         "picture-black"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(215, 55, 20, 20)), Color4B::WHITE, {3, 0},
                         "picture-white"));
}

// A sprite's untinted program draws only while the sprite shows its picture as it is, and then
// the pixels are those of its own program; tinted or faded, its own program draws.
TEST_F(BatchingTest, AnUntintedProgramDrawsTheSamePixelsAndOnlyWhileTheSpriteIsUntinted) {
    ShaderProgram* tinted = ShaderProgram::createWithSources(
        shaders::POSITION_COLOR_TEXTURE_VERT, shaders::TEXTURED_COLOR_FRAG, "tinted");
    ShaderProgram* plain = ShaderProgram::createWithSources(
        shaders::POSITION_COLOR_TEXTURE_VERT,
        "precision mediump float;\nuniform sampler2D u_texture;\nvarying mediump vec2 "
        "v_texCoord;\nvoid main() { gl_FragColor = texture2D(u_texture, v_texCoord); }\n",
        "plain");
    ASSERT_TRUE(tinted && plain);
    plain->retain(); // over the first frame, which empties the autorelease pool
    Texture2D* quadrants =
        TextureCache::shared().addImage(testsupport::makeQuadrantImage(8, 8), "test:quadrants");
    Sprite* sprite = Sprite::createWithTexture(quadrants, Rect(0, 0, 8, 8));
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(12);
    sprite->setPosition(160, 90);
    sprite->setShaderProgram(tinted);
    scene()->addChild(sprite);
    const Image ownProgram = render();

    sprite->setUntintedShaderProgram(plain);
    plain->release();
    EXPECT_EQ(sprite->drawState().shader, plain);
    const Image untinted = render();
    auto same = testsupport::compareImages(untinted, ownProgram, {0, 0}, "untinted-program");
    EXPECT_TRUE(same.matches) << same.message;

    for (bool faded : {false, true}) {
        SCOPED_TRACE(faded);
        sprite->setColor(faded ? Color3B::WHITE : Color3B::RED);
        sprite->setOpacity(faded ? 128 : 255);
        EXPECT_EQ(sprite->drawState().shader, tinted);
        const Image frame = render();
        // The picture's white quarter (bottom right) shows the tint or the fade.
        const Color4B expected = faded ? Color4B(128, 128, 128, 255) : Color4B::RED;
        EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(166, 54, 20, 20)), expected, {3, 0},
                             faded ? "untinted-faded" : "untinted-red"));
    }
}
