/*
 * Records shapes as vertices, indices and primitive records, then replays them on each draw().
 * Outlines go through addLine() and are stored as two end points, because their pixel width can
 * only be turned into geometry once the frame's scale is known. Filled shapes are triangulated at
 * once between beginShape() and endShape(), with 16-bit indices that count from the shape's own
 * first vertex. draw() transforms both kinds to world space, applies the node's tint and submits
 * them in recording order, in as few batches as the 16-bit indices allow.
 */
#include "engine/scene/DrawNode.h"

#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Three segments are the fewest that enclose an area. The upper limit keeps a filled circle at
// 4097 vertices, well inside the range of 16-bit indices.
unsigned clampSegments(unsigned segments) {
    return std::clamp(segments, 3u, DrawNode::MAX_SEGMENTS);
}

// A polygon border or band: a quad of half-width `half` around the segment a-b.
void bandCorners(const Vec2& a, const Vec2& b, float half, Vec2 out[4]) {
    Vec2 d = b - a;
    float len = d.length();
    // The normal is the direction turned a quarter turn. For a = (0, 0), b = (10, 0) and half = 2
    // the corners are (0, -2), (10, -2), (0, 2), (10, 2), which callers join as triangles 0-1-2
    // and 2-1-3. A zero-length segment gets an upright normal rather than a division by zero.
    Vec2 n = len > 0.0f ? Vec2(-d.y / len, d.x / len) * half : Vec2(0.0f, half);
    out[0] = a - n;
    out[1] = b - n;
    out[2] = a + n;
    out[3] = b + n;
}

} // namespace

DrawNode* DrawNode::create(float lineWidth) {
    return createNode<DrawNode>(lineWidth);
}

bool DrawNode::init() {
    return init(1.0f);
}

bool DrawNode::init(float lineWidth) {
    if (!Node::init()) return false;
    setLineWidth(lineWidth);
    return true;
}

uint32_t DrawNode::beginShape() {
    return static_cast<uint32_t>(_vertices.size());
}

void DrawNode::endShape(uint32_t firstVertex, uint32_t firstIndex) {
    // The counts are whatever was pushed since the caller noted `firstVertex` and `firstIndex`, so
    // both must be taken before the first push and no other shape may be added in between. A shape
    // without a full triangle gets no record and is not drawn.
    Primitive p{false,
                firstVertex,
                static_cast<uint32_t>(_vertices.size()) - firstVertex,
                firstIndex,
                static_cast<uint32_t>(_indices.size()) - firstIndex,
                0.0f};
    if (p.vertexCount > 0 && p.indexCount >= 3) _primitives.push_back(p);
}

void DrawNode::addLine(const Vec2& a, const Vec2& b, float width, const Color4B& color) {
    // An invisible line stores no vertices at all, so it cannot be brought back later through
    // setVerticesColor(), and positions in vertices() depend on which lines were kept.
    if (width <= 0.0f || color.a == 0) return;
    const uint32_t first = static_cast<uint32_t>(_vertices.size());
    _vertices.push_back(Vertex{a, color, Vec2::ZERO});
    _vertices.push_back(Vertex{b, color, Vec2::ZERO});
    _primitives.push_back(Primitive{true, first, 2, 0, 0, width});
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    addLine(from, to, _lineWidth, Color4B(color));
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, float lineWidth, const Color4F& color) {
    addLine(from, to, lineWidth, Color4B(color));
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    if (radius <= 0.0f) return;
    const Color4B c(color);
    const uint32_t firstIndex = static_cast<uint32_t>(_indices.size());
    const uint32_t first = beginShape();
    Vec2 band[4];
    bandCorners(from, to, radius, band);
    for (const Vec2& p : band) _vertices.push_back(Vertex{p, c, Vec2::ZERO});
    for (uint16_t i : {0, 1, 2, 2, 1, 3}) _indices.push_back(i);
    // Round ends: half discs around both end points, facing away from the band.
    const Vec2 d = to - from;
    // Each cap sweeps half a turn from a start a quarter turn off the band's direction. For a band
    // pointing along +x, the cap at `from` runs from 90 to 270 degrees, through the far left, and
    // the one at `to` from -90 to 90. When both points coincide the direction counts as 0 and the
    // two halves form a full disc.
    const float base = d.lengthSquared() > 0.0f ? std::atan2(d.y, d.x) : 0.0f;
    constexpr unsigned capSegments = 12;
    for (int end = 0; end < 2; ++end) {
        const Vec2 centre = end == 0 ? from : to;
        const float start = base + (end == 0 ? TWO_PI / 4.0f : -TWO_PI / 4.0f);
        const uint16_t centreIndex = static_cast<uint16_t>(_vertices.size() - first);
        _vertices.push_back(Vertex{centre, c, Vec2::ZERO});
        for (unsigned i = 0; i <= capSegments; ++i) {
            float a = start + TWO_PI * 0.5f * static_cast<float>(i) / capSegments;
            _vertices.push_back(
                Vertex{centre + Vec2(std::cos(a), std::sin(a)) * radius, c, Vec2::ZERO});
            if (i > 0) {
                // Each rim point after the first closes a triangle with the centre and the rim
                // point before it, so 13 points give 12 triangles per cap.
                const uint16_t cur = static_cast<uint16_t>(_vertices.size() - 1 - first);
                _indices.push_back(centreIndex);
                _indices.push_back(static_cast<uint16_t>(cur - 1));
                _indices.push_back(cur);
            }
        }
    }
    endShape(first, firstIndex);
}

void DrawNode::drawPoly(const Vec2* points, size_t count, bool closed, const Color4F& color) {
    if (!points || count < 2) return;
    const Color4B c(color);
    for (size_t i = 0; i + 1 < count; ++i) addLine(points[i], points[i + 1], _lineWidth, c);
    // With two points the closing line would only retrace the first one, so it is left out.
    if (closed && count > 2) addLine(points[count - 1], points[0], _lineWidth, c);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination,
                             Vec2(origin.x, destination.y)};
    drawPoly(corners, 4, true, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination,
                             Vec2(origin.x, destination.y)};
    drawPolygon(corners, 4, color, 0.0f, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned segments,
                          bool drawLineToCenter, float scaleX, float scaleY, const Color4F& color) {
    segments = clampSegments(segments);
    const Color4B c(color);
    const float step = TWO_PI / static_cast<float>(segments);
    auto at = [&](unsigned i) {
        float a = angle + step * static_cast<float>(i);
        return Vec2(center.x + std::cos(a) * radius * scaleX,
                    center.y + std::sin(a) * radius * scaleY);
    };
    Vec2 prev = at(0);
    for (unsigned i = 1; i <= segments; ++i) {
        // The last point reuses at(0) instead of computing a full turn, whose rounding could leave
        // the end slightly off the start.
        Vec2 p = i == segments ? at(0) : at(i);
        addLine(prev, p, _lineWidth, c);
        prev = p;
    }
    if (drawLineToCenter) addLine(at(0), center, _lineWidth, c);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned segments,
                          bool drawLineToCenter, const Color4F& color) {
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                               float scaleX, float scaleY, const Color4F& color) {
    segments = clampSegments(segments);
    const Color4B c(color);
    const uint32_t firstIndex = static_cast<uint32_t>(_indices.size());
    const uint32_t first = beginShape();
    _vertices.push_back(Vertex{center, c, Vec2::ZERO});
    const float step = TWO_PI / static_cast<float>(segments);
    for (unsigned i = 0; i < segments; ++i) {
        float a = angle + step * static_cast<float>(i);
        _vertices.push_back(Vertex{Vec2(center.x + std::cos(a) * radius * scaleX,
                                        center.y + std::sin(a) * radius * scaleY),
                                   c, Vec2::ZERO});
        // A fan around vertex 0, with the rim starting at 1. The last triangle wraps back to 1:
        // four segments give 0-1-2, 0-2-3, 0-3-4 and 0-4-1.
        _indices.push_back(0);
        _indices.push_back(static_cast<uint16_t>(i + 1));
        _indices.push_back(static_cast<uint16_t>(i + 1 == segments ? 1 : i + 2));
    }
    endShape(first, firstIndex);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                               const Color4F& color) {
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

// The segment count grows with the radius between fixed limits: radius 16 gives 16 * 0.75 + 8 = 20
// segments, radius 4 is raised to 12 and radius 200 is held at 96.
void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color) {
    if (radius <= 0.0f) return;
    // Enough segments that the rim looks round at the size it is drawn.
    unsigned segments = static_cast<unsigned>(std::clamp(radius * 0.75f + 8.0f, 12.0f, 96.0f));
    drawSolidCircle(position, radius, 0.0f, segments, color);
}

void DrawNode::drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color) {
    const Vec2 points[3] = {a, b, c};
    drawPolygon(points, 3, color, 0.0f, color);
}

void DrawNode::drawPolygon(const Vec2* points, size_t count, const Color4F& fillColor,
                           float borderWidth, const Color4F& borderColor) {
    // The border needs four vertices per edge, so 16384 points make 65536 vertices, the most that
    // 16-bit indices can address. Larger polygons are ignored as a whole, fill included.
    if (!points || count < 3 || count > 16384) return;
    const Color4B fill(fillColor);
    // Fill and border are separate shapes, fill first so that the border lies over it. A fully
    // transparent one is not stored.
    if (fill.a > 0) {
        const uint32_t firstIndex = static_cast<uint32_t>(_indices.size());
        const uint32_t first = beginShape();
        for (size_t i = 0; i < count; ++i) _vertices.push_back(Vertex{points[i], fill, Vec2::ZERO});
        for (size_t i = 1; i + 1 < count; ++i) {
            _indices.push_back(0);
            _indices.push_back(static_cast<uint16_t>(i));
            _indices.push_back(static_cast<uint16_t>(i + 1));
        }
        endShape(first, firstIndex);
    }
    const Color4B border(borderColor);
    if (borderWidth > 0.0f && border.a > 0) {
        const uint32_t firstIndex = static_cast<uint32_t>(_indices.size());
        const uint32_t first = beginShape();
        const float half = borderWidth * 0.5f;
        for (size_t i = 0; i < count; ++i) {
            const Vec2& a = points[i];
            const Vec2& b = points[(i + 1) % count];
            // Each edge is lengthened by half the width so that corners are filled.
            Vec2 d = (b - a).getNormalized() * half;
            Vec2 band[4];
            // An edge from (0, 0) to (10, 0) with a border of 2 becomes a band from (-1, -1) to
            // (11, 1).
            bandCorners(a - d, b + d, half, band);
            const uint16_t base = static_cast<uint16_t>(_vertices.size() - first);
            for (const Vec2& p : band) _vertices.push_back(Vertex{p, border, Vec2::ZERO});
            for (uint16_t k : {0, 1, 2, 2, 1, 3})
                _indices.push_back(static_cast<uint16_t>(base + k));
        }
        endShape(first, firstIndex);
    }
}

// The records hold offsets into the other two lists, so all three must be emptied together.
void DrawNode::clear() {
    _vertices.clear();
    _indices.clear();
    _primitives.clear();
}

void DrawNode::setVerticesColor(const Color4F& color) {
    setVerticesColor(0, _vertices.size(), color);
}

void DrawNode::setVerticesColor(size_t first, size_t count, const Color4F& color) {
    const Color4B c(color);
    // Capping `count` by the list size first keeps the sum from overflowing on a huge count. With
    // 10 vertices, first = 8 and count = 5 the end is 10; a `first` past the end changes nothing.
    const size_t end = std::min(_vertices.size(), first + std::min(count, _vertices.size()));
    for (size_t i = first; i < end; ++i) _vertices[i].color = c;
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || _primitives.empty() || getDisplayedOpacity() == 0) return;
    const Color3B tint = getDisplayedColor();
    const uint8_t opacity = getDisplayedOpacity();
    // White at full opacity would leave every colour as it is, so the per-vertex multiplication is
    // skipped.
    const bool plain = tint == Color3B::WHITE && opacity == 255;
    const float pixel = renderer->worldUnitsPerPixel();
    // Lines wholly outside the frame's view are left out (a big outline such as a ring of the
    // arena's web mostly lies off the screen).
    const Rect& view = renderer->frameView();
    const float viewMinX = view.getMinX(), viewMaxX = view.getMaxX();
    const float viewMinY = view.getMinY(), viewMaxY = view.getMaxY();
    // A view without width or height gives nothing to test against, so every line is then kept.
    const bool cull = view.size.width != 0.0f && view.size.height != 0.0f;
    DrawState state;
    state.blend = _blend;

    _worldVertices.clear();
    _worldIndices.clear();
    // The scratch lists are emptied and reused straight after the submit, so submitTriangles()
    // must be done with the pointers when it returns.
    auto flush = [&]() {
        if (!_worldIndices.empty())
            renderer->submitTriangles(getGlobalZOrder(), state, _worldVertices.data(),
                                      _worldVertices.size(), _worldIndices.data(),
                                      _worldIndices.size());
        _worldVertices.clear();
        _worldIndices.clear();
    };
    auto colorOf = [&](const Vertex& v) {
        return plain ? v.color : modulate(v.color, tint, opacity);
    };

    for (const Primitive& p : _primitives) {
        const uint32_t needed = p.isLine ? 4u : p.vertexCount;
        // Must come before `base` is taken, since a flush restarts the numbering at 0. With 65534
        // vertices waiting, a line's four more would pass the 16-bit range, so the batch goes out
        // first.
        if (_worldVertices.size() + needed > 65536) flush();
        const uint16_t base = static_cast<uint16_t>(_worldVertices.size());
        if (p.isLine) {
            const Vertex& va = _vertices[p.firstVertex];
            const Vertex& vb = _vertices[p.firstVertex + 1];
            // Colours may have been rewritten since the line was added. With just one transparent
            // end the line is still drawn and fades along its length.
            if (va.color.a == 0 && vb.color.a == 0) continue;
            const Vec2 a = worldTransform.apply(va.position);
            const Vec2 b = worldTransform.apply(vb.position);
            // Extruded in world space so that the width is in pixels; square ends of half the
            // width close the joints of outlines made of many short lines.
            const float half = std::max(p.lineWidth, 1.0f) * 0.5f * pixel;
            // Compares the box around both ends, widened by `half`, with the view. A width of 3
            // pixels at 2 world units per pixel gives half = 3; widths under one pixel count as
            // one.
            if (cull &&
                (std::max(a.x, b.x) + half < viewMinX || std::min(a.x, b.x) - half > viewMaxX ||
                 std::max(a.y, b.y) + half < viewMinY || std::min(a.y, b.y) - half > viewMaxY))
                continue;
            Vec2 d = (b - a).getNormalized() * half;
            Vec2 band[4];
            bandCorners(a - d, b + d, half, band);
            const Color4B ca = colorOf(va), cb = colorOf(vb);
            _worldVertices.push_back(Vertex{band[0], ca, Vec2::ZERO});
            _worldVertices.push_back(Vertex{band[1], cb, Vec2::ZERO});
            _worldVertices.push_back(Vertex{band[2], ca, Vec2::ZERO});
            _worldVertices.push_back(Vertex{band[3], cb, Vec2::ZERO});
            for (uint16_t k : {0, 1, 2, 2, 1, 3})
                _worldIndices.push_back(static_cast<uint16_t>(base + k));
        } else {
            for (uint32_t i = 0; i < p.vertexCount; ++i) {
                const Vertex& v = _vertices[p.firstVertex + i];
                _worldVertices.push_back(
                    Vertex{worldTransform.apply(v.position), colorOf(v), Vec2::ZERO});
            }
            // Stored indices count from the shape's first vertex; adding `base` moves them to
            // where its copy starts in the batch.
            for (uint32_t i = 0; i < p.indexCount; ++i)
                _worldIndices.push_back(static_cast<uint16_t>(base + _indices[p.firstIndex + i]));
        }
    }
    flush();
}

} // namespace engine
