#pragma once

#include "engine/render/RenderQueue.h"
#include "engine/render/Renderer.h"

namespace engine {

class ShaderProgram;

// Drawing shared by the two GL back ends: default programs, the frame's projection, sorting
// and batching through RenderQueue, one vertex and one index buffer streamed per frame. The
// back ends only make a context and say which framebuffer to draw into.
class GLRenderer : public Renderer {
public:
    ~GLRenderer() override;

    int pixelWidth() const override { return _width; }
    int pixelHeight() const override { return _height; }

    void beginFrame(const Color4F& clear, const Rect& view) override;
    void submitTriangles(float globalOrder, const DrawState& state, const Vertex* vertices,
                         size_t vertexCount, const uint16_t* indices, size_t indexCount) override;
    void submitCustom(float globalOrder, std::function<void()> draw) override;
    void endFrame() override;
    bool readPixels(Image& out) override;

    // The frame's world-to-clip matrix (column major), for custom draws.
    const float* projection() const { return _projection; }
    // The live GL back end, if any (custom draws and screenshots reach it through here).
    static GLRenderer* current();

protected:
    GLRenderer() = default;
    // Called by the back end once its context is current: builds programs and buffers and
    // opens a context generation. False (with one stderr line) when that fails.
    bool initGL();
    // Called by the back end before it destroys its context.
    void shutdownGL();
    // Binds the framebuffer this back end draws into and refreshes _width/_height.
    virtual void bindSurface() = 0;

    int _width = 0;
    int _height = 0;

private:
    void drawBatches();
    void resetGLState();
    ShaderProgram* programFor(const DrawState& state, unsigned& textureName);

    RenderQueue _queue;
    unsigned _vbo = 0;
    unsigned _ibo = 0;
    ShaderProgram* _texturedProgram = nullptr;
    ShaderProgram* _solidProgram = nullptr;
    ShaderProgram* _alphaProgram = nullptr;
    float _projection[16] = {};
    Color4F _clearColour;
    bool _inFrame = false;
    bool _frameDrawn = false;
    bool _glReady = false;
};

} // namespace engine
