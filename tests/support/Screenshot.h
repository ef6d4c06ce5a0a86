#pragma once

#include "engine/base/Math.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace testsupport {

// How far a picture may stray from what is expected: every channel within `channel` levels,
// except for at most `budget` pixels (edges rasterise a little differently between drivers).
struct Tolerance {
    int channel = 4;
    size_t budget = 0;
};

// One frame of a 60 Hz display: what tests step the director by.
inline constexpr float FRAME = 1.0f / 60.0f;

// A pixel rectangle of an image, origin at the top-left corner.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The whole of an image.
inline PixelRect wholeOf(const engine::Image& image) {
    return PixelRect{0, 0, image.width(), image.height()};
}

struct ImageComparison {
    bool matches = false;
    size_t differing = 0; // pixels beyond the channel limit
    int worstDelta = 0;
    std::string message; // says where the failure images were written
};

// Where failure images go: ZORVO_TEST_OUTPUT_DIR/<name>; the folder is created.
std::string outputPath(const std::string& fileName);

bool colorNear(const engine::Color4B& a, const engine::Color4B& b, int channel);

// Compares two pictures of the same size. On a mismatch the actual picture and a diff (red
// where pixels differ) are written next to the test output as <name>-actual.png and
// <name>-diff.png, and the message says so.
ImageComparison compareImages(const engine::Image& actual, const engine::Image& expected,
                              const Tolerance& tolerance, const std::string& name);

// Counts the pixels of `region` that are not within `channel` levels of `color`.
size_t countMismatches(const engine::Image& image, const PixelRect& region,
                       const engine::Color4B& color, int channel);
// Counts the pixels of `region` that are within `channel` levels of `color`.
size_t countMatches(const engine::Image& image, const PixelRect& region,
                    const engine::Color4B& color, int channel);

// gtest assertion: all of `region` is `color` within the tolerance's channel limit, except for
// its budget. Writes <name>-actual.png on failure.
::testing::AssertionResult regionIs(const engine::Image& image, const PixelRect& region,
                                    const engine::Color4B& color, const Tolerance& tolerance,
                                    const std::string& name);

// Makes the offscreen renderer of a given size, points the director at it with a matching
// frame and design size, and runs an empty scene; tests add nodes to scene() and call
// render(). Tests skip (with a message) only when no offscreen context can be made here; with
// ZORVO_REQUIRE_OFFSCREEN=1 in the environment they fail instead.
class OffscreenTest : public ::testing::Test {
protected:
    explicit OffscreenTest(int width = 320, int height = 180) : _width(width), _height(height) {}
    void SetUp() override;
    void TearDown() override;

    engine::Scene* scene() const { return _scene; }
    engine::Renderer* renderer() const { return _renderer.get(); }
    // Steps the director once (dt seconds) and reads the frame back.
    engine::Image render(float dt = 0.0f);
    // The image pixel that shows world point p when the camera is at rest (y flipped).
    PixelRect pixelRectOf(const engine::Rect& worldRect) const;
    // Writes the picture next to the test output (for looking at by hand).
    void keep(const engine::Image& image, const std::string& name) const;

    int _width;
    int _height;

private:
    std::unique_ptr<engine::Renderer> _renderer;
    engine::Scene* _scene = nullptr;
    std::vector<std::string> _savedSearchPaths;
};

// A test picture with four coloured quadrants: top-left red, top-right green, bottom-left
// blue, bottom-right white. Shows orientation and flipping at a glance.
engine::Image makeQuadrantImage(int width, int height);

// A unique scratch folder under the test output for files a test writes (pictures, sheets). It
// lies in a folder of this process's own: two runs of one suite at a time never share files.
std::string scratchDirectory(const std::string& name);
// Removes this process's scratch folders; a run that failed keeps them for a look.
void removeScratchDirectories();

} // namespace testsupport
