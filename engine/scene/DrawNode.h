#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <vector>

namespace engine {

// Immediate-mode shapes kept until clear(): lines, circles, rectangles, polygons, dots.
//
// Two kinds of width: a *line width* (drawLine, the outlines of drawCircle, drawRect, drawPoly)
// is measured in surface pixels, like a GL line, so an outline keeps its weight when the node
// is scaled or the camera zooms (a unit circle scaled to a bomb's radius still has a thin
// ring). A segment's radius and a polygon's border width are in node units and scale with it.
//
// Shapes are stored as vertices in node space; vertices() exposes them so that colours can be
// rewritten after drawing without rebuilding the shapes. The node's displayed colour and
// opacity tint everything.
class DrawNode : public Node {
public:
    // Autoreleased; `lineWidth` is the default width of lines and outlines, in pixels.
    static DrawNode* create(float lineWidth = 1.0f);

    bool init() override;
    bool init(float lineWidth);

    void setLineWidth(float width) { _lineWidth = width > 0.0f ? width : 0.0f; }
    float getLineWidth() const { return _lineWidth; }

    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, float lineWidth, const Color4F& color);
    // A band of half-width `radius` (node units) with round ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // Outline through the points; `closed` joins the last point to the first.
    void drawPoly(const Vec2* points, size_t count, bool closed, const Color4F& color);
    // Outline of the axis-aligned rectangle with corners `origin` and `destination`.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Outline of a circle (an ellipse when scaled), starting at `angle` radians, with an
    // optional line from the start point to the centre.
    void drawCircle(const Vec2& center, float radius, float angle, unsigned segments,
                    bool drawLineToCenter, float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned segments,
                    bool drawLineToCenter, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                         float scaleX, float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                         const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    void drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color);
    // A filled polygon (convex, or star-shaped around its first point) with an optional border
    // of `borderWidth` node units centred on its edges.
    void drawPolygon(const Vec2* points, size_t count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void clear();

    // The stored vertices in node space, in drawing order. Positions and colours may be
    // rewritten; adding or removing vertices is not supported (use the draw calls).
    std::vector<Vertex>& vertices() { return _vertices; }
    const std::vector<Vertex>& vertices() const { return _vertices; }
    // Rewrites the colour of every vertex, or of `count` vertices from `first`.
    void setVerticesColor(const Color4F& color);
    void setVerticesColor(size_t first, size_t count, const Color4F& color);

    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

    // Largest number of segments a circle is drawn with.
    static constexpr unsigned MAX_SEGMENTS = 4096;

private:
    struct Primitive {
        bool isLine; // a line: two vertices, extruded to lineWidth pixels when drawn
        uint32_t firstVertex;
        uint32_t vertexCount;
        uint32_t firstIndex; // triangles: indices relative to firstVertex
        uint32_t indexCount;
        float lineWidth;
    };
    void addLine(const Vec2& a, const Vec2& b, float width, const Color4B& color);
    // Starts a triangle shape; returns the index of its first vertex.
    uint32_t beginShape();
    void endShape(uint32_t firstVertex, uint32_t firstIndex);

    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
    std::vector<Primitive> _primitives;
    float _lineWidth = 1.0f;
    BlendMode _blend = BlendMode::Alpha;

    // Per-frame scratch, kept to avoid reallocating.
    std::vector<Vertex> _worldVertices;
    std::vector<uint16_t> _worldIndices;
};

} // namespace engine
