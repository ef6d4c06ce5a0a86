/*
 * Collects a frame's submissions and turns them into as few batches as the drawing order allows.
 * The add methods copy the caller's data into shared arrays and describe it in _entries; build()
 * sorts the entries, gathers them into _batches and writes the final vertex and index arrays.
 * coveringBatch() then reads those batches, so it means something only after build(). clear()
 * starts the next frame.
 */
#include "engine/render/RenderQueue.h"

#include <algorithm>
#include <numeric>

namespace engine {

namespace {

// Whether two triangles over four vertices tile the axis-aligned box of those vertices: each
// vertex is a different corner of it, and the triangles share a diagonal.
bool tilesItsBox(const Vertex* v, const uint16_t* idx, float minX, float minY, float maxX,
                 float maxY) {
    // Rejects boxes without area. The comparisons below can be exact because the limits were taken
    // from these same vertices.
    if (!(minX < maxX && minY < maxY)) return false;
    int corners = 0;
    for (int i = 0; i < 4; ++i) {
        const bool left = v[i].position.x == minX, right = v[i].position.x == maxX;
        const bool bottom = v[i].position.y == minY, top = v[i].position.y == maxY;
        if (!(left || right) || !(bottom || top)) return false;
        // One bit per corner: bottom left 1, bottom right 2, top left 4, top right 8. Four
        // vertices reach 0xF only if no two share a corner.
        corners |= 1 << ((right ? 1 : 0) + (top ? 2 : 0));
    }
    if (corners != 0xF) return false;
    // Shared by both triangles: exactly two vertices, at opposite corners.
    int inFirst = 0, inSecond = 0;
    for (int i = 0; i < 3; ++i) {
        if (idx[i] > 3 || idx[i + 3] > 3) return false;
        inFirst |= 1 << idx[i];
        inSecond |= 1 << idx[i + 3];
    }
    // A triangle that repeats a vertex sets fewer than three bits and has no area.
    if (__builtin_popcount(inFirst) != 3 || __builtin_popcount(inSecond) != 3) return false;
    const int shared = inFirst & inSecond;
    if (__builtin_popcount(shared) != 2) return false;
    int a = -1, b = -1;
    for (int i = 0; i < 4; ++i)
        if (shared & (1 << i)) (a < 0 ? a : b) = i;
    // For corners 0 to 3 in the bit order above, triangles 0-1-2 and 1-2-3 share 1 and 2, which
    // differ in both x and y: a diagonal. Triangles 0-1-2 and 0-1-3 share the bottom edge, so they
    // overlap and leave a gap, and are refused.
    return v[a].position.x != v[b].position.x && v[a].position.y != v[b].position.y;
}

} // namespace

// Sources and built results go together, since batches hold pointers into _customs. The scratch
// arrays _order, _next and _gathering are left, because build() resets them itself.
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
    // The index count is rounded down to whole triangles, so 8 indices become 6. The -1 marks an
    // entry that is not a custom draw.
    Entry e{order,
            static_cast<uint32_t>(_entries.size()),
            state,
            static_cast<uint32_t>(_vertices.size()),
            static_cast<uint32_t>(vertexCount),
            static_cast<uint32_t>(_indices.size()),
            static_cast<uint32_t>(indexCount - indexCount % 3),
            -1,
            Rect(),
            false};
    float minX = vertices[0].position.x, maxX = minX;
    float minY = vertices[0].position.y, maxY = minY;
    for (size_t i = 1; i < vertexCount; ++i) {
        minX = std::min(minX, vertices[i].position.x);
        maxX = std::max(maxX, vertices[i].position.x);
        minY = std::min(minY, vertices[i].position.y);
        maxY = std::max(maxY, vertices[i].position.y);
    }
    e.bounds = Rect(minX, minY, maxX - minX, maxY - minY);
    // Only a plain opaque quad may count as hiding what lies behind it; a custom shader could
    // discard pixels or move vertices, so its output is not assumed to fill the box.
    e.opaqueRect = state.blend == BlendMode::Opaque && !state.shader && vertexCount == 4 &&
                   indexCount == 6 && tilesItsBox(vertices, indices, minX, minY, maxX, maxY);
    _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
    // Indices that point past the submission's own vertices would read another node's data
    // (or past the buffer); clamp them to a degenerate triangle instead.
    for (size_t i = 0; i < e.indexCount; ++i) {
        uint16_t idx = indices[i];
        // Indices stay relative to their own submission here; build() shifts them once the batch
        // position is known.
        _indices.push_back(idx < vertexCount ? idx : 0);
    }
    _entries.push_back(e);
}

void RenderQueue::addCustom(float order, std::function<void()> draw) {
    // Batches recognise custom draws by a pointer to the function, and an empty one could not be
    // called later.
    if (!draw) return;
    Entry e{order, static_cast<uint32_t>(_entries.size()), DrawState{}, 0,    0, 0,
            0,     static_cast<int32_t>(_customs.size()),  Rect(),      false};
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
    // The stable sort keeps submissions with equal order in the sequence they were added.
    std::stable_sort(_order.begin(), _order.end(), [this](uint32_t a, uint32_t b) {
        return _entries[a].order < _entries[b].order;
    });

    // First the submissions are gathered into batches, then each batch's vertices are laid
    // out together.
    constexpr uint32_t NONE = UINT32_MAX;
    // Each batch is a linked list of entry ids: its head and tail are in _gathering and _next[id]
    // leads to the following entry. This lets a submission join an earlier batch without moving
    // any vertices yet.
    _next.assign(_entries.size(), NONE);
    _gathering.clear();
    size_t barrier = 0; // batches before it are behind a custom draw
    for (uint32_t id : _order) {
        const Entry& e = _entries[id];
        Batch b;
        if (e.custom >= 0) {
            b.custom = &_customs[static_cast<size_t>(e.custom)];
            _batches.push_back(b);
            // A placeholder that keeps _gathering and _batches matched index for index.
            _gathering.push_back(Gathering{id, id, 0, 0, 0, 0});
            // A custom draw may depend on everything before it being drawn, so later triangles
            // cannot join a batch in front of it.
            barrier = _batches.size();
            continue;
        }
        const float minX = e.bounds.origin.x, maxX = minX + e.bounds.size.width;
        const float minY = e.bounds.origin.y, maxY = minY + e.bounds.size.height;
        size_t join = NONE;
        // Limits how far back the search goes. If LOOK_BACK were 4, then with 10 batches and a
        // barrier at 3 it would stop at batch 6.
        const size_t stop = std::max(
            barrier, _batches.size() > LOOK_BACK ? _batches.size() - LOOK_BACK : size_t{0});
        for (size_t k = _batches.size(); k-- > stop;) {
            const Batch& open = _batches[k];
            const Gathering& g = _gathering[k];
            // Joining batch k draws this submission before the batches after k, which is allowed
            // because the loop has found no overlap with them. Say A spans x 0 to 10, B with
            // another state 20 to 30, and C with A's state 40 to 50, all at the same height: C
            // passes B and joins A. At 25 to 35, C would meet B and open its own batch.
            if (open.state == e.state && open.vertexCount + e.vertexCount <= MAX_BATCH_VERTICES) {
                join = k;
                break;
            }
            // Touching counts as overlapping: this one may not be drawn before that batch.
            if (minX <= g.maxX && g.minX <= maxX && minY <= g.maxY && g.minY <= maxY) break;
        }
        if (join == NONE) {
            b.state = e.state;
            _batches.push_back(b);
            _gathering.push_back(Gathering{id, id, minX, minY, maxX, maxY});
            join = _batches.size() - 1;
        } else {
            Gathering& g = _gathering[join];
            // Added at the tail, so submissions within a batch keep their sorted order.
            _next[g.tail] = id;
            g.tail = id;
            g.minX = std::min(g.minX, minX);
            g.minY = std::min(g.minY, minY);
            g.maxX = std::max(g.maxX, maxX);
            g.maxY = std::max(g.maxY, maxY);
        }
        Batch& joined = _batches[join];
        joined.vertexCount += e.vertexCount;
        joined.indexCount += e.indexCount;
        // Keeps the largest opaque rectangle of the batch, as one cover is all a batch records.
        if (e.opaqueRect &&
            (!joined.hasCover || e.bounds.size.width * e.bounds.size.height >
                                     joined.cover.size.width * joined.cover.size.height)) {
            joined.hasCover = true;
            joined.cover = e.bounds;
        }
    }

    for (size_t k = 0; k < _batches.size(); ++k) {
        Batch& batch = _batches[k];
        if (batch.custom) continue;
        batch.firstVertex = static_cast<uint32_t>(_sortedVertices.size());
        batch.firstIndex = static_cast<uint32_t>(_sortedIndices.size());
        for (uint32_t id = _gathering[k].head; id != NONE; id = _next[id]) {
            const Entry& e = _entries[id];
            // Indices count from the batch's first vertex, not from the start of the array, which
            // keeps them within 16 bits. In a batch of two quads the second has base 4, so its
            // index 2 becomes 6.
            const uint32_t base = static_cast<uint32_t>(_sortedVertices.size()) - batch.firstVertex;
            _sortedVertices.insert(_sortedVertices.end(), _vertices.begin() + e.firstVertex,
                                   _vertices.begin() + e.firstVertex + e.vertexCount);
            for (uint32_t i = 0; i < e.indexCount; ++i)
                _sortedIndices.push_back(static_cast<uint16_t>(_indices[e.firstIndex + i] + base));
        }
    }
}

size_t RenderQueue::coveringBatch(const Rect& view, float slack) const {
    const float minX = std::min(view.getMinX(), view.getMaxX()) + slack;
    const float maxX = std::max(view.getMinX(), view.getMaxX()) - slack;
    const float minY = std::min(view.getMinY(), view.getMaxY()) + slack;
    const float maxY = std::max(view.getMinY(), view.getMaxY()) - slack;
    // Searches from the end because the latest cover hides the most batches.
    for (size_t k = _batches.size(); k-- > 0;) {
        const Batch& b = _batches[k];
        if (b.hasCover && b.cover.getMinX() <= minX && b.cover.getMaxX() >= maxX &&
            b.cover.getMinY() <= minY && b.cover.getMaxY() >= maxY)
            return k;
    }
    return NO_COVER;
}

} // namespace engine
