#include "engine/render/GLRenderer.h"

#include "engine/render/DefaultShaders.h"
#include "engine/render/GLContext.h"
#include "engine/render/Image.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdio>

namespace engine {

namespace {

GLRenderer* g_current = nullptr;

void applyBlend(BlendMode mode) {
    // Alpha is always composited "over" so that a read-back frame keeps a sensible alpha.
    if (mode == BlendMode::Opaque) {
        // Nothing to read back from the frame: the rasteriser skips the blend altogether.
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    switch (mode) {
    case BlendMode::Opaque:
        break;
    case BlendMode::Alpha:
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Premultiplied:
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Additive:
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

} // namespace

GLRenderer* GLRenderer::current() {
    return g_current;
}

namespace {

// The texture calls of a GLES2 context, for the textures' own bookkeeping.
const glcontext::TextureCalls& textureCalls() {
    static const glcontext::TextureCalls calls{
        [] {
            GLuint name = 0;
            glGenTextures(1, &name);
            return static_cast<unsigned>(name);
        },
        [](unsigned name) {
            const GLuint n = name;
            glDeleteTextures(1, &n);
        },
        [](unsigned name) { glBindTexture(GL_TEXTURE_2D, name); },
        [](bool nearestMin, bool nearestMag, bool repeatS, bool repeatT) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            nearestMin ? GL_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                            nearestMag ? GL_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                            repeatS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                            repeatT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        },
        [](bool alphaOnly, int width, int height, const uint8_t* pixels) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const GLenum format = alphaOnly ? GL_ALPHA : GL_RGBA;
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE,
                         pixels);
        },
        [] { return glGetError() == GL_NO_ERROR; },
        [](bool alphaOnly, int y, int width, int rows, const uint8_t* pixels) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const GLenum format = alphaOnly ? GL_ALPHA : GL_RGBA;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, format, GL_UNSIGNED_BYTE, pixels);
        },
    };
    return calls;
}

} // namespace

GLRenderer::~GLRenderer() {
    // Back ends call shutdownGL while their context is still current; this is the safety net
    // for one that failed half way.
    if (g_current == this) g_current = nullptr;
}

bool GLRenderer::initGL() {
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glcontext::open(reinterpret_cast<const char*>(extensions), maxTextureSize, textureCalls());
    auto make = [](const char* frag, const char* label) {
        ShaderProgram* p =
            ShaderProgram::createWithSources(shaders::POSITION_COLOR_TEXTURE_VERT, frag, label);
        if (p) p->retain();
        return p;
    };
    _texturedProgram = make(shaders::TEXTURED_COLOR_FRAG, "default textured");
    _solidProgram = make(shaders::SOLID_COLOR_FRAG, "default solid");
    _alphaProgram = make(shaders::ALPHA_TEXTURE_FRAG, "default alpha");
    if (!_texturedProgram || !_solidProgram || !_alphaProgram) {
        std::fprintf(stderr, "renderer: the default programs do not build here\n");
        shutdownGL();
        return false;
    }
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ibo);
    g_current = this;
    _glReady = true;
    return true;
}

void GLRenderer::shutdownGL() {
    if (_vbo) glDeleteBuffers(1, &_vbo);
    if (_ibo) glDeleteBuffers(1, &_ibo);
    _vbo = _ibo = 0;
    safeRelease(_texturedProgram);
    safeRelease(_solidProgram);
    safeRelease(_alphaProgram);
    glcontext::close();
    if (g_current == this) g_current = nullptr;
    _glReady = false;
}

void GLRenderer::beginFrame(const Color4F& clear, const Rect& view) {
    _frameView = view;
    _queue.clear();
    _inFrame = true;
    if (!_glReady) return;
    bindSurface();
    glViewport(0, 0, _width, _height);
    // Cleared when the batches are drawn, unless something opaque covers the whole frame.
    _clearColour = clear;

    // Orthographic projection of the view rectangle onto clip space.
    const float w = view.size.width != 0.0f ? view.size.width : 1.0f;
    const float h = view.size.height != 0.0f ? view.size.height : 1.0f;
    for (float& v : _projection) v = 0.0f;
    _projection[0] = 2.0f / w;
    _projection[5] = 2.0f / h;
    _projection[10] = -1.0f;
    _projection[12] = -1.0f - 2.0f * view.origin.x / w;
    _projection[13] = -1.0f - 2.0f * view.origin.y / h;
    _projection[15] = 1.0f;
}

void GLRenderer::submitTriangles(float globalOrder, const DrawState& state, const Vertex* vertices,
                                 size_t vertexCount, const uint16_t* indices, size_t indexCount) {
    _queue.addTriangles(globalOrder, state, vertices, vertexCount, indices, indexCount);
}

void GLRenderer::submitCustom(float globalOrder, std::function<void()> draw) {
    _queue.addCustom(globalOrder, std::move(draw));
}

void GLRenderer::endFrame() {
    _queue.build();
    _lastStats = RenderStats{};
    _lastStats.vertices = _queue.vertexCount();
    _lastStats.submissions = _queue.submissionCount();
    if (_glReady && _inFrame) drawBatches();
    _inFrame = false;
    _frameDrawn = _glReady;
}

void GLRenderer::resetGLState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glEnableVertexAttribArray(ShaderProgram::ATTRIB_POSITION);
    glEnableVertexAttribArray(ShaderProgram::ATTRIB_COLOR);
    glEnableVertexAttribArray(ShaderProgram::ATTRIB_TEXCOORD);
}

ShaderProgram* GLRenderer::programFor(const DrawState& state, unsigned& textureName) {
    textureName = 0;
    if (state.texture) {
        textureName = state.texture->glName();
        // A picture that cannot be loaded draws nothing rather than a white box.
        if (textureName == 0) return nullptr;
    }
    if (state.shader) return state.shader;
    // A picture of opaque white shows only the vertex colour: the same pixels without reading
    // a texel for each (the backdrops that dim the screen are such pictures, stretched).
    if (!state.texture || state.texture->isOpaqueWhite()) return _solidProgram;
    return state.texture->getFormat() == Texture2D::Format::A8 ? _alphaProgram : _texturedProgram;
}

void GLRenderer::drawBatches() {
    const auto& vertices = _queue.vertices();
    const auto& indices = _queue.indices();
    resetGLState();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.empty() ? nullptr : vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.empty() ? nullptr : indices.data(), GL_STREAM_DRAW);

    // What lies under an opaque rectangle over the whole frame is never seen (a quarter pixel
    // of slack leaves every pixel centre covered): the clear is left out, and the batches
    // before it are drawn clipped to one pixel that the rectangle paints over. They are still
    // drawn so that their textures are uploaded and the driver readies their programs while
    // they are hidden, not all in the frame that shows them. The rectangle must draw: a
    // picture that cannot be loaded draws nothing.
    const auto& batches = _queue.batches();
    size_t shownFrom = _queue.coveringBatch(_frameView, 0.25f * worldUnitsPerPixel());
    if (shownFrom != RenderQueue::NO_COVER) {
        unsigned name = 0;
        if (!programFor(batches[shownFrom].state, name)) shownFrom = RenderQueue::NO_COVER;
    }
    if (shownFrom == RenderQueue::NO_COVER) {
        glClearColor(_clearColour.r, _clearColour.g, _clearColour.b, _clearColour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        shownFrom = 0;
    }
    bool clipped = false;
    auto clip = [&clipped](bool on) {
        if (on == clipped) return;
        if (on) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 1, 1);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        clipped = on;
    };

    int boundBlend = -1;
    uint32_t drawCalls = 0, hidden = 0;
    for (size_t k = 0; k < batches.size(); ++k) {
        const RenderQueue::Batch& batch = batches[k];
        if (batch.custom) {
            clip(false);
            (*batch.custom)();
            ++drawCalls;
            // The custom work may have changed any state; rebind ours.
            resetGLState();
            boundBlend = -1;
            continue;
        }
        unsigned textureName = 0;
        ShaderProgram* program = programFor(batch.state, textureName);
        if (!program) continue;
        program->setUniformMat4("u_projection", _projection);
        program->setUniform1i("u_texture", 0);
        // use() also sends uniforms changed since the last batch, so it runs every time.
        if (!program->use()) continue;
        // Always rebound: a texture uploaded on first use just now changed the binding.
        glBindTexture(GL_TEXTURE_2D, textureName);
        if (static_cast<int>(batch.state.blend) != boundBlend) {
            applyBlend(batch.state.blend);
            boundBlend = static_cast<int>(batch.state.blend);
        }
        clip(k < shownFrom);
        const size_t base = static_cast<size_t>(batch.firstVertex) * sizeof(Vertex);
        glVertexAttribPointer(ShaderProgram::ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, position)));
        glVertexAttribPointer(ShaderProgram::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                              sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, color)));
        glVertexAttribPointer(ShaderProgram::ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, texCoord)));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(batch.firstIndex * sizeof(uint16_t)));
        ++drawCalls;
        if (k < shownFrom) ++hidden;
    }
    clip(false);
    _lastStats.drawCalls = drawCalls;
    _lastStats.hidden = hidden;
}

bool GLRenderer::readPixels(Image& out) {
    if (!_glReady || !_frameDrawn || _width <= 0 || _height <= 0) return false;
    bindSurface();
    std::vector<uint8_t> pixels(static_cast<size_t>(_width) * _height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) return false;
    if (!out.initWithRGBA(pixels.data(), _width, _height)) return false;
    // GL hands rows bottom first; images are top first.
    out.flipVertically();
    return true;
}

} // namespace engine
