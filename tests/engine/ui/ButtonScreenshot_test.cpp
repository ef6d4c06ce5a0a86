#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace engine;
using testsupport::PixelRect;
using testsupport::Tolerance;

namespace {

// A 30 x 30 picture cut by insets (10, 10, 10, 10): red corners, green edges, blue centre.
Image ninePatch(const Color4B& centre) {
    Image image;
    image.initWithColor(30, 30, Color4B::GREEN);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool midX = x >= 10 && x < 20, midY = y >= 10 && y < 20;
            if (midX && midY) image.setPixel(x, y, centre);
            if (!midX && !midY) image.setPixel(x, y, Color4B::RED);
        }
    return image;
}

class ButtonScreenshotTest : public testsupport::OffscreenTest {
protected:
    ButtonScreenshotTest() : OffscreenTest(320, 180) {}

    // Every region of the button's nine pieces, shrunk by 2 pixels where colours meet (the
    // linear filter blends across the seams).
    void expectNinePieces(const Image& shot, const Color4B& corner, const Color4B& edge,
                          const Color4B& centre, const std::string& name) {
        const Tolerance tol{6, 0};
        // The button covers x 60..260, y 40..140 of the world; caps are 10 units.
        auto world = [&](float x0, float y0, float x1, float y1) {
            return pixelRectOf(Rect(x0 + 2, y0 + 2, x1 - x0 - 4, y1 - y0 - 4));
        };
        EXPECT_TRUE(testsupport::regionIs(shot, world(60, 40, 70, 50), corner, tol, name + "-bl"));
        EXPECT_TRUE(
            testsupport::regionIs(shot, world(250, 130, 260, 140), corner, tol, name + "-tr"));
        EXPECT_TRUE(
            testsupport::regionIs(shot, world(70, 130, 250, 140), edge, tol, name + "-top"));
        EXPECT_TRUE(testsupport::regionIs(shot, world(60, 50, 70, 130), edge, tol, name + "-left"));
        EXPECT_TRUE(
            testsupport::regionIs(shot, world(70, 50, 250, 130), centre, tol, name + "-mid"));
        // Nothing outside it.
        EXPECT_TRUE(testsupport::regionIs(shot, pixelRectOf(Rect(0, 0, 56, 180)), Color4B::BLACK,
                                          tol, name + "-outside"));
        EXPECT_TRUE(testsupport::regionIs(shot, pixelRectOf(Rect(0, 144, 320, 36)), Color4B::BLACK,
                                          tol, name + "-above"));
    }
};

} // namespace

TEST_F(ButtonScreenshotTest, NineSlicedButtonKeepsItsCapsAtThePlaceAndInItsColours) {
    TextureCache::shared().addImage(ninePatch(Color4B::BLUE), "shot_btn_normal");
    TextureCache::shared().addImage(ninePatch(Color4B::YELLOW), "shot_btn_pressed");
    Button* button = Button::create("shot_btn_normal", "shot_btn_pressed");
    ASSERT_NE(button, nullptr);
    button->setScale9Enabled(true);
    button->setCapInsets(Rect(10, 10, 10, 10));
    button->setContentSize(Size(200, 100));
    button->setPosition(160, 90);
    scene()->addChild(button);

    Image shot = render();
    keep(shot, "button-nine-slice");
    expectNinePieces(shot, Color4B::RED, Color4B::GREEN, Color4B::BLUE, "normal");

    // Pressed: the pressed picture, same slicing.
    button->setHighlighted(true);
    expectNinePieces(render(), Color4B::RED, Color4B::GREEN, Color4B::YELLOW, "pressed");

    // A tint colours the picture even with colour cascading off.
    button->setHighlighted(false);
    button->setCascadeColorEnabled(false);
    button->setColor(Color3B(128, 128, 128));
    expectNinePieces(render(), Color4B(128, 0, 0, 255), Color4B(0, 128, 0, 255),
                     Color4B(0, 0, 128, 255), "tinted");

    // The title is drawn over the picture, at the centre, in its own colour.
    button->setColor(Color3B::WHITE);
    button->setTitleFontSize(40);
    button->setTitleColor(Color3B::YELLOW);
    button->setTitleText("HH");
    Image titled = render();
    keep(titled, "button-title");
    const PixelRect middle = pixelRectOf(Rect(130, 70, 60, 40));
    EXPECT_GT(testsupport::countMatches(titled, middle, Color4B::YELLOW, 40), 100u);
    EXPECT_EQ(
        testsupport::countMatches(titled, pixelRectOf(Rect(72, 52, 40, 76)), Color4B::YELLOW, 40),
        0u);
}
