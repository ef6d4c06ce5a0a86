#include "engine/scene/ProgressBar.h"

#include "engine/scene/DrawColor.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Clockwise angle from twelve o'clock of the direction d, in [0, 2π).
float clockAngle(const Vec2& d) {
    float a = std::atan2(d.x, d.y);
    return a < 0.0f ? a + TWO_PI : a;
}

// Where the ray from c (inside the unit square) in direction d leaves the square.
Vec2 exitPoint(const Vec2& c, const Vec2& d) {
    float t = 1e9f;
    if (d.x > 1e-6f) t = std::min(t, (1.0f - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1.0f - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
    if (t > 1e8f) t = 0.0f;
    return Vec2(std::clamp(c.x + d.x * t, 0.0f, 1.0f), std::clamp(c.y + d.y * t, 0.0f, 1.0f));
}

} // namespace

ProgressBar* ProgressBar::create(Sprite* sprite) {
    auto* bar = new ProgressBar();
    if (!bar->initWithSprite(sprite)) {
        bar->release();
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

ProgressBar::~ProgressBar() {
    safeRelease(_sprite);
}

bool ProgressBar::initWithSprite(Sprite* sprite) {
    if (!sprite || !Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSprite(sprite);
    return true;
}

void ProgressBar::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    if (sprite) sprite->retain();
    safeRelease(_sprite);
    _sprite = sprite;
    setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
}

void ProgressBar::setPercentage(float percentage) {
    _percentage = std::isfinite(percentage) ? std::clamp(percentage, 0.0f, 100.0f) : 0.0f;
}

void ProgressBar::setMidpoint(const Vec2& midpoint) {
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressBar::setBarChangeRate(const Vec2& rate) {
    _barChangeRate = Vec2(std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f));
}

std::vector<Vec2> ProgressBar::shownOutline() const {
    std::vector<Vec2> out;
    const float alpha = _percentage / 100.0f;
    if (alpha <= 0.0f) return out;

    if (_type == Type::BAR) {
        // Along an axis that changes, the box is alpha long; along one that does not, whole.
        // It is centred on the midpoint and then pushed back inside the content box, so a
        // midpoint on an edge grows the bar away from that edge.
        float lo[2], hi[2];
        const float mid[2] = {_midpoint.x, _midpoint.y};
        const float rate[2] = {_barChangeRate.x, _barChangeRate.y};
        for (int axis = 0; axis < 2; ++axis) {
            const float length = (1.0f - rate[axis]) + alpha * rate[axis];
            lo[axis] = mid[axis] - length * 0.5f;
            hi[axis] = mid[axis] + length * 0.5f;
            if (lo[axis] < 0.0f) {
                hi[axis] -= lo[axis];
                lo[axis] = 0.0f;
            }
            if (hi[axis] > 1.0f) {
                lo[axis] -= hi[axis] - 1.0f;
                hi[axis] = 1.0f;
            }
            lo[axis] = std::max(lo[axis], 0.0f);
        }
        out = {Vec2(lo[0], lo[1]), Vec2(hi[0], lo[1]), Vec2(hi[0], hi[1]), Vec2(lo[0], hi[1])};
        return out;
    }

    // RADIAL: the midpoint, then the square's boundary from twelve o'clock to the swept angle,
    // passing through every corner in between.
    const Vec2 c = _midpoint;
    const float sweep = alpha * TWO_PI;
    auto direction = [&](float clockwise) {
        const float a = _reverse ? -clockwise : clockwise;
        return Vec2(std::sin(a), std::cos(a));
    };
    out.push_back(c);
    out.push_back(exitPoint(c, direction(0.0f)));
    struct Corner {
        float angle;
        Vec2 p;
    };
    std::vector<Corner> corners;
    for (const Vec2& p : {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)}) {
        Vec2 d = p - c;
        if (d.lengthSquared() < 1e-12f) continue;
        float a = clockAngle(_reverse ? Vec2(-d.x, d.y) : d);
        if (a > 0.0f && a < sweep) corners.push_back({a, p});
    }
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.angle < b.angle; });
    for (const Corner& k : corners) out.push_back(k.p);
    out.push_back(exitPoint(c, direction(sweep)));
    return out;
}

void ProgressBar::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || !_sprite || getDisplayedOpacity() == 0) return;
    const Size& size = getContentSize();
    if (size.width <= 0.0f || size.height <= 0.0f) return;
    const std::vector<Vec2> outline = shownOutline();
    if (outline.size() < 3) return;

    const Color3B spriteColor = _sprite->getColor();
    const Color4B color = modulate(Color4B(spriteColor, _sprite->getOpacity()), getDisplayedColor(),
                                   getDisplayedOpacity());
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(outline.size());
    for (const Vec2& f : outline)
        vertices.push_back(Vertex{worldTransform.apply(Vec2(f.x * size.width, f.y * size.height)),
                                  color, _sprite->texCoordAt(f.x, f.y)});
    // Both shapes are fans: the bar's rectangle from its first corner, the radial from the
    // midpoint.
    for (size_t i = 1; i + 1 < vertices.size(); ++i) {
        indices.push_back(0);
        indices.push_back(static_cast<uint16_t>(i));
        indices.push_back(static_cast<uint16_t>(i + 1));
    }
    renderer->submitTriangles(getGlobalZOrder(), _sprite->drawState(), vertices.data(),
                              vertices.size(), indices.data(), indices.size());
}

} // namespace engine
