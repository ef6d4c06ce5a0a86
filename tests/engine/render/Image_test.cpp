#include "engine/render/Image.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

using engine::Color4B;
using engine::Image;

TEST(Image, PngRoundTripKeepsEveryPixelAndAlpha) {
    Image source = testsupport::makeQuadrantImage(7, 5);
    source.setPixel(3, 2, Color4B(10, 20, 30, 40)); // a translucent pixel survives too
    const std::string path = testsupport::scratchDirectory("png") + "quadrants.png";
    ASSERT_TRUE(source.saveToPNG(path));

    Image loaded;
    ASSERT_TRUE(loaded.initWithFile(path));
    ASSERT_EQ(loaded.width(), 7);
    ASSERT_EQ(loaded.height(), 5);
    EXPECT_TRUE(testsupport::compareImages(loaded, source, {0, 0}, "png-roundtrip").matches);
    EXPECT_EQ(loaded.pixel(0, 0), Color4B::RED); // rows are stored top first
    EXPECT_EQ(loaded.pixel(6, 4), Color4B::WHITE);
}

TEST(Image, ReadsTheSizeFromTheHeaderAlone) {
    Image source;
    ASSERT_TRUE(source.initWithColor(300, 17, Color4B::GREEN));
    std::vector<uint8_t> png = source.encodePNG();
    ASSERT_GT(png.size(), 33u);
    int w = 0, h = 0;
    // The first 33 bytes (signature and IHDR) are enough: nothing is decoded.
    ASSERT_TRUE(Image::readSize(png.data(), 33, w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 17);
}

TEST(Image, RejectsWhatIsNotAPicture) {
    const std::string garbage = "definitely not a PNG file";
    Image image;
    EXPECT_FALSE(image.initWithEncodedData(reinterpret_cast<const uint8_t*>(garbage.data()),
                                           garbage.size()));
    EXPECT_TRUE(image.empty());
    int w = 0, h = 0;
    EXPECT_FALSE(
        Image::readSize(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), w, h));
    EXPECT_FALSE(image.initWithFile("/nonexistent/zorvo/none.png"));
    EXPECT_FALSE(image.initWithColor(0, 10, Color4B::RED));
    EXPECT_FALSE(image.initWithColor(Image::MAX_DIMENSION + 1, 1, Color4B::RED));
}

TEST(Image, SavingIntoAMissingFolderFailsAndLeavesNothing) {
    Image image;
    ASSERT_TRUE(image.initWithColor(4, 4, Color4B::BLUE));
    EXPECT_FALSE(image.saveToPNG("/nonexistent-zorvo-folder/shot.png"));
    EXPECT_FALSE(Image().saveToPNG(testsupport::scratchDirectory("png") + "empty.png"));
}

TEST(Image, FlipTurnsRowsUpsideDown) {
    Image image = testsupport::makeQuadrantImage(4, 4);
    image.flipVertically();
    EXPECT_EQ(image.pixel(0, 0), Color4B::BLUE);
    EXPECT_EQ(image.pixel(3, 3), Color4B::GREEN);
    // Out-of-range reads are transparent and writes are ignored rather than corrupting memory.
    EXPECT_EQ(image.pixel(-1, 0), Color4B(0, 0, 0, 0));
    image.setPixel(4, 0, Color4B::RED);
    EXPECT_EQ(image.pixel(3, 0), Color4B::WHITE);
}
