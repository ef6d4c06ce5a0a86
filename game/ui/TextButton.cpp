/*
 * Keeps a button's title at the height that suits its current look. Each override lets the base
 * class do its work first and then calls placeTitle(), because the base may have moved the title.
 * The position is computed afresh from the button's size and style, so repeated calls do not add
 * up.
 */
#include "game/ui/TextButton.h"

#include "engine/scene/Label.h"
#include "engine/ui/Scale9Sprite.h"

TextButton* TextButton::create(const std::string& normal, const std::string& pressed,
                               const std::string& disabled, float titleDrop, TextureResType type) {
    return engine::createNode<TextButton>(normal, pressed, disabled, titleDrop, type);
}

bool TextButton::init(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, float titleDrop, TextureResType type) {
    // Stored before the base set-up, so that a placeTitle() reached from there already has the
    // final drop.
    _titleDrop = titleDrop;
    if (!engine::Button::init(normal, pressed, disabled, type)) return false;
    if (engine::Scale9Sprite* image = getRendererDisabled()) image->setColor(DISABLED_TINT);
    return true;
}

void TextButton::setTitleText(const std::string& text) {
    engine::Button::setTitleText(text);
    placeTitle();
}

void TextButton::setTitleLabel(engine::Label* label) {
    engine::Button::setTitleLabel(label);
    placeTitle();
}

void TextButton::onPressStateChangedToNormal() {
    engine::Button::onPressStateChangedToNormal();
    placeTitle();
}

void TextButton::onPressStateChangedToPressed() {
    engine::Button::onPressStateChangedToPressed();
    placeTitle();
}

void TextButton::onPressStateChangedToDisabled() {
    engine::Button::onPressStateChangedToDisabled();
    placeTitle();
}

void TextButton::onSizeChanged() {
    engine::Button::onSizeChanged();
    placeTitle();
}

void TextButton::placeTitle() {
    engine::Label* title = getTitleLabel();
    if (!title) return;
    const engine::Size& size = getContentSize();
    // Every style but NORMAL counts as sunk. A 100 by 40 button with a drop of 3 has its title at
    // (50, 20) normally and at (50, 17) otherwise.
    const float drop = getBrightStyle() == BrightStyle::NORMAL ? 0.0f : _titleDrop;
    title->setPosition(size.width * 0.5f, size.height * 0.5f - drop);
}
