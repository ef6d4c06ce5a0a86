#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine {

class Scale9Sprite;

// A container widget that places its children and draws an optional background (a solid
// colour and/or a picture, nine-sliced if wanted) stretched to its content size.
//
// ABSOLUTE leaves the children where they are put. HORIZONTAL lines them up from the left
// edge, VERTICAL stacks them from the top edge, in drawing order (local order, then the order
// they were added), each taking its scaled size plus the margins of its linear layout
// parameter; gravity places it on the other axis. Children without a parameter (or plain
// nodes) count as gravity NONE with no margins. The layout is redone at once whenever a child
// is added or removed, a child widget changes size or parameter, or the layout changes size
// or type; forceDoLayout() redoes it after changes the layout cannot see (a plain node
// resized).
//
// Clipping is a hit-test matter only: with clipping on, children take no touches outside the
// layout's box. Drawing is not clipped.
class Layout : public Widget {
public:
    enum class Type : uint8_t { ABSOLUTE, VERTICAL, HORIZONTAL };
    enum class BackGroundColorType : uint8_t { NONE, SOLID };

    static Layout* create();

    Layout();
    ~Layout() override;
    bool init() override;

    virtual void setLayoutType(Type type);
    Type getLayoutType() const { return _layoutType; }

    // ---- background ----
    // By file or frame name; an empty name removes the picture. False when it cannot be
    // found (the layout then shows no picture).
    bool setBackGroundImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void removeBackGroundImage();
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backgroundScale9; }
    void setBackGroundImageCapInsets(const Rect& insets);
    const Rect& getBackGroundImageCapInsets() const { return _backgroundCapInsets; }
    // The picture's own colour and opacity (multiplied with the layout's).
    void setBackGroundImageColor(const Color3B& color);
    void setBackGroundImageOpacity(uint8_t opacity);
    // The picture's size as loaded (zero without a picture).
    Size getBackGroundImageTextureSize() const;
    Scale9Sprite* getBackGroundImageRenderer() const { return _background; }

    void setBackGroundColorType(BackGroundColorType type) { _colorType = type; }
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    // Setting a colour also switches the colour type to SOLID.
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _backgroundColor; }
    void setBackGroundColorOpacity(uint8_t opacity) { _backgroundColorOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return _backgroundColorOpacity; }

    // ---- clipping (hit tests only) ----
    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const { return _clippingEnabled; }

    // ---- placing children ----
    // Marks the layout out of date and lays it out now.
    void requestDoLayout();
    void forceDoLayout() { requestDoLayout(); }
    // Lays out when out of date.
    virtual void doLayout();

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;
    void visit(Renderer* renderer, const AffineTransform& parentWorld) override;

protected:
    void onChildrenChanged() override;
    void onSizeChanged() override;

private:
    void layoutLinear(bool horizontal);

    Type _layoutType = Type::ABSOLUTE;
    bool _layoutDirty = true;
    bool _inLayout = false;
    bool _clippingEnabled = false;

    Scale9Sprite* _background = nullptr; // one reference; drawn as part of the layout
    bool _backgroundScale9 = false;
    Rect _backgroundCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    Color3B _backgroundColor = Color3B::WHITE;
    uint8_t _backgroundColorOpacity = 255;
};

} // namespace engine
