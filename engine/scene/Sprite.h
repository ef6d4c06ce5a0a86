#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class ShaderProgram;
class SpriteFrame;
class Texture2D;

// A textured rectangle: a whole picture, a rectangle of it (a sprite-sheet frame), or, with a
// repeat-wrapped texture, a rectangle larger than the picture that tiles it. The content size
// is the rectangle's size. The node's displayed colour and opacity tint the picture.
class Sprite : public Node {
public:
    // Autoreleased sprites; null when the picture or frame cannot be found.
    static Sprite* create();
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    Sprite();
    ~Sprite() override;

    bool init() override;
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithFile(const std::string& file);
    bool initWithSpriteFrame(SpriteFrame* frame);

    // Replaces the picture and shows all of it.
    void setTexture(Texture2D* texture);
    // By file through the texture cache; false (nothing changes) when it cannot be loaded.
    bool setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture; }

    // The shown rectangle in texture pixels (origin top-left); also the content size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return _rect; }

    void setSpriteFrame(SpriteFrame* frame);
    // False (nothing changes) when the frame cache has no such frame.
    bool setSpriteFrame(const std::string& frameName);
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }
    // A custom program (retained); null returns to the renderer's default.
    void setShaderProgram(ShaderProgram* program);
    ShaderProgram* getShaderProgram() const { return _program; }
    // Drawn instead of the custom program while the sprite shows its picture as it is (white
    // and fully opaque): the same program without the colour's multiply, which then changes no
    // pixel and costs a software rasteriser dearly over a whole screen (retained; null: none).
    void setUntintedShaderProgram(ShaderProgram* program);
    ShaderProgram* getUntintedShaderProgram() const { return _untintedProgram; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

    // The four corners in node space (bottom-left, bottom-right, top-left, top-right) with
    // texture coordinates and the displayed colour.
    void buildLocalQuad(Vertex quad[4]) const;
    // Texture coordinate of a point of the content box given as fractions (0..1, y up), after
    // flipping; the progress bar cuts its shapes out of the sprite with it.
    Vec2 texCoordAt(float fx, float fy) const;
    // What a submission of this sprite's picture shares with others (texture, program, blend).
    DrawState drawState() const;

private:
    Texture2D* _texture = nullptr;             // one reference
    ShaderProgram* _program = nullptr;         // one reference
    ShaderProgram* _untintedProgram = nullptr; // one reference
    Rect _rect;
    bool _flippedX = false;
    bool _flippedY = false;
    BlendMode _blend = BlendMode::Alpha;
};

} // namespace engine
