#pragma once

#include "engine/base/Ref.h"

#include <cstdint>

namespace engine {

// Space kept free around a child by the layout that places it, in the parent's units.
struct Margin {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr Margin() = default;
    constexpr Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr bool operator==(const Margin& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// How a child wants to be placed by its layout. A widget holds one reference on its
// parameter, so one parameter may be shared by many children (a list of equal items).
class LayoutParameter : public Ref {
public:
    enum class Type : uint8_t { NONE, LINEAR };

    static LayoutParameter* create() {
        auto* p = new LayoutParameter();
        p->autorelease();
        return p;
    }

    Type getLayoutType() const { return _type; }
    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }

protected:
    explicit LayoutParameter(Type type = Type::NONE) : _type(type) {}

private:
    Type _type;
    Margin _margin;
};

// Placement in a horizontal or vertical layout. The numeric values are stable (callers store
// them): NONE 0, LEFT 1, TOP 2, RIGHT 3, BOTTOM 4, CENTER_VERTICAL 5, CENTER_HORIZONTAL 6.
// Only the cross axis matters: a horizontal layout reads TOP, BOTTOM and CENTER_VERTICAL (the
// others keep the child at the top); a vertical layout reads LEFT, RIGHT and
// CENTER_HORIZONTAL (the others keep it at the left).
class LinearLayoutParameter : public LayoutParameter {
public:
    enum class LinearGravity : uint8_t {
        NONE,
        LEFT,
        TOP,
        RIGHT,
        BOTTOM,
        CENTER_VERTICAL,
        CENTER_HORIZONTAL,
    };

    static LinearLayoutParameter* create() {
        auto* p = new LinearLayoutParameter();
        p->autorelease();
        return p;
    }

    void setGravity(LinearGravity gravity) { _gravity = gravity; }
    LinearGravity getGravity() const { return _gravity; }

private:
    LinearLayoutParameter() : LayoutParameter(Type::LINEAR) {}
    LinearGravity _gravity = LinearGravity::NONE;
};

} // namespace engine
