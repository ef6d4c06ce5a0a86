#pragma once

#include "engine/scene/DrawNode.h"

#include <cstddef>
#include <utility>
#include <vector>

// A draw node whose colour and opacity changes recolour the filled shapes already drawn in it:
// a scoreboard row is drawn once and then re-tinted on every refresh. The new values replace
// the shapes' colours as they are; lines and outlines keep the colours they were drawn with.
//
// The node's own colour and opacity are therefore carried by the shapes and not applied a
// second time when drawing (a row set to orange shows exactly that orange); what a parent
// cascades still applies.
class DrawNodeExt : public engine::DrawNode {
public:
    // Autoreleased, with line width 2; null when initialisation fails.
    static DrawNodeExt* create();

    void setColor(const engine::Color3B& color) override;
    void setOpacity(uint8_t opacity) override;

    // The outline calls, recorded so that recolouring leaves them alone. Filled shapes need no
    // wrapper. Call them through this class: a line drawn through a plain DrawNode pointer is
    // recoloured like a filled shape.
    void drawLine(const engine::Vec2& from, const engine::Vec2& to, const engine::Color4F& color);
    void drawLine(const engine::Vec2& from, const engine::Vec2& to, float lineWidth,
                  const engine::Color4F& color);
    void drawPoly(const engine::Vec2* points, size_t count, bool closed,
                  const engine::Color4F& color);
    void drawRect(const engine::Vec2& origin, const engine::Vec2& destination,
                  const engine::Color4F& color);
    void drawCircle(const engine::Vec2& center, float radius, float angle, unsigned segments,
                    bool drawLineToCenter, float scaleX, float scaleY,
                    const engine::Color4F& color);
    void drawCircle(const engine::Vec2& center, float radius, float angle, unsigned segments,
                    bool drawLineToCenter, const engine::Color4F& color);
    void clear();

    void draw(engine::Renderer* renderer, const engine::AffineTransform& worldTransform) override;

private:
    // Runs a drawing call and remembers the vertices it added as line vertices.
    template <typename Call> void recordLines(Call&& call);
    // Applies `write` to every vertex that belongs to a filled shape.
    template <typename Write> void forEachFilledVertex(Write&& write);

    // Half-open vertex ranges [first, end) that hold lines, in drawing order.
    std::vector<std::pair<size_t, size_t>> _lineRanges;
};
