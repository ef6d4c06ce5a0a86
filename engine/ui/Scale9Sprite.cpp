/*
 * Draws a picture stretched to the node's size so that its corners keep their size where they fit,
 * its edges stretch one way and its middle both ways. The factories build the node, then set a
 * picture and cap insets; setTexture holds the texture and the region of it to use. No mesh is
 * kept: drawWithColor has buildMesh work out the pieces from the current size, region and insets,
 * with capSizes fitting the caps, then moves the vertices by the world transform and submits them.
 */
#include "engine/ui/Scale9Sprite.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawColor.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

template <typename F> Scale9Sprite* makeScale9Sprite(F&& init) {
    auto* s = new Scale9Sprite();
    // The base init comes first, so the setup works on a ready node. On failure the release drops
    // the only reference and deletes the half-made sprite.
    if (!s->init() || !init(s)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Splits `length` into (first cap, last cap) given the picture's caps: they keep their size
// while they fit and shrink in proportion when they do not.
void fitCaps(float length, float first, float last, float& outFirst, float& outLast) {
    const float both = first + last;
    if (both <= length || both <= 0.0f) {
        outFirst = first;
        outLast = last;
        return;
    }
    // Caps of 20 and 40 in a length of 30 get k = 0.5 and become 10 and 20, which leaves no
    // middle. A negative length counts as 0.
    const float k = std::max(0.0f, length) / both;
    outFirst = first * k;
    outLast = last * k;
}

} // namespace

Scale9Sprite* Scale9Sprite::create() {
    return makeScale9Sprite([](Scale9Sprite*) { return true; });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    return makeScale9Sprite([&](Scale9Sprite* s) {
        if (!s->setTextureFile(file)) return false;
        s->setCapInsets(capInsets);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& frameName,
                                                      const Rect& capInsets) {
    return makeScale9Sprite([&](Scale9Sprite* s) {
        if (!s->setSpriteFrameName(frameName)) return false;
        s->setCapInsets(capInsets);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return makeScale9Sprite([&](Scale9Sprite* s) {
        // setSpriteFrame ignores null and setTexture takes it as no picture, so the factories test
        // for it themselves in order to return null.
        if (!frame) return false;
        s->setSpriteFrame(frame);
        s->setCapInsets(capInsets);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::createWithTexture(Texture2D* texture, const Rect& capInsets) {
    return makeScale9Sprite([&](Scale9Sprite* s) {
        if (!texture) return false;
        s->setTexture(texture);
        s->setCapInsets(capInsets);
        return true;
    });
}

Scale9Sprite::Scale9Sprite() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Scale9Sprite::~Scale9Sprite() {
    safeRelease(_texture);
}

bool Scale9Sprite::init() {
    return Node::init();
}

bool Scale9Sprite::setTextureFile(const std::string& file) {
    Texture2D* texture = TextureCache::shared().addImage(file);
    if (!texture) return false;
    setTexture(texture);
    return true;
}

bool Scale9Sprite::setSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    if (!frame) {
        std::fprintf(stderr, "scale9: no frame named '%s'\n", frameName.c_str());
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    // A null frame leaves the current picture, unlike a null texture, which clears it.
    if (!frame) return;
    setTexture(frame->getTexture(), frame->getRect());
}

void Scale9Sprite::setTexture(Texture2D* texture) {
    setTexture(texture, texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

void Scale9Sprite::setTexture(Texture2D* texture, const Rect& rect) {
    // Retained before the old one is released: setting the same texture again could otherwise
    // delete it in between.
    if (texture) texture->retain();
    safeRelease(_texture);
    _texture = texture;
    _rect = texture ? rect : Rect::ZERO;
    // Each change of picture resets the node to the picture's size, so a stretched size has to be
    // set afterwards. The insets stay as they were.
    setContentSize(_rect.size);
}

void Scale9Sprite::capSizes(float& left, float& right, float& bottom, float& top) const {
    const float ow = _rect.size.width, oh = _rect.size.height;
    Rect c = _capInsets;
    // Insets without an area stand for even thirds: a picture 90 wide gets caps of 30, and at a
    // node width of 200 the middle takes 140.
    if (c.size.width <= 0.0f || c.size.height <= 0.0f)
        c = Rect(ow / 3.0f, oh / 3.0f, ow / 3.0f, oh / 3.0f);
    // Insets outside the picture are pulled back into it.
    const float cx = std::clamp(c.origin.x, 0.0f, ow);
    const float cy = std::clamp(c.origin.y, 0.0f, oh);
    const float cw = std::clamp(c.size.width, 0.0f, ow - cx);
    const float ch = std::clamp(c.size.height, 0.0f, oh - cy);
    const Size& s = getContentSize();
    fitCaps(s.width, cx, ow - cx - cw, left, right);
    // Picture rows run downwards: the inset's y is the top cap.
    fitCaps(s.height, oh - cy - ch, cy, bottom, top);
}

// Writes the mesh in node space and returns the vertex count, or 0 with no indices when there is
// nothing to draw. Nine full pieces take 36 vertices and 54 indices, so the arrays must hold that
// many.
size_t Scale9Sprite::buildMesh(Vertex v[MAX_MESH_VERTICES], uint16_t idx[MAX_MESH_INDICES],
                               size_t& indexCount, const Color4B& color) const {
    indexCount = 0;
    const Size& s = getContentSize();
    if (!_texture || s.width <= 0.0f || s.height <= 0.0f || _rect.size.width <= 0.0f ||
        _rect.size.height <= 0.0f)
        return 0;
    const float tw = static_cast<float>(_texture->getPixelsWide());
    const float th = static_cast<float>(_texture->getPixelsHigh());
    if (tw <= 0.0f || th <= 0.0f) return 0;
    const float ox = _rect.origin.x, oy = _rect.origin.y;
    const float ow = _rect.size.width, oh = _rect.size.height;

    if (!_scale9) {
        // Picture rows run down while y runs up, so the bottom edge of the node takes the larger
        // v.
        const Vec2 uv0(ox / tw, (oy + oh) / th), uv1((ox + ow) / tw, oy / th);
        v[0] = Vertex{Vec2(0, 0), color, Vec2(uv0.x, uv0.y)};
        v[1] = Vertex{Vec2(s.width, 0), color, Vec2(uv1.x, uv0.y)};
        v[2] = Vertex{Vec2(0, s.height), color, Vec2(uv0.x, uv1.y)};
        v[3] = Vertex{Vec2(s.width, s.height), color, Vec2(uv1.x, uv1.y)};
        static const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::copy(quad, quad + 6, idx);
        indexCount = 6;
        return 4;
    }

    float left, right, bottom, top;
    capSizes(left, right, bottom, top);
    // The picture's own caps (in pixels), for the texture coordinates.
    Rect c = _capInsets;
    // The fallback and limits must stay in step with capSizes, as these edges pair by index with
    // the node positions below. They are not shrunk, so a squeezed cap still shows its whole
    // picture area.
    if (c.size.width <= 0.0f || c.size.height <= 0.0f)
        c = Rect(ow / 3.0f, oh / 3.0f, ow / 3.0f, oh / 3.0f);
    const float px0 = std::clamp(c.origin.x, 0.0f, ow);
    const float py0 = std::clamp(c.origin.y, 0.0f, oh);
    const float px1 = px0 + std::clamp(c.size.width, 0.0f, ow - px0);
    const float py1 = py0 + std::clamp(c.size.height, 0.0f, oh - py0);

    // For a picture 90 wide in even thirds on a node of 200, xs is 0, 30, 170, 200, while us marks
    // 0, 30, 60 and 90 from the region's left edge, divided by the texture width.
    const float xs[4] = {0.0f, left, s.width - right, s.width};
    const float ys[4] = {0.0f, bottom, s.height - top, s.height};
    const float us[4] = {ox / tw, (ox + px0) / tw, (ox + px1) / tw, (ox + ow) / tw};
    // Bottom of the node is the bottom row of the picture.
    const float vs[4] = {(oy + oh) / th, (oy + py1) / th, (oy + py0) / th, oy / th};
    // A stretched middle piece samples half a texel inside its own picture area: otherwise
    // the linear filter blends the caps' colours in along the seam, and stretching smears
    // that blend across the whole piece.
    const float insetU = (px1 - px0 >= 1.0f && xs[2] - xs[1] != px1 - px0) ? 0.5f / tw : 0.0f;
    // A middle at its own size needs no inset, and one under a pixel gets none because two
    // half-texel insets would cross.
    const float insetV = (py1 - py0 >= 1.0f && ys[2] - ys[1] != py1 - py0) ? 0.5f / th : 0.0f;
    size_t n = 0, count = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue; // an empty piece
            const float du = col == 1 ? insetU : 0.0f;
            const float dv = row == 1 ? insetV : 0.0f;
            const float u0 = us[col] + du, u1 = us[col + 1] - du;
            // v falls as y rises, so the inset is applied with the opposite sign to u's.
            const float v0 = vs[row] - dv, v1 = vs[row + 1] + dv;
            // Taken from the running count and not from row and col, since skipped pieces leave no
            // gap in the vertices.
            const auto base = static_cast<uint16_t>(count);
            v[count++] = Vertex{Vec2(xs[col], ys[row]), color, Vec2(u0, v0)};
            v[count++] = Vertex{Vec2(xs[col + 1], ys[row]), color, Vec2(u1, v0)};
            v[count++] = Vertex{Vec2(xs[col], ys[row + 1]), color, Vec2(u0, v1)};
            v[count++] = Vertex{Vec2(xs[col + 1], ys[row + 1]), color, Vec2(u1, v1)};
            const uint16_t tri[6] = {base,
                                     static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 3)};
            std::copy(tri, tri + 6, idx + n);
            n += 6;
        }
    indexCount = n;
    return count;
}

void Scale9Sprite::drawWithColor(Renderer* renderer, const AffineTransform& worldTransform,
                                 const Color4B& color, float globalOrder) const {
    if (!renderer || color.a == 0) return;
    Vertex vertices[MAX_MESH_VERTICES];
    uint16_t indices[MAX_MESH_INDICES];
    size_t indexCount = 0;
    const size_t count = buildMesh(vertices, indices, indexCount, color);
    if (count == 0) return;
    // The renderer is given no transform with the triangles, so the node-space positions are moved
    // to world space here.
    for (size_t i = 0; i < count; ++i)
        vertices[i].position = worldTransform.apply(vertices[i].position);
    DrawState state;
    state.texture = _texture;
    state.blend = _blend;
    renderer->submitTriangles(globalOrder, state, vertices, count, indices, indexCount);
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    drawWithColor(renderer, worldTransform, displayedColor4B(*this), getGlobalZOrder());
}

} // namespace engine
