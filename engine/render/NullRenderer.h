#pragma once

#include "engine/render/RenderQueue.h"
#include "engine/render/Renderer.h"

namespace engine {

// Draws nothing. Submissions are still sorted and batched so that statistics match what a
// drawing back end would report; textures are measured, never uploaded.
class NullRenderer : public Renderer {
public:
    NullRenderer(int width, int height);
    ~NullRenderer() override;

    const char* name() const override { return "null"; }
    bool isNull() const override { return true; }
    int pixelWidth() const override { return _width; }
    int pixelHeight() const override { return _height; }

    void beginFrame(const Color4F& clear, const Rect& view) override;
    void submitTriangles(float globalOrder, const DrawState& state, const Vertex* vertices,
                         size_t vertexCount, const uint16_t* indices, size_t indexCount) override;
    void submitCustom(float globalOrder, std::function<void()> draw) override;
    void endFrame() override;
    bool readPixels(Image& out) override;

private:
    int _width;
    int _height;
    RenderQueue _queue;
};

} // namespace engine
