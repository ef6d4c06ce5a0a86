#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine {

class Label;
class Scale9Sprite;

// A pressable picture with an optional title. It shows its normal picture, the pressed one
// while highlighted and the disabled one while not bright; a missing pressed or disabled
// picture falls back to the normal one. It takes touches from the start.
//
// Size: until a size is set the button is as large as its normal picture. A set size
// stretches the pictures to it, or nine-slices them with the cap insets when nine-slicing is
// on. ignoreContentAdaptWithSize(true) returns to the picture's size.
//
// Colour: the button's colour and opacity always tint its pictures (times each picture's own
// colour, so a disabled picture can be darkened on its own). The title is part of the button:
// it always takes the button's opacity, and its colour too while colour cascading is on (off
// by default, so a tinted button keeps a white title). Other children follow the usual
// cascading rules.
//
// The title label is drawn by the button itself rather than sitting in the tree: place it
// with getTitleLabel()->setPosition and colour it with setTitleColor (the label's node colour
// and opacity are the button's to set). Actions run on it do not tick.
class Button : public Widget {
public:
    static Button* create();
    // The pressed and disabled pictures may be empty.
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "",
                          TextureResType type = TextureResType::LOCAL);

    Button();
    ~Button() override;
    bool init() override;
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
              TextureResType type);

    // ---- pictures ----
    // A picture that cannot be found is reported by the texture or frame cache and leaves the
    // slot empty; the button still works. Empty names clear the slot.
    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, TextureResType type = TextureResType::LOCAL);
    bool loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    Scale9Sprite* getRendererNormal() const { return _normal; }
    Scale9Sprite* getRendererClicked() const { return _pressed; }
    Scale9Sprite* getRendererDisabled() const { return _disabled; }
    // The picture drawn in the current state (null when that slot and the normal are empty).
    Scale9Sprite* getCurrentRenderer() const;
    Size getNormalTextureSize() const;

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9; }
    // The same insets for all three pictures (see Scale9Sprite).
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return _capInsets; }

    void setContentSize(const Size& size) override;
    using Widget::setContentSize;
    void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }

    // While pressed the picture and title grow by the zoom scale (0.1 is 10 %).
    void setPressedActionEnabled(bool enabled);
    bool isPressedActionEnabled() const { return _pressedAction; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // ---- title ----
    // The title label sits at the button's centre, created on first use with the current
    // font name, size and colour. A font that cannot be loaded leaves no title.
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    const Color3B& getTitleColor() const { return _titleColor; }
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _titleFontSize; }
    void setTitleFontName(const std::string& fontName);
    const std::string& getTitleFontName() const { return _titleFontName; }
    // Replaces the title with a label of the caller's (null removes it).
    void setTitleLabel(Label* label);
    Label* getTitleLabel() const { return _title; }
    Label* getTitleRenderer() const { return _title; }

    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

protected:
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    // Puts the title at the centre of the button.
    void centreTitle();

private:
    bool loadInto(Scale9Sprite* slot, const std::string& name, TextureResType type);
    void syncRenderers();
    bool createTitle();
    // Gives the title the button's displayed opacity and (while cascading) colour.
    void syncTitleColor();

    Scale9Sprite* _normal = nullptr; // one reference each; drawn as part of the button
    Scale9Sprite* _pressed = nullptr;
    Scale9Sprite* _disabled = nullptr;
    Label* _title = nullptr; // one reference; drawn by the button

    std::string _titleFontName = DEFAULT_UI_FONT;
    float _titleFontSize = 14.0f;
    Color3B _titleColor = Color3B::WHITE;

    bool _scale9 = false;
    Rect _capInsets;
    bool _ignoreSize = true;
    bool _pressedAction = false;
    float _zoomScale = 0.1f;
    float _zoom = 1.0f;
};

} // namespace engine
