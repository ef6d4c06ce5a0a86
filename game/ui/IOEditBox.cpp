/*
 * Turns one engine edit field into a text box with centred labels. init copies the background,
 * creates the field and registers this box as its delegate; setInputLabel and setPlaceholderLabel
 * create the labels later, so the event handlers allow for either being absent. Limits, keyboard
 * settings and text go straight to the field, which holds the actual text; typing comes back as
 * delegate events that update the labels and shift the field through followText. The methods that
 * forward to the field do not test it for null, so they need a successful init first.
 */
#include "game/ui/IOEditBox.h"

#include "engine/ui/Scale9Sprite.h"

using engine::Color4B;
using engine::EditBox;
using engine::Label;
using engine::Size;
using engine::Vec2;

namespace {
constexpr Color4B INVISIBLE{0, 0, 0, 0};
}

IOEditBox* IOEditBox::create(const Size& size, engine::Scale9Sprite* background) {
    return engine::createNode<IOEditBox>(size, background);
}

IOEditBox::~IOEditBox() {
    // The field may outlive us for a moment (something else may hold it); it must not call
    // back into a freed box.
    if (_field) _field->setDelegate(nullptr);
}

bool IOEditBox::init(const Size& size, engine::Scale9Sprite* background) {
    if (!engine::Node::init()) return false;

    if (background) {
        _background = engine::Scale9Sprite::create();
        if (!_background) return false;
        _background->setTexture(background->getTexture(), background->getTextureRect());
        _background->setCapInsets(background->getCapInsets());
        _background->setScale9Enabled(background->isScale9Enabled());
        _background->setColor(background->getColor());
        // Read before the source picture is made transparent below; in the other order the copy
        // would be invisible too.
        _background->setOpacity(background->getOpacity());
        _background->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        _background->setPreferredSize(size);
        // The field takes the caller's picture fully transparent: it keeps its touch area and
        // keyboard but draws nothing of its own except the caret.
        background->setOpacity(0);
    }

    _field = EditBox::create(size, background);
    if (!_field) return false;
    // Paired with the destructor, which takes this pointer back.
    _field->setDelegate(this);
    _field->setFontColor(INVISIBLE);
    _field->setPlaceholderFontColor(INVISIBLE);

    setContentSize(size);
    if (_background) addChild(_background);
    addChild(_field);
    return true;
}

Label* IOEditBox::replaceLabel(Label*& slot, const std::string& text, const std::string& fontFile,
                               int fontSize, const engine::Color3B& color,
                               engine::TextHAlignment alignment, bool visible) {
    if (slot) {
        removeChild(slot);
        // Cleared before the new label is made, so that a failed creation leaves null, which the
        // event handlers test for, and not a pointer to the removed label. The slot is a
        // reference, so the member itself changes.
        slot = nullptr;
    }
    slot = Label::createWithTTF(text, fontFile, static_cast<float>(fontSize), Size::ZERO, alignment,
                                engine::TextVAlignment::CENTER);
    if (!slot) return nullptr;
    slot->setTextColor(Color4B(color));
    slot->setVisible(visible);
    addChild(slot);
    return slot;
}

void IOEditBox::setInputLabel(const std::string& text, const std::string& fontFile, int fontSize,
                              const engine::Color3B& color, engine::TextHAlignment alignment,
                              bool visible) {
    // The field cuts the text to its maximum length; the label shows what the field holds.
    _field->setText(text);
    _field->setFont(fontFile, static_cast<float>(fontSize));
    replaceLabel(_inputLabel, _field->getText(), fontFile, fontSize, color, alignment, visible);
}

void IOEditBox::setPlaceholderLabel(const std::string& text, const std::string& fontFile,
                                    int fontSize, const engine::Color3B& color,
                                    engine::TextHAlignment alignment, bool visible) {
    replaceLabel(_placeholderLabel, text, fontFile, fontSize, color, alignment, visible);
    _field->setPlaceHolder(text);
    _field->setPlaceholderFont(fontFile, static_cast<float>(fontSize));
}

void IOEditBox::setMaxLength(int maxLength) {
    // Only the field learns the limit: the input label is rewritten by setInputLabel and by text
    // events, not here.
    _field->setMaxLength(maxLength);
}

void IOEditBox::setMaxBytes(int maxBytes) {
    _field->setMaxBytes(maxBytes);
}

void IOEditBox::setReturnType(EditBox::KeyboardReturnType type) {
    _field->setReturnType(type);
}

void IOEditBox::setInputMode(EditBox::InputMode mode) {
    _field->setInputMode(mode);
}

const std::string& IOEditBox::getText() const {
    return _field->getText();
}

void IOEditBox::followText() {
    // The field is as wide as the box and centred on its position, so half the box width minus
    // half the text width brings its left edge to the start of the text. For a box 400 wide and
    // text 120 wide, x is 200 - 60 = 140 and the left edge lies at 140 - 200 = -60, where the
    // centred text begins. With no input label the width counts as 0 and the edge lands on the
    // origin.
    const float textWidth = _inputLabel ? _inputLabel->getContentSize().width : 0.0f;
    _field->setPosition(getContentSize().width * 0.5f - textWidth * 0.5f, 0.0f);
}

void IOEditBox::editBoxEditingDidBegin(EditBox* editBox) {
    // The owner runs first, so the visibility set below has the last word, and followText measures
    // the label as the owner left it.
    if (_outerDelegate) _outerDelegate->editBoxEditingDidBegin(editBox);
    if (_placeholderLabel) _placeholderLabel->setVisible(false);
    if (_inputLabel) _inputLabel->setVisible(true);
    followText();
}

void IOEditBox::editBoxTextChanged(EditBox* editBox, const std::string& text) {
    if (_outerDelegate) _outerDelegate->editBoxTextChanged(editBox, text);
    // The label must have the new string before followText reads its width.
    if (_inputLabel) _inputLabel->setString(text);
    followText();
}

void IOEditBox::editBoxReturn(EditBox* editBox) {
    if (_outerDelegate) _outerDelegate->editBoxReturn(editBox);
    _field->setPosition(Vec2::ZERO);
}

// While text remains, the labels stay as editing left them: input shown, placeholder hidden. The
// test reads the field's text, so it also works without an input label.
void IOEditBox::editBoxEditingDidEnd(EditBox* editBox) {
    if (_outerDelegate) _outerDelegate->editBoxEditingDidEnd(editBox);
    _field->setPosition(Vec2::ZERO);
    // An emptied box shows its placeholder again however editing ended (a touch elsewhere
    // ends it without the return key the owner listens for).
    if (_field->getText().empty()) {
        if (_inputLabel) _inputLabel->setVisible(false);
        if (_placeholderLabel) _placeholderLabel->setVisible(true);
    }
}
