/*
 * Renders scenes without a window and judges the resulting pictures. OffscreenTest sets up a
 * renderer and the shared director for each test, render() steps one frame and reads it back, and
 * the pixel helpers compare the result with another image or a flat colour, channel by channel.
 * The comparisons write pictures to the output folder only when they fail. SetUp() and TearDown()
 * must stay in step, because the director and the file search paths are shared and outlive a
 * single test.
 */
#include "Screenshot.h"

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RendererFactory.h"
#include "engine/scene/Scene.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace testsupport {

using engine::Color4B;
using engine::Image;

std::string outputPath(const std::string& fileName) {
    std::string dir = ZORVO_TEST_OUTPUT_DIR;
    engine::FileUtils::shared().createDirectories(dir);
    return dir + "/" + fileName;
}

namespace {

std::string scratchRoot() {
    return std::string(ZORVO_TEST_OUTPUT_DIR) + "/scratch/" + std::to_string(::getpid());
}

} // namespace

// Asking twice for the same name within one test gives the same folder. Outside a running test
// "any" stands in for the test's name. The path ends in a slash, so a file name can be appended
// directly.
std::string scratchDirectory(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = scratchRoot() + "/" +
                      (info ? std::string(info->test_suite_name()) + "." + info->name() : "any") +
                      "/" + name;
    engine::FileUtils::shared().createDirectories(dir);
    return dir + "/";
}

void removeScratchDirectories() {
    std::error_code ignored;
    // With the error_code overload a folder that can't be removed is reported there instead of
    // thrown.
    std::filesystem::remove_all(scratchRoot(), ignored);
}

Image makeQuadrantImage(int width, int height) {
    Image image;
    image.initWithColor(width, height, Color4B::WHITE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the middle column and row fall to the right and bottom: for width
            // 5, columns 0 and 1 are left, 2 to 4 right.
            const bool left = x < width / 2, top = y < height / 2;
            image.setPixel(x, y,
                           top ? (left ? Color4B::RED : Color4B::GREEN)
                               : (left ? Color4B::BLUE : Color4B::WHITE));
        }
    return image;
}

// The limit is inclusive and holds for each channel by itself, alpha included: with a limit of 4,
// a red of 100 is near 104 but not 105.
bool colorNear(const Color4B& a, const Color4B& b, int channel) {
    return std::abs(a.r - b.r) <= channel && std::abs(a.g - b.g) <= channel &&
           std::abs(a.b - b.b) <= channel && std::abs(a.a - b.a) <= channel;
}

static int delta(const Color4B& a, const Color4B& b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

ImageComparison compareImages(const Image& actual, const Image& expected,
                              const Tolerance& tolerance, const std::string& name) {
    ImageComparison result;
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        std::ostringstream msg;
        msg << name << ": size " << actual.width() << "x" << actual.height() << " but expected "
            << expected.width() << "x" << expected.height();
        // Pixels can't be paired up when the sizes differ, so no diff picture is written, and
        // differing stays 0 although matches is false.
        actual.saveToPNG(outputPath(name + "-actual.png"));
        result.message = msg.str();
        return result;
    }
    Image diff;
    diff.initWithColor(actual.width(), actual.height(), Color4B(0, 0, 0, 255));
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const int d = delta(actual.pixel(x, y), expected.pixel(x, y));
            result.worstDelta = std::max(result.worstDelta, d);
            if (d > tolerance.channel) {
                ++result.differing;
                diff.setPixel(x, y, Color4B(255, 0, 0, 255));
            }
        }
    }
    // The budget counts pixels, not levels: with a budget of 3, three pixels may be off by any
    // amount, and a fourth beyond the limit fails the comparison.
    result.matches = result.differing <= tolerance.budget;
    if (!result.matches) {
        const std::string actualPath = outputPath(name + "-actual.png");
        const std::string diffPath = outputPath(name + "-diff.png");
        actual.saveToPNG(actualPath);
        diff.saveToPNG(diffPath);
        std::ostringstream msg;
        msg << name << ": " << result.differing << " pixels differ by more than "
            << tolerance.channel << " levels (budget " << tolerance.budget << ", worst "
            << result.worstDelta << "); see " << actualPath << " and " << diffPath;
        result.message = msg.str();
    }
    return result;
}

// Clamps both edges to the image and derives the size from them. In an image 320 wide, x -5 with
// width 20 becomes x 0 with width 15, and x 400 with width 10 becomes x 320 with width 0, which
// the pixel loops pass over.
static PixelRect clipped(const Image& image, const PixelRect& r) {
    PixelRect c;
    c.x = std::clamp(r.x, 0, image.width());
    c.y = std::clamp(r.y, 0, image.height());
    c.width = std::clamp(r.x + r.width, 0, image.width()) - c.x;
    c.height = std::clamp(r.y + r.height, 0, image.height()) - c.y;
    return c;
}

size_t countMismatches(const Image& image, const PixelRect& region, const Color4B& color,
                       int channel) {
    const PixelRect r = clipped(image, region);
    size_t n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (!colorNear(image.pixel(x, y), color, channel)) ++n;
    return n;
}

size_t countMatches(const Image& image, const PixelRect& region, const Color4B& color,
                    int channel) {
    const PixelRect r = clipped(image, region);
    // Taken from the clipped area, so pixels of the region that lie outside the image are neither
    // matches nor mismatches.
    return static_cast<size_t>(r.width) * r.height - countMismatches(image, region, color, channel);
}

::testing::AssertionResult regionIs(const Image& image, const PixelRect& region,
                                    const Color4B& color, const Tolerance& tolerance,
                                    const std::string& name) {
    const size_t bad = countMismatches(image, region, color, tolerance.channel);
    if (bad <= tolerance.budget) return ::testing::AssertionSuccess();
    const std::string path = outputPath(name + "-actual.png");
    image.saveToPNG(path);
    const PixelRect r = clipped(image, region);
    // Report one offending pixel to make the failure readable.
    std::ostringstream sample;
    // The break leaves only the inner loop; the outer one stops because the sample is no longer
    // empty.
    for (int y = r.y; y < r.y + r.height && sample.str().empty(); ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            Color4B p = image.pixel(x, y);
            if (!colorNear(p, color, tolerance.channel)) {
                sample << " e.g. (" << x << "," << y << ") is " << int(p.r) << "," << int(p.g)
                       << "," << int(p.b) << "," << int(p.a);
                break;
            }
        }
    return ::testing::AssertionFailure()
           << name << ": " << bad << " pixels of region (" << region.x << "," << region.y << " "
           << region.width << "x" << region.height << ") are not " << int(color.r) << ","
           << int(color.g) << "," << int(color.b) << "," << int(color.a) << " within "
           << tolerance.channel << " (budget " << tolerance.budget << ")" << sample.str()
           << "; see " << path;
}

void OffscreenTest::SetUp() {
    engine::RendererConfig config;
    config.kind = engine::RendererKind::Offscreen;
    config.width = _width;
    config.height = _height;
    _renderer = engine::createRenderer(config);
    // Both macros return from SetUp(). gtest then leaves out the test body but still calls
    // TearDown(), which has to cope with a setup that stopped here.
    if (!_renderer) {
        const char* require = std::getenv("ZORVO_REQUIRE_OFFSCREEN");
        if (require && std::strcmp(require, "1") == 0)
            FAIL() << "no offscreen GL context, and ZORVO_REQUIRE_OFFSCREEN=1";
        GTEST_SKIP() << "no offscreen GL context can be made on this machine (EGL surfaceless "
                        "and SDL offscreen both failed); screenshot test skipped";
    }
    engine::FileUtils& files = engine::FileUtils::shared();
    _savedSearchPaths = files.getSearchPaths();
    files.addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");

    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(static_cast<float>(_width), static_cast<float>(_height));
    // Equal frame and design sizes make one world unit one pixel, which pixelRectOf() relies on.
    director->setDesignResolutionSize(static_cast<float>(_width), static_cast<float>(_height));
    director->setClearColor(engine::Color4F::BLACK);
    director->setRenderer(_renderer.get());
    _scene = engine::Scene::create();
    ASSERT_NE(_scene, nullptr);
    director->runWithScene(_scene);
    director->step(0.0f); // the scene switch takes effect
}

void OffscreenTest::TearDown() {
    engine::Director* director = engine::Director::getInstance();
    // The director holds only a bare pointer to the renderer, so it is reset and detached before
    // _renderer.reset() destroys the object.
    director->reset();
    director->setRenderer(nullptr);
    _scene = nullptr;
    // Without a renderer SetUp() returned before saving the paths, and restoring the empty list
    // would wipe the search paths for later tests.
    if (_renderer) engine::FileUtils::shared().setSearchPaths(_savedSearchPaths);
    _renderer.reset();
}

Image OffscreenTest::render(float dt) {
    engine::Director::getInstance()->step(dt);
    Image image;
    // A failed read marks the test as failed but doesn't stop it; the caller still gets the image.
    EXPECT_TRUE(_renderer->readPixels(image));
    return image;
}

PixelRect OffscreenTest::pixelRectOf(const engine::Rect& r) const {
    // World y runs up from the bottom of the surface; image rows run down from the top.
    PixelRect p;
    // The edges are rounded, not the size, so rectangles that touch in the world also touch in the
    // image. On a surface 180 high, y from 20 to 50 gives row 130 and height 30; x from 10.4 to
    // 20.6 gives column 10 and width 11.
    p.x = static_cast<int>(std::lround(r.getMinX()));
    p.width = static_cast<int>(std::lround(r.getMaxX())) - p.x;
    p.y = _height - static_cast<int>(std::lround(r.getMaxY()));
    p.height = _height - static_cast<int>(std::lround(r.getMinY())) - p.y;
    return p;
}

void OffscreenTest::keep(const Image& image, const std::string& name) const {
    image.saveToPNG(outputPath(name + ".png"));
}

} // namespace testsupport
