#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine {

class Scale9Sprite;

// A picture as a widget: it can sit in layouts, carry a layout parameter and (when touch is
// enabled) take taps. Until a size is set it is as large as its picture; a set size stretches
// the picture, or nine-slices it when nine-slicing is on. The widget's colour and opacity tint
// the picture; children follow them only while cascading is on.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);

    ImageView();
    ~ImageView() override;
    bool init() override;
    bool init(const std::string& name, TextureResType type);

    // False (the view shows nothing) when the picture cannot be found; empty clears it.
    bool loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    Scale9Sprite* getRenderer() const { return _image; }
    Size getTextureSize() const;

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return _capInsets; }

    void setContentSize(const Size& size) override;
    using Widget::setContentSize;
    void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

protected:
    void onSizeChanged() override;

private:
    Scale9Sprite* _image = nullptr; // one reference; drawn as part of the view
    bool _scale9 = false;
    Rect _capInsets;
    bool _ignoreSize = true;
};

} // namespace engine
