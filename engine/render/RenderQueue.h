#pragma once

#include "engine/render/Renderer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// One frame's submissions, gathered in visit order and turned into draw batches at the end.
// Both the GL back ends and the null back end use it, so the null back end reports the same
// draw-call figures a real one would.
class RenderQueue {
public:
    // Indices are 16-bit and relative to a batch's first vertex, so a batch never spans more
    // vertices than they can address.
    static constexpr size_t MAX_BATCH_VERTICES = 65536;

    struct Batch {
        DrawState state;
        uint32_t firstVertex = 0; // into vertices()
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0; // into indices()
        uint32_t indexCount = 0;
        const std::function<void()>* custom = nullptr; // set: a custom draw, not triangles
        // The largest opaque rectangle among its submissions (see firstVisibleBatch).
        bool hasCover = false;
        Rect cover;
    };

    void clear();
    void addTriangles(float order, const DrawState& state, const Vertex* vertices,
                      size_t vertexCount, const uint16_t* indices, size_t indexCount);
    void addCustom(float order, std::function<void()> draw);

    // Sorts by global order (ties keep submission order) and merges submissions that share a
    // state into batches: consecutive ones, and also one that can be drawn earlier, with an
    // earlier batch of its state, because nothing drawn in between overlaps it (its bounding
    // box meets none of theirs; custom draws are never passed). Overlapping triangles thus
    // keep their order, and the picture is the same as with submission order.
    void build();

    // The batch holding the last opaque rectangle that covers the whole of `view` (world
    // units), give or take `slack` (less than half a pixel leaves every pixel centre covered),
    // or NO_COVER. Nothing drawn before that batch shows: not the clear colour, not the
    // triangles of the batches before it (a back end need not fill their pixels). A rectangle here
    // is one submission of two triangles tiling an axis-aligned box, drawn without blending by the
    // default programs (a custom program may discard pixels). Custom draws are not hidden by it:
    // they may do more than draw.
    static constexpr size_t NO_COVER = SIZE_MAX;
    size_t coveringBatch(const Rect& view, float slack) const;

    // Batches looked back over for one of a submission's state.
    static constexpr size_t LOOK_BACK = 16;

    const std::vector<Batch>& batches() const { return _batches; }
    const std::vector<Vertex>& vertices() const { return _sortedVertices; }
    const std::vector<uint16_t>& indices() const { return _sortedIndices; }

    uint32_t submissionCount() const { return static_cast<uint32_t>(_entries.size()); }
    uint32_t vertexCount() const { return static_cast<uint32_t>(_vertices.size()); }
    uint32_t drawCallCount() const { return static_cast<uint32_t>(_batches.size()); }

private:
    struct Entry {
        float order;
        uint32_t sequence;
        DrawState state;
        uint32_t firstVertex, vertexCount, firstIndex, indexCount;
        int32_t custom;  // index into _customs, or -1
        Rect bounds;     // of the submission's vertices
        bool opaqueRect; // an opaque rectangle filling its bounds exactly
    };
    // A batch being gathered: its submissions as a list through _next, the box around them.
    struct Gathering {
        uint32_t head, tail;
        float minX, minY, maxX, maxY;
    };

    std::vector<Entry> _entries;
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
    std::vector<std::function<void()>> _customs;

    std::vector<uint32_t> _order;
    std::vector<uint32_t> _next;
    std::vector<Gathering> _gathering;
    std::vector<Batch> _batches;
    std::vector<Vertex> _sortedVertices;
    std::vector<uint16_t> _sortedIndices;
};

} // namespace engine
