#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <string>

namespace engine {

class Texture2D;

// A named rectangle of a texture: one picture of a sprite sheet. The rectangle is in texture
// pixels with its origin at the picture's top-left corner (rows run downwards, like the file).
class SpriteFrame : public Ref {
public:
    // Autoreleased; null when the texture is missing or the rectangle is empty.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    // A frame of a picture file through the texture cache.
    static SpriteFrame* create(const std::string& file, const Rect& rect);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    Size getOriginalSize() const { return _rect.size; }

private:
    SpriteFrame() = default;
    Texture2D* _texture = nullptr; // one reference
    Rect _rect;
};

} // namespace engine
