#include "engine/render/NullRenderer.h"

namespace engine {

NullRenderer::NullRenderer(int width, int height) : _width(width), _height(height) {}

NullRenderer::~NullRenderer() = default;

void NullRenderer::beginFrame(const Color4F& /*clear*/, const Rect& view) {
    _frameView = view;
    _queue.clear();
}

void NullRenderer::submitTriangles(float globalOrder, const DrawState& state,
                                   const Vertex* vertices, size_t vertexCount,
                                   const uint16_t* indices, size_t indexCount) {
    _queue.addTriangles(globalOrder, state, vertices, vertexCount, indices, indexCount);
}

void NullRenderer::submitCustom(float globalOrder, std::function<void()> draw) {
    // Custom work issues GL calls; with no context it must not run, but it still counts.
    _queue.addCustom(globalOrder, std::move(draw));
}

void NullRenderer::endFrame() {
    _queue.build();
    _lastStats.drawCalls = _queue.drawCallCount();
    // As a GL back end, it would clip away what an opaque rectangle over the frame hides.
    const size_t cover = _queue.coveringBatch(_frameView, 0.25f * worldUnitsPerPixel());
    for (size_t k = 0; cover != RenderQueue::NO_COVER && k < cover; ++k)
        if (!_queue.batches()[k].custom) ++_lastStats.hidden;
    _lastStats.vertices = _queue.vertexCount();
    _lastStats.submissions = _queue.submissionCount();
}

bool NullRenderer::readPixels(Image& /*out*/) {
    return false;
}

} // namespace engine
