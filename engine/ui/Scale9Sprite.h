#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class SpriteFrame;
class Texture2D;

// A picture cut into nine pieces by its cap insets and stretched to a preferred size: the
// corners keep their size, the edges stretch along one axis and the centre along both. With
// nine-slicing off the whole picture is stretched to the size instead.
//
// The cap insets are the centre piece, in picture pixels with the origin at the picture's
// top-left corner (the same rows as the file): (16, 16, 199, 64) on a 231 x 96 picture leaves
// 16-pixel caps on every side. Empty insets mean "the middle third on each axis". When the
// preferred size is smaller than the two caps of an axis together, both caps shrink in
// proportion so that nothing overlaps.
//
// The content size is the preferred size; it starts as the picture's size. Widgets (buttons,
// image views, layouts) keep their pictures as Scale9Sprites outside the tree and draw them
// as part of themselves with drawWithColor.
class Scale9Sprite : public Node {
public:
    // Autoreleased; null when the picture or frame cannot be found.
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& frameName,
                                                   const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame,
                                               const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithTexture(Texture2D* texture, const Rect& capInsets = Rect::ZERO);

    Scale9Sprite();
    ~Scale9Sprite() override;

    bool init() override;

    // Replace the picture and reset the preferred size to it; the cap insets are kept. The
    // string forms return false (nothing changes) when the picture cannot be found.
    bool setTextureFile(const std::string& file);
    bool setSpriteFrameName(const std::string& frameName);
    void setSpriteFrame(SpriteFrame* frame);
    // A rectangle of a texture in pixels (origin top-left); a null texture shows nothing.
    void setTexture(Texture2D* texture, const Rect& rect);
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    const Rect& getTextureRect() const { return _rect; }
    // The picture's own size (the frame's rectangle).
    Size getOriginalSize() const { return _rect.size; }

    void setCapInsets(const Rect& insets) { _capInsets = insets; }
    const Rect& getCapInsets() const { return _capInsets; }

    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return getContentSize(); }

    void setScale9Enabled(bool enabled) { _scale9 = enabled; }
    bool isScale9Enabled() const { return _scale9; }

    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;
    // Draws the picture at the preferred size in the space `worldTransform` maps from, in
    // `color` (which already includes whatever tint and opacity the caller wants).
    void drawWithColor(Renderer* renderer, const AffineTransform& worldTransform,
                       const Color4B& color, float globalOrder) const;

    // The mesh in node space: one quad per piece that is not empty (nine when nine-sliced,
    // one otherwise). Returns the vertex count (0 without a picture or with an empty size).
    static constexpr size_t MAX_MESH_VERTICES = 36;
    static constexpr size_t MAX_MESH_INDICES = 54;
    size_t buildMesh(Vertex vertices[MAX_MESH_VERTICES], uint16_t indices[MAX_MESH_INDICES],
                     size_t& indexCount, const Color4B& color) const;
    // The left, right, bottom and top cap sizes in node units at the current size.
    void capSizes(float& left, float& right, float& bottom, float& top) const;

private:
    Texture2D* _texture = nullptr; // one reference
    Rect _rect;
    Rect _capInsets;
    bool _scale9 = true;
    BlendMode _blend = BlendMode::Alpha;
};

} // namespace engine
