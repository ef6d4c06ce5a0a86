#include "engine/render/GLContext.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using testsupport::regionIs;

namespace {

using ShaderTest = testsupport::OffscreenTest;

const char* const VERTEX = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_projection;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
)";

// Paints a uniform colour: shows that uniforms set by name reach the program.
const char* const UNIFORM_COLOUR = R"(
precision mediump float;
uniform vec4 u_tint;
uniform float u_time;
void main() {
    gl_FragColor = vec4(u_tint.rgb * u_time, 1.0);
}
)";

const char* const BROKEN = R"(
precision mediump float;
void main() {
    gl_FragColor = this is not glsl;
}
)";

Sprite* whiteBox(Scene* scene, Vec2 at) {
    Image white;
    white.initWithColor(40, 40, Color4B::WHITE);
    Texture2D* texture = TextureCache::shared().addImage(white, "test:white-40");
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setPosition(at);
    scene->addChild(sprite);
    return sprite;
}

} // namespace

TEST_F(ShaderTest, CustomProgramsDrawWithTheirUniforms) {
    ShaderProgram* program = ShaderProgram::createWithSources(VERTEX, UNIFORM_COLOUR, "tint");
    ASSERT_NE(program, nullptr);
    program->setUniform4f("u_tint", 0.0f, 1.0f, 1.0f, 1.0f);
    program->setUniform1f("u_time", 0.5f);
    program->setUniform1f("u_not_in_the_program", 1.0f); // ignored, not an error
    Sprite* sprite = whiteBox(scene(), Vec2(100, 90));
    sprite->setShaderProgram(program);

    Image frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(85, 75, 30, 30)), Color4B(0, 128, 128, 255),
                         {3, 0}, "shader-uniform"));
    // A uniform changed later applies to the next frame.
    program->setUniform1f("u_time", 1.0f);
    frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(85, 75, 30, 30)), Color4B(0, 255, 255, 255),
                         {3, 0}, "shader-uniform-2"));
}

TEST_F(ShaderTest, ABrokenProgramIsReportedAndTheFrameStillDraws) {
    std::string error;
    EXPECT_EQ(ShaderProgram::createWithSources(VERTEX, BROKEN, "broken", &error), nullptr);
    EXPECT_NE(error.find("fragment"), std::string::npos) << error;

    // Files: a missing one and a broken pair both give no program and a message.
    const std::string dir = testsupport::scratchDirectory("shaders");
    std::ofstream(dir + "ok.vsh") << VERTEX;
    std::ofstream(dir + "bad.fsh") << BROKEN;
    EXPECT_EQ(ShaderProgram::createWithFilenames(dir + "ok.vsh", dir + "missing.fsh", &error),
              nullptr);
    EXPECT_NE(error.find("missing.fsh"), std::string::npos) << error;
    EXPECT_EQ(ShaderProgram::createWithFilenames(dir + "ok.vsh", dir + "bad.fsh"), nullptr);

    // A program made while no GL exists only keeps its sources; if they turn out broken once
    // a context builds them, that program is skipped at draw time and the rest of the frame
    // is drawn.
    TearDown();
    ASSERT_EQ(glcontext::generation(), 0u);
    ShaderProgram* late = ShaderProgram::createWithSources(VERTEX, BROKEN, "late");
    ASSERT_NE(late, nullptr);
    late->retain();
    SetUp();
    whiteBox(scene(), Vec2(60, 90));
    whiteBox(scene(), Vec2(200, 90))->setShaderProgram(late);
    Image frame = render();
    EXPECT_FALSE(late->getLastError().empty());
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(45, 75, 30, 30)), Color4B::WHITE, {3, 0}, "shader-plain"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(185, 75, 30, 30)), Color4B::BLACK, {3, 0},
                         "shader-skipped"));
    // Reported once: later frames neither try again nor print again.
    ::testing::internal::CaptureStderr();
    render();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    late->release();
}

TEST_F(ShaderTest, ExtraAttributeBindingsTakeEffectOnLink) {
    ShaderProgram* program = ShaderProgram::createWithSources(VERTEX, UNIFORM_COLOUR, "rebind");
    ASSERT_NE(program, nullptr);
    program->bindAttribLocation("a_position", ShaderProgram::ATTRIB_POSITION);
    program->bindAttribLocation("a_texCoord", ShaderProgram::ATTRIB_TEXCOORD);
    EXPECT_TRUE(program->link());
    program->setUniform4f("u_tint", 1.0f, 0.0f, 0.0f, 1.0f);
    program->setUniform1f("u_time", 1.0f);
    whiteBox(scene(), Vec2(100, 90))->setShaderProgram(program);
    Image frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(85, 75, 30, 30)), Color4B::RED, {3, 0},
                         "shader-relinked"));
}
