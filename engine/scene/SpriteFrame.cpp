/*
 * Builds autoreleased frames that hold one reference to their texture, given back in the
 * destructor; a null texture from the cache reaches the check in createWithTexture, so create
 * returns null for it too.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture || rect.size.width <= 0.0f || rect.size.height <= 0.0f) return nullptr;
    auto* frame = new SpriteFrame();
    frame->_texture = texture;
    texture->retain();
    frame->_rect = rect;
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect) {
    return createWithTexture(TextureCache::shared().addImage(file), rect);
}

SpriteFrame::~SpriteFrame() {
    safeRelease(_texture);
}

} // namespace engine
