#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <deque>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

// A fading ribbon along the positions the node passes through: move the streak (set its
// position, in its parent's space, every frame) and it leaves a trail of `stroke` width in its
// colour. A point of the trail fades from full opacity to nothing at the fade rate (1 / fade
// time per second); a new point is added once the streak has moved `minSegment` from the
// last one. The trail is drawn in the parent's space, so the streak's own position only says
// where the head is.
//
// update(dt) advances it; the streak schedules that itself when created unless
// setAutoUpdate(false) (or unscheduleUpdate) hands it to the owner, who then calls update.
class MotionStreak : public Node {
public:
    // Autoreleased; `texture` may be null or empty (a plain ribbon). Null when fadeTime is not
    // positive.
    static MotionStreak* create(float fadeTime, float minSegment, float stroke,
                                const Color3B& color, const std::string& textureFile);
    static MotionStreak* create(float fadeTime, float minSegment, float stroke,
                                const Color3B& color, Texture2D* texture);
    ~MotionStreak() override;
    bool initWithFade(float fadeTime, float minSegment, float stroke, const Color3B& color,
                      Texture2D* texture);

    // Per second; a point lives 1 / rate seconds. Changing it changes how fast the points
    // already laid fade too.
    void setFadeRate(float rate);
    float getFadeRate() const { return _fadeRate; }
    void setFadeTime(float seconds) { setFadeRate(seconds > 0.0f ? 1.0f / seconds : 1e6f); }
    float getFadeTime() const { return _fadeRate > 0.0f ? 1.0f / _fadeRate : 0.0f; }
    void setStroke(float stroke) { _stroke = stroke > 0.0f ? stroke : 0.0f; }
    float getStroke() const { return _stroke; }
    void setMinSegment(float distance) { _minSegment = distance > 0.0f ? distance : 0.0f; }
    float getMinSegment() const { return _minSegment; }
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    void setBlendMode(BlendMode mode) { _blend = mode; }

    void setAutoUpdate(bool enabled);
    // Drops the trail (a teleport should not draw a line across the arena).
    void reset();
    size_t getPointCount() const { return _points.size(); }

    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

    // More points than this and the oldest go first.
    static constexpr size_t MAX_POINTS = 2048;

private:
    // A point's life is 1 when laid and 0 when gone; it is kept as the fading done before the
    // point was laid, so that a frame's fading is one addition however long the trail.
    struct Point {
        Vec2 position; // in the parent's space
        double laidAt; // _faded when laid
    };
    float lifeOf(const Point& p) const { return static_cast<float>(1.0 - (_faded - p.laidAt)); }
    std::deque<Point> _points; // oldest first
    double _faded = 0.0;       // life taken from every point since the streak began
    float _fadeRate = 1.0f;
    float _minSegment = 0.0f;
    float _stroke = 1.0f;
    Texture2D* _texture = nullptr; // one reference
    BlendMode _blend = BlendMode::Alpha;
    std::vector<Vertex> _scratchVertices;
    std::vector<uint16_t> _scratchIndices;
};

} // namespace engine
