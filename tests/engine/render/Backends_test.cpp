#include "engine/render/Image.h"
#include "engine/render/RendererFactory.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace engine;
using testsupport::regionIs;

namespace {

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

// Draws a red rectangle over the lower-left quarter of a 64x32 surface cleared to blue and
// reads the frame back.
Image drawQuarter(Renderer& r) {
    r.beginFrame(Color4F::BLUE, Rect(0, 0, 64, 32));
    const Vertex v[4] = {{Vec2(0, 0), Color4B::RED, {}},
                         {Vec2(32, 0), Color4B::RED, {}},
                         {Vec2(0, 16), Color4B::RED, {}},
                         {Vec2(32, 16), Color4B::RED, {}}};
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    r.submitTriangles(0, DrawState{}, v, 4, idx, 6);
    r.endFrame();
    Image image;
    EXPECT_TRUE(r.readPixels(image));
    return image;
}

void expectQuarter(const Image& image, const std::string& name) {
    ASSERT_EQ(image.width(), 64);
    ASSERT_EQ(image.height(), 32);
    // Image rows are top first: the red quarter is at the bottom-left.
    EXPECT_TRUE(regionIs(image, {0, 16, 32, 16}, Color4B::RED, {2, 0}, name + "-red"));
    EXPECT_TRUE(regionIs(image, {0, 0, 64, 16}, Color4B::BLUE, {2, 0}, name + "-top"));
    EXPECT_TRUE(regionIs(image, {32, 16, 32, 16}, Color4B::BLUE, {2, 0}, name + "-right"));
}

RendererConfig config(RendererKind kind) {
    RendererConfig c;
    c.kind = kind;
    c.width = 64;
    c.height = 32;
    return c;
}

} // namespace

TEST(Backends, OffscreenDrawsAndReadsRowsTopFirst) {
    std::unique_ptr<Renderer> r = createRenderer(config(RendererKind::Offscreen));
    if (!r) GTEST_SKIP() << "no offscreen GL context on this machine";
    EXPECT_EQ(r->pixelWidth(), 64);
    EXPECT_EQ(r->pixelHeight(), 32);
    expectQuarter(drawQuarter(*r), "offscreen");
    EXPECT_EQ(r->lastFrameStats().drawCalls, 1u);
    // One GL back end at a time: textures and programs live in its context.
    EXPECT_EQ(createRenderer(config(RendererKind::Offscreen)), nullptr);
}

TEST(Backends, OffscreenFallsBackToSdlsOffscreenDriver) {
    ScopedEnv force("ZORVO_OFFSCREEN_BACKEND", "sdl");
    std::unique_ptr<Renderer> r = createRenderer(config(RendererKind::Offscreen));
    if (!r) GTEST_SKIP() << "SDL's offscreen video driver cannot make a GLES2 context here";
    EXPECT_STREQ(r->name(), "offscreen (SDL)");
    expectQuarter(drawQuarter(*r), "offscreen-sdl");
}

// The window back end, in a window of SDL's offscreen driver so that it runs without a display.
TEST(Backends, WindowDrawsAndPresents) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    std::unique_ptr<Renderer> r = createRenderer(config(RendererKind::Window));
    if (!r) GTEST_SKIP() << "no window with a GLES2 context can be made here";
    EXPECT_STREQ(r->name(), "window");
    // Read before presenting: afterwards the back buffer's content is undefined.
    expectQuarter(drawQuarter(*r), "window");
    r->present();
}
