/*
 * Keeps one vertex list in which filled shapes can be recoloured while lines stay as drawn. The
 * outline calls note which index ranges they append, the colour and opacity setters write to the
 * vertices outside those ranges, and draw() neutralises the node's own tint for the length of one
 * base call. The ranges are plain indices, so they hold only as long as the vertices before them
 * stay in place.
 */
#include "game/ui/DrawNodeExt.h"

DrawNodeExt* DrawNodeExt::create() {
    return engine::createNode<DrawNodeExt>(2.0f);
}

// Compares the vertex count before and after the call, so the call may only append. A call that
// adds nothing leaves no range.
template <typename Call> void DrawNodeExt::recordLines(Call&& call) {
    const size_t first = vertices().size();
    call();
    const size_t end = vertices().size();
    if (end > first) _lineRanges.emplace_back(first, end);
}

template <typename Write> void DrawNodeExt::forEachFilledVertex(Write&& write) {
    std::vector<engine::Vertex>& all = vertices();
    // A clear() made through a plain DrawNode pointer leaves ranges that no longer match.
    if (!_lineRanges.empty() && _lineRanges.back().second > all.size()) _lineRanges.clear();
    size_t next = 0;
    // Ranges are appended in ascending order, so one forward pass over the gaps is enough. With 12
    // vertices and the range [4, 10), this writes 0 to 3 and the loop below writes 10 and 11.
    for (const auto& [first, end] : _lineRanges) {
        for (size_t i = next; i < first; ++i) write(all[i]);
        next = end;
    }
    for (size_t i = next; i < all.size(); ++i) write(all[i]);
}

void DrawNodeExt::setColor(const engine::Color3B& color) {
    engine::DrawNode::setColor(color);
    forEachFilledVertex([&](engine::Vertex& v) {
        v.color.r = color.r;
        v.color.g = color.g;
        v.color.b = color.b;
    });
}

void DrawNodeExt::setOpacity(uint8_t opacity) {
    engine::DrawNode::setOpacity(opacity);
    // Alpha is overwritten, not multiplied: 128 followed by 255 ends at 255.
    forEachFilledVertex([&](engine::Vertex& v) { v.color.a = opacity; });
}

void DrawNodeExt::drawLine(const engine::Vec2& from, const engine::Vec2& to,
                           const engine::Color4F& color) {
    // The base class must be named here; an unqualified call would pick this same overload and
    // recurse without end.
    recordLines([&] { engine::DrawNode::drawLine(from, to, color); });
}

void DrawNodeExt::drawLine(const engine::Vec2& from, const engine::Vec2& to, float lineWidth,
                           const engine::Color4F& color) {
    recordLines([&] { engine::DrawNode::drawLine(from, to, lineWidth, color); });
}

void DrawNodeExt::drawPoly(const engine::Vec2* points, size_t count, bool closed,
                           const engine::Color4F& color) {
    recordLines([&] { engine::DrawNode::drawPoly(points, count, closed, color); });
}

void DrawNodeExt::drawRect(const engine::Vec2& origin, const engine::Vec2& destination,
                           const engine::Color4F& color) {
    recordLines([&] { engine::DrawNode::drawRect(origin, destination, color); });
}

void DrawNodeExt::drawCircle(const engine::Vec2& center, float radius, float angle,
                             unsigned segments, bool drawLineToCenter, float scaleX, float scaleY,
                             const engine::Color4F& color) {
    recordLines([&] {
        engine::DrawNode::drawCircle(center, radius, angle, segments, drawLineToCenter, scaleX,
                                     scaleY, color);
    });
}

void DrawNodeExt::drawCircle(const engine::Vec2& center, float radius, float angle,
                             unsigned segments, bool drawLineToCenter,
                             const engine::Color4F& color) {
    // Recording happens in the overload called here, so wrapping this call too would store the
    // range twice.
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNodeExt::clear() {
    engine::DrawNode::clear();
    // Ranges left behind would make filled shapes drawn later at those indices miss recolouring.
    _lineRanges.clear();
}

void DrawNodeExt::draw(engine::Renderer* renderer, const engine::AffineTransform& worldTransform) {
    // The shapes already carry this node's colour and opacity; draw them as if the node were
    // untinted so that only what the parents cascade is multiplied in. Node's own setters are
    // called directly: they change the values the draw reads and touch no vertex.
    const engine::Color3B ownColor = getColor();
    const uint8_t ownOpacity = getOpacity();
    engine::Node::setColor(engine::Color3B::WHITE);
    engine::Node::setOpacity(255);
    engine::DrawNode::draw(renderer, worldTransform);
    // Without this, getColor() would report white after the first frame, and getOpacity() 255.
    engine::Node::setColor(ownColor);
    engine::Node::setOpacity(ownOpacity);
}
