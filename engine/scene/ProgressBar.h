#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <vector>

namespace engine {

class Sprite;

// Shows part of a sprite's picture according to a percentage (0-100).
//  - BAR: a rectangle that grows from the midpoint. The change rate says which axes grow: (1, 0)
//    grows horizontally only, (0, 1) vertically only. With midpoint (1, 0.5) and rate (1, 0) the
//    bar fills from its right end; with midpoint (0, 0) and rate (0, 1) from the bottom.
//  - RADIAL: a sector swept clockwise from twelve o'clock around the midpoint (counter-clockwise
//    with setReverseDirection).
// The content size is the sprite's; the bar's displayed colour and opacity tint the sprite's own.
class ProgressBar : public Node {
public:
    enum class Type : uint8_t { RADIAL, BAR };

    // Autoreleased; null when `sprite` is null.
    static ProgressBar* create(Sprite* sprite);
    ~ProgressBar() override;
    bool initWithSprite(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }
    void setType(Type type) { _type = type; }
    Type getType() const { return _type; }
    // Clamped to 0-100.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // Fractions of the content box, clamped to 0-1.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setReverseDirection(bool reverse) { _reverse = reverse; }
    bool isReverseDirection() const { return _reverse; }

    // The shown part as a polygon in content fractions (0..1, y up), in order around it: a
    // rectangle for BAR, a fan from the midpoint for RADIAL. Empty at 0 percent.
    std::vector<Vec2> shownOutline() const;

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    Sprite* _sprite = nullptr; // one reference
    Type _type = Type::RADIAL;
    float _percentage = 0.0f;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1.0f, 1.0f};
    bool _reverse = false;
};

} // namespace engine
