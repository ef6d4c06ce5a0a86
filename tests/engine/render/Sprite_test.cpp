/*
 * Checks sprites from picture file to screen: placement, flipping, tinting, sheet frames, tiling,
 * and textures that outlast their GL context. Most tests write a picture with four coloured
 * quadrants, load it through the shared caches, render a frame and sample the inside of each
 * quadrant, so a wrong flip or offset shows up as a wrong colour. The caches are shared between
 * tests, which therefore clean up what they add. The last test runs without GL and checks only
 * sizes and counts.
 */
#include "engine/render/GLContext.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using testsupport::PixelRect;
using testsupport::regionIs;
using testsupport::Tolerance;

namespace {

// Seen upright, the picture is red at top left, green at top right, blue at bottom left and white
// at bottom right. The colours expected throughout these tests follow from this layout. The
// returned path is what sprites and the texture cache load.
std::string writeQuadrants(const std::string& name, int w, int h) {
    const std::string path = testsupport::scratchDirectory("pictures") + name;
    EXPECT_TRUE(testsupport::makeQuadrantImage(w, h).saveToPNG(path));
    return path;
}

// The inner part of a world rectangle: edges may blend with the background.
Rect inset(const Rect& r, float by) {
    // The margin comes off both sides, hence twice from the size: a 20x20 quadrant inset by 2
    // leaves 16x16.
    return Rect(r.origin.x + by, r.origin.y + by, r.size.width - 2 * by, r.size.height - 2 * by);
}

class SpriteTest : public testsupport::OffscreenTest {
protected:
    // Frames live in a shared cache and would otherwise still be there in the next test, where a
    // count of 0 may be expected. They are dropped before the base class tears down the rest.
    void TearDown() override {
        SpriteFrameCache::shared().removeSpriteFrames();
        OffscreenTest::TearDown();
    }
    // Checks the four quadrants of a 40x40 sprite centred on `centre`.
    void expectQuadrants(const Image& frame, Vec2 centre, Color4B tl, Color4B tr, Color4B bl,
                         Color4B br, const std::string& name) {
        const Tolerance exact{3, 0};
        // World y grows upwards, so the top quadrants are the ones at y + 20. With a centre of
        // (100, 60) the sprite covers 80 to 120 across and 40 to 80 up.
        const float x = centre.x - 20, y = centre.y - 20;
        EXPECT_TRUE(
            regionIs(frame, pixelRectOf(inset(Rect(x, y + 20, 20, 20), 2)), tl, exact, name));
        EXPECT_TRUE(
            regionIs(frame, pixelRectOf(inset(Rect(x + 20, y + 20, 20, 20), 2)), tr, exact, name));
        EXPECT_TRUE(regionIs(frame, pixelRectOf(inset(Rect(x, y, 20, 20), 2)), bl, exact, name));
        EXPECT_TRUE(
            regionIs(frame, pixelRectOf(inset(Rect(x + 20, y, 20, 20), 2)), br, exact, name));
    }
};

} // namespace

TEST_F(SpriteTest, DrawsThePictureUprightWhereItsAnchorIs) {
    Sprite* sprite = Sprite::create(writeQuadrants("upright.png", 40, 40));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    sprite->setPosition(100, 60);
    scene()->addChild(sprite);

    // The sprite is placed by its centre here, as the expected quadrants around (100, 60) show.
    // The background bands below stop 2 units short of its box at 78, 122 and 82, so blended edges
    // do not matter.
    Image frame = render();
    expectQuadrants(frame, Vec2(100, 60), Color4B::RED, Color4B::GREEN, Color4B::BLUE,
                    Color4B::WHITE, "sprite-upright");
    // Nothing outside the sprite's box: a band around it is background.
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(0, 0, 78, 180)), Color4B::BLACK, {3, 0}, "sprite-left"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(122, 0, 198, 180)), Color4B::BLACK, {3, 0},
                         "sprite-right"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(78, 82, 44, 98)), Color4B::BLACK, {3, 0}, "sprite-above"));
}

TEST_F(SpriteTest, DrawnOneToOneItMatchesItsFile) {
    const std::string path = writeQuadrants("one-to-one.png", 40, 40);
    Sprite* sprite = Sprite::create(path);
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    sprite->setPosition(10, 10);
    scene()->addChild(sprite);
    Image frame = render();

    Image drawn;
    drawn.initWithColor(40, 40, Color4B::BLACK);
    // Converts the sprite's world box to frame pixels, whose rows count from the top as in the
    // file. The copy loop assumes that one world unit is one pixel, which is what makes a direct
    // comparison with the 40x40 file possible.
    const PixelRect r = pixelRectOf(Rect(10, 10, 40, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) drawn.setPixel(x, y, frame.pixel(r.x + x, r.y + y));
    Image expected;
    ASSERT_TRUE(expected.initWithFile(path));
    auto result = testsupport::compareImages(drawn, expected, {4, 8}, "sprite-one-to-one");
    EXPECT_TRUE(result.matches) << result.message;
}

TEST_F(SpriteTest, FlipTintAndOpacityChangeWhatIsDrawn) {
    const std::string path = writeQuadrants("flip.png", 40, 40);
    Sprite* flippedX = Sprite::create(path);
    Sprite* flippedY = Sprite::create(path);
    Sprite* tinted = Sprite::create(path);
    ASSERT_TRUE(flippedX && flippedY && tinted);
    flippedX->setFlippedX(true);
    flippedX->setPosition(40, 120);
    flippedY->setFlippedY(true);
    flippedY->setPosition(120, 120);
    tinted->setColor(Color3B(255, 0, 0)); // white becomes red, green becomes black
    tinted->setOpacity(128);              // over black: half the colour
    tinted->setPosition(200, 120);
    scene()->addChild(flippedX);
    scene()->addChild(flippedY);
    scene()->addChild(tinted);

    Image frame = render();
    // Flipping in x swaps the left and right columns and leaves the rows alone; flipping in y,
    // checked next, swaps the rows.
    expectQuadrants(frame, Vec2(40, 120), Color4B::GREEN, Color4B::RED, Color4B::WHITE,
                    Color4B::BLUE, "sprite-flip-x");
    expectQuadrants(frame, Vec2(120, 120), Color4B::BLUE, Color4B::WHITE, Color4B::RED,
                    Color4B::GREEN, "sprite-flip-y");
    // The tint keeps only the red channel, so the red and white quadrants both become 255 red, and
    // an opacity of 128 over black brings that to 128. Green and blue have no red to keep and turn
    // black.
    expectQuadrants(frame, Vec2(200, 120), Color4B(128, 0, 0, 255), Color4B::BLACK, Color4B::BLACK,
                    Color4B(128, 0, 0, 255), "sprite-tint");
}

TEST_F(SpriteTest, SheetFramesShowTheirRectanglesAndBadFramesAreSkipped) {
    const std::string dir = testsupport::scratchDirectory("sheet");
    // Each quadrant of the 64x64 sheet is 32x32. Frame rectangles count from the top left, so (0,
    // 0) is the red quadrant and (32, 32) the white one. The frame at 40 would reach 72, past the
    // sheet's edge.
    ASSERT_TRUE(testsupport::makeQuadrantImage(64, 64).saveToPNG(dir + "sheet.png"));
    std::ofstream(dir + "sheet.json") << R"({
        "texture": "sheet.png",
        "frames": {
            "red.png":   { "x": 0,  "y": 0,  "w": 32, "h": 32 },
            "white.png": { "x": 32, "y": 32, "w": 32, "h": 32 },
            "outside.png": { "x": 40, "y": 40, "w": 32, "h": 32 },
            "negative.png": { "x": -1, "y": 0, "w": 8, "h": 8 },
            "broken.png": "not a rectangle"
        }
    })";
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    // Not every frame is valid, so the load reports failure, but the valid ones are there.
    EXPECT_FALSE(cache.addSpriteFramesWithFile(dir + "sheet.json"));
    EXPECT_EQ(cache.getSpriteFrameByName("outside.png"), nullptr);
    EXPECT_EQ(cache.getSpriteFrameByName("negative.png"), nullptr);
    ASSERT_NE(cache.getSpriteFrameByName("red.png"), nullptr);

    Sprite* sprite = Sprite::createWithSpriteFrameName("white.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(32, 32));
    sprite->setPosition(60, 60);
    scene()->addChild(sprite);
    Sprite* other = Sprite::createWithSpriteFrameName("white.png");
    ASSERT_NE(other, nullptr);
    // This sprite starts with the white frame, so seeing red proves the switch worked, and that
    // the failed switch after it changed nothing.
    EXPECT_TRUE(other->setSpriteFrame("red.png"));
    EXPECT_FALSE(other->setSpriteFrame("no-such-frame.png")); // keeps showing red
    other->setPosition(160, 60);
    scene()->addChild(other);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no-such-frame.png"), nullptr);

    // A 32 unit sprite centred on 60 starts at 44, and one centred on 160 starts at 144.
    Image frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(inset(Rect(44, 44, 32, 32), 2)), Color4B::WHITE, {3, 0},
                         "frame-white"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(inset(Rect(144, 44, 32, 32), 2)), Color4B::RED, {3, 0},
                         "frame-red"));
}

TEST_F(SpriteTest, SheetsThatCannotBeReadLoadNothing) {
    const std::string dir = testsupport::scratchDirectory("bad-sheets");
    std::ofstream(dir + "garbage.json") << "{ not json";
    std::ofstream(dir + "no-texture.json") << R"({ "texture": "missing.png", "frames": {} })";
    std::ofstream(dir + "no-frames.json") << R"({ "texture": "missing.png" })";
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    // In turn: text that is not JSON, a sheet whose picture is missing, one that also lacks its
    // frames, and a file that does not exist.
    for (const char* f : {"garbage.json", "no-texture.json", "no-frames.json", "absent.json"})
        EXPECT_FALSE(cache.addSpriteFramesWithFile(dir + f)) << f;
    // Holds only because every test of this fixture empties the frame cache when it ends.
    EXPECT_EQ(cache.count(), 0u);
}

TEST_F(SpriteTest, ARepeatWrappedTextureTilesALargerRectangle) {
    Texture2D* texture = TextureCache::shared().addImage(writeQuadrants("tile.png", 8, 8));
    ASSERT_NE(texture, nullptr);
    // Repeat wrapping lets the rectangle below run past the 8x8 picture. Nearest filtering keeps
    // the 4 unit quadrants from blending, since the samples are only 2 units wide.
    texture->setTexParameters(
        {TextureFilter::Nearest, TextureFilter::Nearest, TextureWrap::Repeat, TextureWrap::Repeat});
    // Without repetition this rectangle would lie mostly outside the picture; 32 units over 8 give
    // four tiles each way.
    Sprite* sprite = Sprite::createWithTexture(texture, Rect(0, 0, 32, 32));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(32, 32));
    sprite->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    sprite->setPosition(16, 16);
    scene()->addChild(sprite);

    Image frame = render();
    // Four tiles across and up: every 8 units the quadrants repeat.
    for (int tile = 0; tile < 4; ++tile) {
        // Red is sampled in the top row of tiles, which starts at 16 + 24 = 40 and has its upper
        // half from 44 to 48, so 45 to 47 lies well inside. White is sampled in the bottom row, in
        // the lower right quarter of each tile.
        const float x = 16.0f + 8.0f * tile;
        EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(x + 1, 16 + 24 + 5, 2, 2)), Color4B::RED,
                             {3, 0}, "tile-red"));
        EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(x + 5, 16 + 1, 2, 2)), Color4B::WHITE, {3, 0},
                             "tile-white"));
    }
    // The cache outlives this test, so the texture with its changed wrapping and filtering is
    // taken out again.
    TextureCache::shared().removeTexture(texture);
}

TEST_F(SpriteTest, MissingPicturesGiveNoSprite) {
    EXPECT_EQ(Sprite::create("no-such-picture.png"), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    // A sprite made without a picture is valid, unlike one made from a missing file. A failed
    // setTexture reports false and leaves it without a texture.
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->setTexture("no-such-picture.png"));
    EXPECT_EQ(sprite->getTexture(), nullptr);
}

// A texture made in one GL context draws in the next one (each test makes a fresh renderer,
// while the texture cache lives for the whole process).
TEST_F(SpriteTest, TexturesOutliveTheContextTheyWereUploadedIn) {
    const std::string path = writeQuadrants("survivor.png", 40, 40);
    Texture2D* texture = TextureCache::shared().addImage(path);
    ASSERT_NE(texture, nullptr);
    // The test holds its own reference so that the pointer stays valid while the fixture is torn
    // down and set up again.
    texture->retain();
    // A name other than 0 shows that the upload took place in the first context, without which the
    // rest would prove nothing.
    ASSERT_NE(texture->glName(), 0u);

    TearDown();
    // The framework calls TearDown once more at the end, so the fixture has to be set up again
    // here. scene() must be read after this point.
    SetUp();
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(100, 60);
    scene()->addChild(sprite);
    Image frame = render();
    expectQuadrants(frame, Vec2(100, 60), Color4B::RED, Color4B::GREEN, Color4B::BLUE,
                    Color4B::WHITE, "sprite-new-context");
    texture->release();
}

// With only the null back end there is no GL: pictures are measured from their headers and
// sprites get their sizes, but nothing is decoded or uploaded.
TEST(SpriteWithoutGL, PicturesAreOnlyMeasured) {
    // Precondition: a live GL context would lead to a real upload, and glName() would not stay 0.
    ASSERT_EQ(glcontext::generation(), 0u);
    const std::string path = testsupport::scratchDirectory("null") + "measured.png";
    ASSERT_TRUE(testsupport::makeQuadrantImage(48, 24).saveToPNG(path));
    Texture2D* texture = TextureCache::shared().addImage(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 48);
    EXPECT_EQ(texture->getPixelsHigh(), 24);
    EXPECT_EQ(texture->glName(), 0u);

    Sprite* sprite = Sprite::create(path);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(48, 24));
    NullRenderer null(100, 100);
    null.beginFrame(Color4F::BLACK, Rect(0, 0, 100, 100));
    sprite->setPosition(50, 50);
    // There is no scene or director here, so the sprite is visited by hand, between beginFrame and
    // endFrame.
    sprite->visit(&null, AffineTransform::IDENTITY);
    null.endFrame();
    EXPECT_EQ(null.lastFrameStats().submissions, 1u);
    // Takes the texture that was only measured out of the shared cache, so that later tests do not
    // find it. With no fixture to do it, the test also drains the pool itself.
    TextureCache::shared().removeTexture(texture);
    AutoreleasePool::shared().drain();
}
