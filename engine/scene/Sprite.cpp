/*
 * Draws a rectangular region of a texture as one tinted quad. The factories and init methods all
 * settle on a texture plus a rect, and the rect fixes the content size. On each draw, that size
 * gives four corners, texCoordAt maps them into the texture, the node's transform takes them to
 * world space, and the quad is submitted unless it misses the view. texCoordAt and drawState are
 * also what ProgressBar uses to draw part of the same picture. The sprite holds one reference to
 * its texture and to each of its two shader programs.
 */
#include "engine/scene/Sprite.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawColor.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <cstdio>

namespace engine {

namespace {

// Shared tail of the factories: `init` runs on a fresh sprite, and a false result releases it and
// gives the caller null. On success the sprite is autoreleased, so a caller that wants to keep it
// must retain it or hand it to an owner.
template <typename F> Sprite* makeSprite(F&& init) {
    auto* s = new Sprite();
    if (!init(s)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

// True when the world-space box of the four points misses the view.
bool outsideView(const Vertex* v, size_t n, const Rect& view) {
    // A view with no area turns culling off instead of hiding everything.
    if (view.size.width == 0.0f || view.size.height == 0.0f) return false;
    float minX = v[0].position.x, maxX = minX, minY = v[0].position.y, maxY = minY;
    for (size_t i = 1; i < n; ++i) {
        minX = std::min(minX, v[i].position.x);
        maxX = std::max(maxX, v[i].position.x);
        minY = std::min(minY, v[i].position.y);
        maxY = std::max(maxY, v[i].position.y);
    }
    // The comparisons are strict, so a quad that just touches the view's edge is still drawn. A
    // rotated quad is judged by its bounding box and may be submitted although no part of it
    // shows.
    return maxX < view.getMinX() || minX > view.getMaxX() || maxY < view.getMinY() ||
           minY > view.getMaxY();
}

} // namespace

Sprite* Sprite::create() {
    return makeSprite([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& file) {
    return makeSprite([&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    return makeSprite([&](Sprite* s) {
        Texture2D* t = TextureCache::shared().addImage(file);
        return t && s->initWithTexture(t, rect);
    });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return makeSprite([&](Sprite* s) {
        return texture && s->initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
    });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    return makeSprite([&](Sprite* s) { return texture && s->initWithTexture(texture, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return makeSprite([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    if (!frame) {
        std::fprintf(stderr, "sprite: no frame named '%s'\n", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite::Sprite() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Sprite::~Sprite() {
    safeRelease(_texture);
    safeRelease(_program);
    safeRelease(_untintedProgram);
}

bool Sprite::init() {
    return Node::init();
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    if (!Node::init()) return false;
    setTexture(texture);
    // Must follow setTexture, which resets the rect to the whole texture.
    setTextureRect(rect);
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture2D* texture = TextureCache::shared().addImage(file);
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    return initWithTexture(frame->getTexture(), frame->getRect());
}

void Sprite::setTexture(Texture2D* texture) {
    // Retaining before releasing keeps the texture alive when the one passed in is already
    // current.
    if (texture) texture->retain();
    safeRelease(_texture);
    _texture = texture;
    setTextureRect(texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

bool Sprite::setTexture(const std::string& file) {
    Texture2D* texture = TextureCache::shared().addImage(file);
    if (!texture) return false;
    setTexture(texture);
    return true;
}

void Sprite::setTextureRect(const Rect& rect) {
    _rect = rect;
    // A negative width or height stays in `_rect`, where it mirrors the picture, while the content
    // size stays positive. With origin x 64 and width -32, the sprite is 32 wide and samples from
    // x 64 back to 32.
    setContentSize(Size(std::fabs(rect.size.width), std::fabs(rect.size.height)));
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // Retain first: the frame may hold the only other reference to the current texture.
    frame->retain();
    Texture2D* texture = frame->getTexture();
    if (texture != _texture) {
        texture->retain();
        safeRelease(_texture);
        _texture = texture;
    }
    // Runs even when the texture is unchanged, since frames sharing one texture differ only by
    // rect.
    setTextureRect(frame->getRect());
    frame->release();
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    if (!frame) {
        std::fprintf(stderr, "sprite: no frame named '%s'\n", frameName.c_str());
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    // Compares texture and rect, not frame identity, so two frame objects describing the same
    // region both match.
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect;
}

void Sprite::setShaderProgram(ShaderProgram* program) {
    if (program) program->retain();
    safeRelease(_program);
    _program = program;
}

void Sprite::setUntintedShaderProgram(ShaderProgram* program) {
    if (program) program->retain();
    safeRelease(_untintedProgram);
    _untintedProgram = program;
}

Vec2 Sprite::texCoordAt(float fx, float fy) const {
    if (!_texture) return Vec2(fx, 1.0f - fy);
    const float tw = static_cast<float>(_texture->getPixelsWide());
    const float th = static_cast<float>(_texture->getPixelsHigh());
    if (tw <= 0.0f || th <= 0.0f) return Vec2::ZERO;
    if (_flippedX) fx = 1.0f - fx;
    if (_flippedY) fy = 1.0f - fy;
    // Texture rows run downwards; the content box's y runs upwards.
    const float u = (_rect.origin.x + fx * _rect.size.width) / tw;
    // For a 32x32 rect at (32, 0) in a 128x64 texture, the bottom left corner (0, 0) gives u =
    // 32/128 = 0.25 and v = 32/64 = 0.5. With `_flippedX`, fx becomes 1 and u = 64/128 = 0.5.
    const float v = (_rect.origin.y + (1.0f - fy) * _rect.size.height) / th;
    return Vec2(u, v);
}

void Sprite::buildLocalQuad(Vertex quad[4]) const {
    const Size& s = getContentSize();
    const Color4B color = displayedColor4B(*this);
    // Corner order is bottom left, bottom right, top left, top right; the index list in draw
    // depends on it.
    quad[0] = Vertex{Vec2(0.0f, 0.0f), color, texCoordAt(0.0f, 0.0f)};
    quad[1] = Vertex{Vec2(s.width, 0.0f), color, texCoordAt(1.0f, 0.0f)};
    quad[2] = Vertex{Vec2(0.0f, s.height), color, texCoordAt(0.0f, 1.0f)};
    quad[3] = Vertex{Vec2(s.width, s.height), color, texCoordAt(1.0f, 1.0f)};
}

DrawState Sprite::drawState() const {
    DrawState state;
    state.texture = _texture;
    state.shader = _program;
    if (_program && _untintedProgram) {
        const Color4B c = displayedColor4B(*this);
        // The untinted program replaces the main one only while the displayed colour is opaque
        // white, when multiplying by it would change nothing. Any fade or tint switches back to
        // `_program`.
        if (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) state.shader = _untintedProgram;
    }
    state.blend = _blend;
    return state;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    const Size& s = getContentSize();
    if (!renderer || s.width <= 0.0f || s.height <= 0.0f || getDisplayedOpacity() == 0) return;
    Vertex quad[4];
    buildLocalQuad(quad);
    // Corners go to world space before the culling test because the view is compared in world
    // coordinates.
    for (Vertex& v : quad) v.position = worldTransform.apply(v.position);
    if (outsideView(quad, 4, renderer->frameView())) return;
    // Two triangles sharing the diagonal from bottom right to top left, both wound the same way.
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer->submitTriangles(getGlobalZOrder(), drawState(), quad, 4, indices, 6);
}

} // namespace engine
