/*
 * Draws a picture chosen by the widget's bright style, with a title on top. The three picture
 * slots and the label are held by reference and are not children, so the button itself passes on
 * size, nine-slice settings, colour and zoom: syncRenderers serves the pictures, syncTitleColor
 * and centreTitle the title. init makes the slots and must succeed before a picture is loaded. The
 * press callbacks set the zoom, which draw applies to the picture.
 */
#include "engine/ui/Button.h"

#include "engine/scene/Label.h"
#include "engine/ui/Scale9Sprite.h"

namespace engine {

Button* Button::create() {
    return createNode<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled, TextureResType type) {
    return createNode<Button>(normal, pressed, disabled, type);
}

Button::Button() = default;

Button::~Button() {
    safeRelease(_title);
    safeRelease(_normal);
    safeRelease(_pressed);
    safeRelease(_disabled);
}

bool Button::init() {
    if (!Widget::init()) return false;
    for (Scale9Sprite** slot : {&_normal, &_pressed, &_disabled}) {
        // A slot that exists is kept, so running init again neither leaks nor replaces a picture.
        if (*slot) continue;
        *slot = Scale9Sprite::create();
        if (!*slot) return false;
        (*slot)->retain();
        (*slot)->setScale9Enabled(false);
    }
    setTouchEnabled(true);
    return true;
}

bool Button::init(const std::string& normal, const std::string& pressed,
                  const std::string& disabled, TextureResType type) {
    // loadTextures uses the slots without checking them, so they have to exist first.
    if (!init()) return false;
    loadTextures(normal, pressed, disabled, type);
    return true;
}

// ---- pictures ----

bool Button::loadInto(Scale9Sprite* slot, const std::string& name, TextureResType type) {
    bool ok = false;
    if (!name.empty())
        ok = type == TextureResType::PLIST ? slot->setSpriteFrameName(name)
                                           : slot->setTextureFile(name);
    // An empty name or a failed load clears the slot, so the former picture does not linger and
    // the choice falls back to the normal one.
    if (!ok) slot->setTexture(nullptr);
    syncRenderers();
    return ok;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled, TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

bool Button::loadTextureNormal(const std::string& name, TextureResType type) {
    const bool ok = loadInto(_normal, name, type);
    // Calls the base version, because Button::setContentSize would turn off _ignoreSize and the
    // size would stop following the picture.
    if (_ignoreSize) Widget::setContentSize(_normal->getOriginalSize());
    return ok;
}

bool Button::loadTexturePressed(const std::string& name, TextureResType type) {
    return loadInto(_pressed, name, type);
}

bool Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    return loadInto(_disabled, name, type);
}

Scale9Sprite* Button::getCurrentRenderer() const {
    Scale9Sprite* chosen = _normal;
    if (getBrightStyle() == BrightStyle::DISABLED && _disabled->getTexture())
        chosen = _disabled;
    else if (getBrightStyle() == BrightStyle::PRESSED && _pressed->getTexture())
        chosen = _pressed;
    // Only the normal picture is a fallback: a disabled button with just a pressed picture gets
    // null.
    return chosen->getTexture() ? chosen : nullptr;
}

Size Button::getNormalTextureSize() const {
    return _normal->getOriginalSize();
}

void Button::syncRenderers() {
    for (Scale9Sprite* r : {_normal, _pressed, _disabled}) {
        if (!r) continue;
        r->setScale9Enabled(_scale9);
        r->setCapInsets(_capInsets);
        r->setPreferredSize(getContentSize());
    }
}

void Button::setScale9Enabled(bool enabled) {
    _scale9 = enabled;
    syncRenderers();
}

void Button::setCapInsets(const Rect& insets) {
    _capInsets = insets;
    syncRenderers();
}

void Button::setContentSize(const Size& size) {
    _ignoreSize = false;
    Widget::setContentSize(size);
}

void Button::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    if (ignore && _normal) Widget::setContentSize(_normal->getOriginalSize());
}

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    syncRenderers();
    centreTitle();
}

void Button::setPressedActionEnabled(bool enabled) {
    _pressedAction = enabled;
    // Ends the zoom at once if the button is held; switching the effect on waits for the next
    // change to pressed, where _zoom is computed.
    if (!enabled) _zoom = 1.0f;
    if (_title) _title->setScale(_zoom);
}

// ---- states ----

void Button::onPressStateChangedToNormal() {
    _zoom = 1.0f;
    if (_title) _title->setScale(1.0f);
    centreTitle();
}

void Button::onPressStateChangedToPressed() {
    // With a zoom scale of 0.1 this is 1.1; the content size stays the same.
    _zoom = _pressedAction ? 1.0f + _zoomScale : 1.0f;
    if (_title) _title->setScale(_zoom);
    centreTitle();
}

void Button::onPressStateChangedToDisabled() {
    _zoom = 1.0f;
    if (_title) _title->setScale(1.0f);
    centreTitle();
}

// ---- title ----

void Button::centreTitle() {
    if (!_title) return;
    const Size& s = getContentSize();
    _title->setPosition(s.width * 0.5f, s.height * 0.5f);
}

bool Button::createTitle() {
    if (_title) return true;
    Label* label = Label::createWithTTF("", _titleFontName, _titleFontSize);
    if (!label) return false;
    setTitleLabel(label);
    return true;
}

void Button::setTitleLabel(Label* label) {
    if (label == _title) return;
    if (label) label->retain();
    safeRelease(_title);
    _title = label;
    if (!_title) return;
    // A label from the caller takes on the button's title colour, zoom, tint and centre as well,
    // replacing what it had.
    _title->setTextColor(Color4B(_titleColor));
    _title->setScale(_zoom);
    syncTitleColor();
    centreTitle();
}

void Button::syncTitleColor() {
    if (!_title) return;
    // The label is outside the tree, so cascading does not reach it and is repeated here by hand:
    // the displayed colour with cascading on, white otherwise.
    _title->setColor(isCascadeColorEnabled() ? getDisplayedColor() : Color3B::WHITE);
    _title->setOpacity(getDisplayedOpacity());
}

void Button::setColor(const Color3B& color) {
    Widget::setColor(color);
    syncTitleColor();
}

void Button::setOpacity(uint8_t opacity) {
    Widget::setOpacity(opacity);
    syncTitleColor();
}

void Button::setTitleText(const std::string& text) {
    if (!_title && text.empty()) return;
    if (!createTitle()) return;
    _title->setString(text);
    centreTitle();
}

std::string Button::getTitleText() const {
    return _title ? _title->getString() : std::string();
}

void Button::setTitleColor(const Color3B& color) {
    _titleColor = color;
    if (_title) _title->setTextColor(Color4B(color));
}

void Button::setTitleFontSize(float size) {
    // The negated test refuses NaN as well as zero and negative sizes.
    if (!(size > 0.0f)) return;
    _titleFontSize = size;
    if (_title) _title->setFontSize(size);
}

void Button::setTitleFontName(const std::string& fontName) {
    if (fontName.empty() || fontName == _titleFontName) return;
    _titleFontName = fontName;
    if (!_title) return;
    // A label keeps its font for life: make a new one with the same text.
    const std::string text = _title->getString();
    Label* label = Label::createWithTTF(text, fontName, _titleFontSize);
    // If the font cannot be loaded the old title stays, while the new name is kept for later
    // labels.
    if (label) setTitleLabel(label);
}

// ---- drawing ----

void Button::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    drawImage(renderer, worldTransform, getCurrentRenderer(), _zoom);
    if (_title && _title->isVisible()) {
        // Parents may have changed what this button displays since the last set call; the
        // title is drawn in the button's place in the frame.
        syncTitleColor();
        _title->setGlobalZOrder(getGlobalZOrder());
        // Visited after the picture, so it lies on top; the button's transform makes the label's
        // position relative to the button.
        _title->visit(renderer, worldTransform);
    }
}

} // namespace engine
