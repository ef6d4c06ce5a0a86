/*
 * Turns the past positions of a moving node into a fading ribbon of triangles. update() ages the
 * trail, drops dead points from the front and adds the current position at the back; draw() copies
 * the points, ends them at the head and gives each one two vertices. Both rely on _points being
 * ordered by age and on the running total _faded, from which a point's remaining life is worked
 * out.
 */
#include "engine/scene/MotionStreak.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

MotionStreak* MotionStreak::create(float fadeTime, float minSegment, float stroke,
                                   const Color3B& color, const std::string& textureFile) {
    Texture2D* texture =
        textureFile.empty() ? nullptr : TextureCache::shared().addImage(textureFile);
    return create(fadeTime, minSegment, stroke, color, texture);
}

MotionStreak* MotionStreak::create(float fadeTime, float minSegment, float stroke,
                                   const Color3B& color, Texture2D* texture) {
    auto* streak = new MotionStreak();
    if (!streak->initWithFade(fadeTime, minSegment, stroke, color, texture)) {
        streak->release();
        return nullptr;
    }
    streak->autorelease();
    return streak;
}

MotionStreak::~MotionStreak() {
    safeRelease(_texture);
}

bool MotionStreak::initWithFade(float fadeTime, float minSegment, float stroke,
                                const Color3B& color, Texture2D* texture) {
    // The negated comparison refuses a NaN fade time as well as zero and negative ones.
    if (!Node::init() || !(fadeTime > 0.0f)) return false;
    setFadeTime(fadeTime);
    setMinSegment(minSegment);
    setStroke(stroke);
    setColor(color);
    setTexture(texture);
    scheduleUpdate();
    return true;
}

void MotionStreak::setFadeRate(float rate) {
    _fadeRate = std::isfinite(rate) && rate > 0.0f ? rate : 0.0f;
}

void MotionStreak::setTexture(Texture2D* texture) {
    // Retained before the old one is released, so setting the same texture again cannot destroy
    // it.
    if (texture) texture->retain();
    safeRelease(_texture);
    _texture = texture;
}

void MotionStreak::setAutoUpdate(bool enabled) {
    if (enabled)
        scheduleUpdate();
    else
        unscheduleUpdate();
}

void MotionStreak::reset() {
    // _faded runs on, as only its difference from a point's laidAt matters.
    _points.clear();
}

void MotionStreak::update(float dt) {
    if (!(dt > 0.0f)) dt = 0.0f;
    const float fade = dt * _fadeRate;
    // Ages all points at once. At a rate of 0.5, a point laid at 3.0 has life 0.5 when the total
    // reaches 3.5 and is gone at 4.0. Older points die first, so checking the front is enough.
    _faded += fade;
    while (!_points.empty() && lifeOf(_points.front()) <= 0.0f) _points.pop_front();

    const Vec2 head = getPosition();
    // With a minimum segment of 0, each update adds a point, even when the node stands still.
    if (_points.empty() || _points.back().position.distance(head) >= _minSegment) {
        _points.push_back(Point{head, _faded});
        if (_points.size() > MAX_POINTS) _points.pop_front();
    }
}

void MotionStreak::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || _points.empty() || _stroke <= 0.0f || getDisplayedOpacity() == 0) return;
    // The points are in the parent's space: undo the streak's own placement.
    const AffineTransform parentWorld = worldTransform * getNodeToParentTransform().inverted();

    // The trail, oldest first, ending at the head's current position so that it never lags
    // behind the node by up to a segment.
    std::vector<Point> path(_points.begin(), _points.end());
    const Vec2 head = getPosition();
    // The added head has full life, and it exists only in this copy, not in the stored trail.
    if (path.back().position != head) path.push_back(Point{head, _faded});
    if (path.size() < 2) return;

    const Color3B c = getDisplayedColor();
    const float opacity = getDisplayedOpacity();
    const float half = _stroke * 0.5f;
    _scratchVertices.clear();
    _scratchIndices.clear();
    // Two vertices per point must fit 16-bit indices. The early return above ensures n is at least
    // 2, so n - 1 below is never zero.
    const size_t n = std::min(path.size(), static_cast<size_t>(65536 / 2));
    for (size_t i = 0; i < n; ++i) {
        // The ribbon's sides follow the direction through the neighbouring points.
        const Vec2 prev = path[i > 0 ? i - 1 : i].position;
        const Vec2 next = path[i + 1 < n ? i + 1 : i].position;
        Vec2 d = (next - prev).getNormalized();
        // The direction turned by a quarter and scaled to half the stroke: heading (1, 0) with
        // stroke 4 gives (0, 2).
        Vec2 normal(-d.y * half, d.x * half);
        const auto alpha =
            static_cast<uint8_t>(std::clamp(lifeOf(path[i]), 0.0f, 1.0f) * opacity + 0.5f);
        const Color4B color(c.r, c.g, c.b, alpha);
        // Runs from 0 at the oldest point to 1 at the head by point count, not by distance, so the
        // texture stretches over the whole trail.
        const float v = static_cast<float>(i) / static_cast<float>(n - 1);
        _scratchVertices.push_back(
            Vertex{parentWorld.apply(path[i].position + normal), color, Vec2(0.0f, v)});
        _scratchVertices.push_back(
            Vertex{parentWorld.apply(path[i].position - normal), color, Vec2(1.0f, v)});
        if (i > 0) {
            // Joins the vertex pairs of the previous point and this one: for i = 3 the base is 4,
            // covering vertices 4 to 7.
            const auto b = static_cast<uint16_t>(2 * (i - 1));
            for (uint16_t k : {0, 1, 2, 2, 1, 3})
                _scratchIndices.push_back(static_cast<uint16_t>(b + k));
        }
    }
    DrawState state;
    state.texture = _texture;
    state.blend = _blend;
    renderer->submitTriangles(getGlobalZOrder(), state, _scratchVertices.data(),
                              _scratchVertices.size(), _scratchIndices.data(),
                              _scratchIndices.size());
}

} // namespace engine
