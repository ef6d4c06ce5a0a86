#include "engine/render/RenderQueue.h"

#include <algorithm>
#include <numeric>

namespace engine {

void RenderQueue::clear() {
    _entries.clear();
    _vertices.clear();
    _indices.clear();
    _customs.clear();
    _batches.clear();
    _sortedVertices.clear();
    _sortedIndices.clear();
}

void RenderQueue::addTriangles(float order, const DrawState& state, const Vertex* vertices,
                               size_t vertexCount, const uint16_t* indices, size_t indexCount) {
    // A submission must be addressable by 16-bit indices on its own; larger ones are a caller
    // error and are dropped rather than drawn with wrapped indices.
    if (!vertices || vertexCount == 0 || !indices || indexCount < 3 ||
        vertexCount > MAX_BATCH_VERTICES)
        return;
    Entry e{order,
            static_cast<uint32_t>(_entries.size()),
            state,
            static_cast<uint32_t>(_vertices.size()),
            static_cast<uint32_t>(vertexCount),
            static_cast<uint32_t>(_indices.size()),
            static_cast<uint32_t>(indexCount - indexCount % 3),
            -1};
    _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
    // Indices that point past the submission's own vertices would read another node's data
    // (or past the buffer); clamp them to a degenerate triangle instead.
    for (size_t i = 0; i < e.indexCount; ++i) {
        uint16_t idx = indices[i];
        _indices.push_back(idx < vertexCount ? idx : 0);
    }
    _entries.push_back(e);
}

void RenderQueue::addCustom(float order, std::function<void()> draw) {
    if (!draw) return;
    Entry e{order, static_cast<uint32_t>(_entries.size()), DrawState{}, 0, 0, 0,
            0,     static_cast<int32_t>(_customs.size())};
    _customs.push_back(std::move(draw));
    _entries.push_back(e);
}

void RenderQueue::build() {
    _batches.clear();
    _sortedVertices.clear();
    _sortedIndices.clear();
    _sortedVertices.reserve(_vertices.size());
    _sortedIndices.reserve(_indices.size());

    _order.resize(_entries.size());
    std::iota(_order.begin(), _order.end(), 0u);
    std::stable_sort(_order.begin(), _order.end(), [this](uint32_t a, uint32_t b) {
        return _entries[a].order < _entries[b].order;
    });

    Batch* open = nullptr;
    for (uint32_t id : _order) {
        const Entry& e = _entries[id];
        if (e.custom >= 0) {
            Batch b;
            b.custom = &_customs[static_cast<size_t>(e.custom)];
            _batches.push_back(b);
            open = nullptr;
            continue;
        }
        if (!open || !(open->state == e.state) ||
            open->vertexCount + e.vertexCount > MAX_BATCH_VERTICES) {
            Batch b;
            b.state = e.state;
            b.firstVertex = static_cast<uint32_t>(_sortedVertices.size());
            b.firstIndex = static_cast<uint32_t>(_sortedIndices.size());
            _batches.push_back(b);
            open = &_batches.back();
        }
        const uint32_t base = open->vertexCount;
        _sortedVertices.insert(_sortedVertices.end(), _vertices.begin() + e.firstVertex,
                               _vertices.begin() + e.firstVertex + e.vertexCount);
        for (uint32_t i = 0; i < e.indexCount; ++i)
            _sortedIndices.push_back(static_cast<uint16_t>(_indices[e.firstIndex + i] + base));
        open->vertexCount += e.vertexCount;
        open->indexCount += e.indexCount;
    }
}

} // namespace engine
