/*
 * Lines children up in a row or column and draws a colour and a picture behind them. Changes to
 * the type, the size or the children go through requestDoLayout, which marks the layout dirty and
 * runs doLayout at once; visit calls doLayout again before drawing to catch what is still marked.
 * layoutLinear does the placing by moving a running boundary from child to child. The picture
 * sprite exists only while a picture is set, so its nine-slice settings are also stored here.
 */
#include "engine/ui/Layout.h"

#include "engine/scene/DrawColor.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

Layout* Layout::create() {
    return createNode<Layout>();
}

Layout::Layout() {
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
}

Layout::~Layout() {
    safeRelease(_background);
}

bool Layout::init() {
    return Widget::init();
}

void Layout::setLayoutType(Type type) {
    if (type == _layoutType) return;
    _layoutType = type;
    requestDoLayout();
}

// ---- background ----

bool Layout::setBackGroundImage(const std::string& name, TextureResType type) {
    if (name.empty()) {
        removeBackGroundImage();
        return true;
    }
    if (!_background) {
        _background = Scale9Sprite::create();
        if (!_background) return false;
        _background->retain();
    }
    const bool ok = type == TextureResType::PLIST ? _background->setSpriteFrameName(name)
                                                  : _background->setTextureFile(name);
    if (!ok) _background->setTexture(nullptr);
    // The sprite may be newly made, so settings given before there was a picture are applied now,
    // along with the current size.
    _background->setScale9Enabled(_backgroundScale9);
    _background->setCapInsets(_backgroundCapInsets);
    _background->setPreferredSize(getContentSize());
    return ok;
}

void Layout::removeBackGroundImage() {
    safeRelease(_background);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    _backgroundScale9 = enabled;
    if (_background) _background->setScale9Enabled(enabled);
}

void Layout::setBackGroundImageCapInsets(const Rect& insets) {
    _backgroundCapInsets = insets;
    if (_background) _background->setCapInsets(insets);
}

// The tint is held only by the sprite, not by the layout: without a picture the call has no
// effect.
void Layout::setBackGroundImageColor(const Color3B& color) {
    if (_background) _background->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
    if (_background) _background->setOpacity(opacity);
}

Size Layout::getBackGroundImageTextureSize() const {
    return _background ? _background->getOriginalSize() : Size::ZERO;
}

void Layout::setBackGroundColor(const Color3B& color) {
    _backgroundColor = color;
    _colorType = BackGroundColorType::SOLID;
}

// ---- layout ----

void Layout::onChildrenChanged() {
    Widget::onChildrenChanged();
    requestDoLayout();
}

void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    if (_background) _background->setPreferredSize(getContentSize());
    requestDoLayout();
}

void Layout::requestDoLayout() {
    _layoutDirty = true;
    doLayout();
}

void Layout::doLayout() {
    // Placing a child may resize it, which asks again; one pass is enough.
    if (!_layoutDirty || _inLayout) return;
    _inLayout = true;
    // Cleared before placing, not after, so a request made by a child during the pass leaves the
    // layout marked and the next visit takes it up. ABSOLUTE clears the mark too but moves
    // nothing.
    _layoutDirty = false;
    if (_layoutType == Type::HORIZONTAL)
        layoutLinear(true);
    else if (_layoutType == Type::VERTICAL)
        layoutLinear(false);
    _inLayout = false;
}

// Walks the children once, with boundary as the edge where the next one's space starts. Horizontal
// example: at boundary 0, a child 100 wide with anchor 0.5, left margin 10 and right margin 5 gets
// x = 0 + 10 + 50 = 60, and boundary becomes 60 + 50 + 5 = 115.
void Layout::layoutLinear(bool horizontal) {
    using Gravity = LinearLayoutParameter::LinearGravity;
    const Size layoutSize = getContentSize();
    // Sorted first, so that the loop meets the children in drawing order.
    sortAllChildren();
    float boundary = horizontal ? 0.0f : layoutSize.height; // left edge, or top edge
    for (Node* child : getChildren()) {
        Gravity gravity = Gravity::NONE;
        Margin margin;
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (LayoutParameter* p = widget->getLayoutParameter()) {
                margin = p->getMargin();
                // The type tag is what makes the static_cast valid; a parameter of another type
                // still gives its margin.
                if (p->getLayoutType() == LayoutParameter::Type::LINEAR)
                    gravity = static_cast<LinearLayoutParameter*>(p)->getGravity();
            }
        }
        const Vec2 ap = child->getAnchorPoint();
        // Absolute scale, so a mirrored child still takes positive room: width 50 at scale -2
        // counts as 100.
        const Size cs(child->getContentSize().width * std::fabs(child->getScaleX()),
                      child->getContentSize().height * std::fabs(child->getScaleY()));
        float x = 0.0f, y = 0.0f;
        if (horizontal) {
            x = boundary + margin.left + ap.x * cs.width;
            switch (gravity) {
            case Gravity::BOTTOM:
                y = ap.y * cs.height + margin.bottom;
                break;
            case Gravity::CENTER_VERTICAL:
                // Centres the child's box whatever its anchor, then shifts it by half the margin
                // difference. With height 100, a child 40 high, anchor 0, bottom margin 10 and top
                // margin 0: y = 50 - 20 + 5 = 35.
                y = layoutSize.height * 0.5f - cs.height * (0.5f - ap.y) +
                    (margin.bottom - margin.top) * 0.5f;
                break;
            default: // NONE, TOP and the horizontal gravities: against the top edge
                y = layoutSize.height - (1.0f - ap.y) * cs.height - margin.top;
                break;
            }
            boundary = x + (1.0f - ap.x) * cs.width + margin.right;
        } else {
            // The column grows downwards while y grows upwards, so sizes and margins are
            // subtracted. From boundary 300, a child 40 high with anchor 0.5, top margin 10 and
            // bottom margin 5 gets y = 300 - 10 - 20 = 270, and boundary becomes 270 - 20 - 5 =
            // 245.
            y = boundary - margin.top - (1.0f - ap.y) * cs.height;
            switch (gravity) {
            case Gravity::RIGHT:
                x = layoutSize.width - (1.0f - ap.x) * cs.width - margin.right;
                break;
            case Gravity::CENTER_HORIZONTAL:
                x = layoutSize.width * 0.5f - cs.width * (0.5f - ap.x) +
                    (margin.left - margin.right) * 0.5f;
                break;
            default: // NONE, LEFT and the vertical gravities: against the left edge
                x = ap.x * cs.width + margin.left;
                break;
            }
            boundary = y - ap.y * cs.height - margin.bottom;
        }
        child->setPosition(x, y);
    }
}

// ---- drawing ----

void Layout::visit(Renderer* renderer, const AffineTransform& parentWorld) {
    doLayout();
    Widget::visit(renderer, parentWorld);
}

void Layout::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer) return;
    const Size& s = getContentSize();
    if (_colorType == BackGroundColorType::SOLID && s.width > 0.0f && s.height > 0.0f) {
        const Color3B wc = getDisplayedColor();
        const Color4B color(mulByte(_backgroundColor.r, wc.r), mulByte(_backgroundColor.g, wc.g),
                            mulByte(_backgroundColor.b, wc.b),
                            mulByte(_backgroundColorOpacity, getDisplayedOpacity()));
        // Drawn before the picture, so the colour shows behind it.
        drawSolidRect(renderer, worldTransform, Rect(0, 0, s.width, s.height), color);
    }
    if (_background) drawImage(renderer, worldTransform, _background);
}

} // namespace engine
