#pragma once

#include "engine/ui/Button.h"

#include <string>

namespace engine {
class Label;
}

// An image button whose title sinks while the button is pressed or disabled, so that it seems
// to be pushed into the picture. The disabled picture is darkened at creation.
class TextButton : public engine::Button {
public:
    // Autoreleased, or null when the button cannot be set up. Missing pictures leave empty
    // slots (the button still works).
    static TextButton* create(const std::string& normal, const std::string& pressed,
                              const std::string& disabled, float titleDrop,
                              TextureResType type = TextureResType::LOCAL);

    using engine::Button::init;
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
              float titleDrop, TextureResType type);

    float getTitleDrop() const { return _titleDrop; }

    // The base class centres the title whenever it is replaced or renamed; these put it back
    // where the current state wants it.
    void setTitleText(const std::string& text);
    void setTitleLabel(engine::Label* label);

    static constexpr engine::Color3B DISABLED_TINT{64, 64, 64};

protected:
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;

private:
    // Centre for the normal look, lowered by the drop when pressed or disabled.
    void placeTitle();

    float _titleDrop = 0.0f;
};
