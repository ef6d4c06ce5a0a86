/*
 * Exercises Image through its public calls: pixels are written, encoded to PNG in memory or on
 * disk, and decoded back for comparison. The failure cases feed it garbage, missing paths, bad
 * sizes and cut files, and expect a false return, with the image left empty where that is checked.
 * Tests share no image, and files go to scratch directories.
 */
#include "engine/render/Image.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

using engine::Color4B;
using engine::Image;

TEST(Image, PngRoundTripKeepsEveryPixelAndAlpha) {
    // Unequal sides make a swap of width and height show up in the size checks below.
    Image source = testsupport::makeQuadrantImage(7, 5);
    source.setPixel(3, 2, Color4B(10, 20, 30, 40)); // a translucent pixel survives too
    const std::string path = testsupport::scratchDirectory("png") + "quadrants.png";
    ASSERT_TRUE(source.saveToPNG(path));

    Image loaded;
    ASSERT_TRUE(loaded.initWithFile(path));
    ASSERT_EQ(loaded.width(), 7);
    ASSERT_EQ(loaded.height(), 5);
    EXPECT_TRUE(testsupport::compareImages(loaded, source, {0, 0}, "png-roundtrip").matches);
    // The comparison with the source only proves the two agree; these fixed corners also pin which
    // way up the rows are.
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
    // A zero side is refused, and so is one side a single pixel over the limit, even when the
    // other is 1.
    EXPECT_FALSE(image.initWithColor(0, 10, Color4B::RED));
    EXPECT_FALSE(image.initWithColor(Image::MAX_DIMENSION + 1, 1, Color4B::RED));
}

TEST(Image, SavingIntoAMissingFolderFailsAndLeavesNothing) {
    Image image;
    ASSERT_TRUE(image.initWithColor(4, 4, Color4B::BLUE));
    EXPECT_FALSE(image.saveToPNG("/nonexistent-zorvo-folder/shot.png"));
    // An image without pixels cannot be saved, even into a folder that exists.
    EXPECT_FALSE(Image().saveToPNG(testsupport::scratchDirectory("png") + "empty.png"));
}

TEST(Image, FlipTurnsRowsUpsideDown) {
    Image image = testsupport::makeQuadrantImage(4, 4);
    image.flipVertically();
    // Row y moves to row height - 1 - y, so the bottom-left blue arrives at the top and the
    // top-right green at (3, 3).
    EXPECT_EQ(image.pixel(0, 0), Color4B::BLUE);
    EXPECT_EQ(image.pixel(3, 3), Color4B::GREEN);
    // Out-of-range reads are transparent and writes are ignored rather than corrupting memory.
    EXPECT_EQ(image.pixel(-1, 0), Color4B(0, 0, 0, 0));
    // Column 4 is one past the last; a write clamped to the edge would turn (3, 0) red.
    image.setPixel(4, 0, Color4B::RED);
    EXPECT_EQ(image.pixel(3, 0), Color4B::WHITE);
}

// A file cut short anywhere (in the header, in the pixel data, before the end marker) is
// refused with a line naming the file, and leaves the image empty.
TEST(Image, ATruncatedPngIsRefusedWithAClearError) {
    Image source;
    ASSERT_TRUE(source.initWithColor(64, 64, Color4B::WHITE));
    for (int y = 0; y < 64; ++y) // noise, so that the pixel data spans many compressed bytes
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y,
                            Color4B(static_cast<uint8_t>(x * 37 + y * 11),
                                    static_cast<uint8_t>(x * y), 200, 255));
    const std::vector<uint8_t> png = source.encodePNG();
    ASSERT_GT(png.size(), 200u);
    const std::string dir = testsupport::scratchDirectory("png-truncated");
    // The 8-byte cut keeps just the signature, 33 adds the whole IHDR, and size - 12 drops exactly
    // the IEND chunk.
    for (size_t cut : {size_t(8), size_t(33), size_t(60), png.size() / 2, png.size() - 12}) {
        const std::string path = dir + "cut-" + std::to_string(cut) + ".png";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before initWithFile reads them.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(cut));
        Image image;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image.initWithFile(path)) << "cut at " << cut;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(image.empty()) << "cut at " << cut;
        EXPECT_NE(err.find("cannot decode"), std::string::npos) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
    // Decoding the full bytes shows that the cuts, not the noisy content, caused the refusals.
    Image whole;
    EXPECT_TRUE(whole.initWithEncodedData(png.data(), png.size())) << "the uncut file decodes";
}
