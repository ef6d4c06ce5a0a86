/*
 * Runs an editable text field: a background picture, a label for the text, another for the
 * placeholder, and a caret drawn by hand. openKeyboard starts editing and registers three
 * listeners; typed text goes to insertText, keys to deleteBackward, pressReturn or closeKeyboard,
 * and a touch outside closes the keyboard. Editing stops through endEditing, except on
 * destruction, which cleans up by itself. _text holds the real content, and refreshLabels must
 * follow a change of it, of the alignment, input flag, size or _editing, because the labels only
 * mirror them.
 */
#include "engine/ui/EditBox.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/TextInputMethod.h"
#include "engine/input/Touch.h"
#include "engine/scene/DrawColor.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Utf8.h"

#include <cmath>

namespace engine {

namespace {

// Editing listeners go before every other listener: the box being edited owns the keyboard.
constexpr int INPUT_PRIORITY = -1000;
constexpr float CARET_WIDTH = 2.0f;
constexpr float CARET_PERIOD = 1.0f; // on for the first half, off for the second

// A new label in that font, or null (reported by the label) when the font cannot be loaded.
Label* editLabel(const std::string& fontName, float fontSize, const Color4B& color) {
    Label* label = Label::createWithTTF("", fontName, fontSize);
    if (label) label->setTextColor(color);
    return label;
}

} // namespace

EditBox* EditBox::create(const Size& size, const std::string& background, TextureResType type) {
    Scale9Sprite* picture = nullptr;
    if (!background.empty())
        picture = type == TextureResType::PLIST
                      ? Scale9Sprite::createWithSpriteFrameName(background)
                      : Scale9Sprite::create(background);
    // A null picture, from an empty name or a failed load, still gives a box, only without a
    // background.
    return create(size, picture);
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* box = new EditBox();
    if (!box->initWithSize(size, background)) {
        box->release();
        return nullptr;
    }
    box->autorelease();
    return box;
}

EditBox::EditBox() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

EditBox::~EditBox() {
    // The listeners' callbacks hold a bare pointer to this box, so they leave the dispatcher
    // before the box is gone.
    detachInputListeners();
    // endEditing is not used here: it would call the delegate and put a KeepAlive on a box already
    // being destroyed.
    if (_editing) {
        eventDispatcher()->setTextInputActive(false);
        stopTextInput();
    }
    for (EventListener* l :
         {static_cast<EventListener*>(_textListener), static_cast<EventListener*>(_keyListener),
          static_cast<EventListener*>(_outsideListener)}) {
        if (l) l->release();
    }
    safeRelease(_background);
}

bool EditBox::init() {
    if (!Widget::init()) return false;
    if (!_background) {
        _background = Scale9Sprite::create();
        if (!_background) return false;
        _background->retain();
    }
    if (!_textListener) {
        _textListener = EventListenerTextInput::create();
        _textListener->retain();
        _textListener->onTextInput = [this](const std::string& text) {
            insertText(text);
            eventDispatcher()->stopPropagation();
        };
        _keyListener = EventListenerKeyboard::create();
        _keyListener->retain();
        _keyListener->onKeyPressed = [this](KeyCode key) {
            switch (key) {
            case KeyCode::KEY_BACKSPACE:
                deleteBackward();
                break;
            case KeyCode::KEY_ENTER:
                pressReturn();
                break;
            case KeyCode::KEY_BACK:
                closeKeyboard();
                break;
            default:
                return;
            }
            eventDispatcher()->stopPropagation();
        };
        _outsideListener = EventListenerTouchOneByOne::create();
        _outsideListener->retain();
        // Never claims: the touch goes on to whatever is under it.
        _outsideListener->onTouchBegan = [this](Touch* touch) {
            if (_editing && !hitTest(touch)) closeKeyboard();
            return false;
        };
    }
    // A font that cannot be loaded leaves the label null and the box works on without it, hence
    // the null checks before its use.
    _textLabel = editLabel(_fontName, _fontSize, _fontColor);
    if (_textLabel) addChild(_textLabel, 1);
    _placeholderLabel = editLabel(_placeholderFontName, _placeholderFontSize, _placeholderColor);
    if (_placeholderLabel) addChild(_placeholderLabel, 1);
    setTouchEnabled(true);
    return true;
}

bool EditBox::initWithSize(const Size& size, Scale9Sprite* background) {
    if (!init()) return false;
    if (background) {
        // Only the look is copied into the box's own background, so the sprite passed in is
        // neither kept nor followed afterwards.
        _background->setTexture(background->getTexture(), background->getTextureRect());
        _background->setCapInsets(background->getCapInsets());
        _background->setScale9Enabled(background->isScale9Enabled());
        _background->setColor(background->getColor());
        _background->setOpacity(background->getOpacity());
    }
    setContentSize(size);
    return true;
}

// ---- text ----

void EditBox::setText(const std::string& text) {
    _text = limited(text);
    refreshLabels();
}

void EditBox::setFont(const std::string& fontName, float fontSize) {
    if (fontSize > 0.0f) _fontSize = fontSize;
    if (!fontName.empty()) _fontName = fontName;
    // The new label is made before the old one is removed, so a font that fails leaves the text
    // showing in the old one. refreshLabels then fills the new, still empty label.
    Label* label = editLabel(_fontName, _fontSize, _fontColor);
    if (!label) return;
    if (_textLabel) removeChild(_textLabel);
    _textLabel = label;
    addChild(_textLabel, 1);
    refreshLabels();
}

void EditBox::setFontName(const std::string& fontName) {
    setFont(fontName, _fontSize);
}

void EditBox::setFontSize(float fontSize) {
    setFont(_fontName, fontSize);
}

void EditBox::setFontColor(const Color4B& color) {
    _fontColor = color;
    if (_textLabel) _textLabel->setTextColor(color);
}

// ---- placeholder ----

void EditBox::setPlaceHolder(const std::string& text) {
    _placeholder = text;
    refreshLabels();
}

void EditBox::setPlaceholderFont(const std::string& fontName, float fontSize) {
    if (fontSize > 0.0f) _placeholderFontSize = fontSize;
    if (!fontName.empty()) _placeholderFontName = fontName;
    Label* label = editLabel(_placeholderFontName, _placeholderFontSize, _placeholderColor);
    if (!label) return;
    if (_placeholderLabel) removeChild(_placeholderLabel);
    _placeholderLabel = label;
    addChild(_placeholderLabel, 1);
    refreshLabels();
}

void EditBox::setPlaceholderFontName(const std::string& fontName) {
    setPlaceholderFont(fontName, _placeholderFontSize);
}

void EditBox::setPlaceholderFontSize(float fontSize) {
    setPlaceholderFont(_placeholderFontName, fontSize);
}

void EditBox::setPlaceholderFontColor(const Color4B& color) {
    _placeholderColor = color;
    if (_placeholderLabel) _placeholderLabel->setTextColor(color);
}

bool EditBox::isPlaceholderShown() const {
    // Opening the keyboard hides the placeholder even before anything is typed, which is why
    // openKeyboard and endEditing refresh the labels.
    return _text.empty() && !_editing && !_placeholder.empty();
}

// ---- behaviour ----

std::string EditBox::limited(const std::string& text) const {
    std::string out = text;
    // Zero or less means no limit. The byte cut comes second and can only shorten, so both limits
    // hold: five two-byte characters with limits of 5 characters and 6 bytes pass the first cut
    // whole and end as three.
    if (_maxLength > 0) out = utf8::truncate(out, static_cast<size_t>(_maxLength));
    if (_maxBytes > 0) out = utf8::truncateBytes(out, static_cast<size_t>(_maxBytes));
    return out;
}

void EditBox::setMaxLength(int maxLength) {
    _maxLength = maxLength;
    // A lower limit cuts the present text at once; raising it later does not bring the lost part
    // back.
    std::string kept = limited(_text);
    if (kept != _text) {
        _text = std::move(kept);
        refreshLabels();
    }
}

void EditBox::setMaxBytes(int maxBytes) {
    _maxBytes = maxBytes;
    std::string kept = limited(_text);
    if (kept != _text) {
        _text = std::move(kept);
        refreshLabels();
    }
}

void EditBox::setInputFlag(InputFlag flag) {
    _inputFlag = flag;
    refreshLabels();
}

void EditBox::setTextHorizontalAlignment(TextHAlignment alignment) {
    _alignment = alignment;
    refreshLabels();
}

std::string EditBox::shownText() const {
    if (_inputFlag != InputFlag::PASSWORD) return _text;
    return std::string(utf8::length(_text), '*');
}

void EditBox::placeLabel(Label* label) {
    const Size& s = getContentSize();
    // Anchor and position change together, so the text grows away from the aligned edge, or both
    // ways when centred; draw relies on this anchor to find the end of the text.
    switch (_alignment) {
    case TextHAlignment::LEFT:
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(0.0f, s.height * 0.5f);
        break;
    case TextHAlignment::CENTER:
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        label->setPosition(s.width * 0.5f, s.height * 0.5f);
        break;
    case TextHAlignment::RIGHT:
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        label->setPosition(s.width, s.height * 0.5f);
        break;
    }
}

void EditBox::refreshLabels() {
    const bool placeholder = isPlaceholderShown();
    if (_textLabel) {
        _textLabel->setString(shownText());
        _textLabel->setVisible(!placeholder);
        placeLabel(_textLabel);
    }
    if (_placeholderLabel) {
        _placeholderLabel->setString(_placeholder);
        _placeholderLabel->setVisible(placeholder);
        placeLabel(_placeholderLabel);
    }
}

void EditBox::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    if (_background) _background->setPreferredSize(size);
    refreshLabels();
}

// ---- editing ----

void EditBox::attachInputListeners() {
    EventDispatcher* d = eventDispatcher();
    if (!_textListener->isRegistered())
        d->addEventListenerWithFixedPriority(_textListener, INPUT_PRIORITY);
    if (!_keyListener->isRegistered())
        d->addEventListenerWithFixedPriority(_keyListener, INPUT_PRIORITY);
    if (!_outsideListener->isRegistered())
        d->addEventListenerWithFixedPriority(_outsideListener, INPUT_PRIORITY);
}

void EditBox::detachInputListeners() {
    EventDispatcher* d = eventDispatcher();
    for (EventListener* l :
         {static_cast<EventListener*>(_textListener), static_cast<EventListener*>(_keyListener),
          static_cast<EventListener*>(_outsideListener)}) {
        if (l && l->isRegistered()) d->removeEventListener(l);
    }
}

void EditBox::openKeyboard() {
    if (_editing || !isEnabled()) return;
    // Holds the box while the delegate runs, which may drop the last other reference to it.
    KeepAlive guard(this);
    _editing = true;
    // Zero shows the caret at once for its first half second.
    _caretClock = 0.0f;
    attachInputListeners();
    eventDispatcher()->setTextInputActive(true);
    startTextInput();
    scheduleUpdate();
    refreshLabels();
    // Called last, when everything is running, so a delegate that closes the keyboard again stops
    // a complete session.
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
}

void EditBox::closeKeyboard() {
    endEditing(false);
}

void EditBox::pressReturn() {
    endEditing(true);
}

void EditBox::endEditing(bool returned) {
    // Makes nested calls end here, for example when the delegate closes the keyboard or takes the
    // box out of the scene.
    if (!_editing) return;
    KeepAlive guard(this);
    // Stop first, so that a delegate that starts editing again (or changes the text) sees a
    // box that is no longer being edited.
    _editing = false;
    detachInputListeners();
    eventDispatcher()->setTextInputActive(false);
    stopTextInput();
    unscheduleUpdate();
    refreshLabels();
    // Return is reported before the end of editing; closing by other means reports only the end.
    if (returned && _delegate) _delegate->editBoxReturn(this);
    if (_delegate) _delegate->editBoxEditingDidEnd(this);
}

void EditBox::insertText(const std::string& utf8Text) {
    if (!_editing) return;
    // Filtering comes first so that dropped characters use up none of the room.
    std::string added = utf8::printable(utf8Text);
    if (_maxLength > 0) {
        const size_t used = utf8::length(_text);
        // The comparison keeps the unsigned subtraction from wrapping. With a limit of 10 and 8
        // characters held there is room for 2, so abc adds ab; a full box has room for 0.
        const size_t room = used < static_cast<size_t>(_maxLength) ? _maxLength - used : 0;
        added = utf8::truncate(added, room);
    }
    if (_maxBytes > 0) {
        const size_t room =
            _text.size() < static_cast<size_t>(_maxBytes) ? _maxBytes - _text.size() : 0;
        added = utf8::truncateBytes(added, room);
    }
    if (added.empty()) return;
    KeepAlive guard(this);
    _text += added;
    _caretClock = 0.0f;
    refreshLabels();
    if (_delegate) _delegate->editBoxTextChanged(this, _text);
}

void EditBox::deleteBackward() {
    // popBack alters the text, so _editing is tested before it; when it removes nothing the
    // delegate is not called.
    if (!_editing || !utf8::popBack(_text)) return;
    KeepAlive guard(this);
    _caretClock = 0.0f;
    refreshLabels();
    if (_delegate) _delegate->editBoxTextChanged(this, _text);
}

void EditBox::onExit() {
    // A box leaving the scene must give up the keyboard, or its listeners would go on taking
    // input; the delegate still hears of the end of editing.
    endEditing(false);
    Widget::onExit();
}

void EditBox::update(float dt) {
    // Wraps within one period: 0.95 plus 0.1 gives 0.05, so the clock does not grow during a long
    // edit.
    _caretClock = std::fmod(_caretClock + dt, CARET_PERIOD);
}

// ---- drawing ----

void EditBox::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer) return;
    if (_background && _background->getTexture()) drawImage(renderer, worldTransform, _background);
    if (!_editing || _caretClock >= CARET_PERIOD * 0.5f) return;
    const Size& s = getContentSize();
    float x = 0.0f;
    if (_alignment == TextHAlignment::CENTER) x = s.width * 0.5f;
    if (_alignment == TextHAlignment::RIGHT) x = s.width;
    float height = _fontSize;
    if (_textLabel && !_text.empty()) {
        const Size ls = _textLabel->getContentSize();
        // The right end of the text: a centred label 60 wide in a box 200 wide has position 100
        // and anchor 0.5, so 100 + 0.5 * 60 = 130.
        x = _textLabel->getPositionX() + (1.0f - _textLabel->getAnchorPoint().x) * ls.width;
        height = std::max(height, ls.height);
    }
    const Color4B color(_caretColor.r, _caretColor.g, _caretColor.b,
                        mulByte(_caretColor.a, getDisplayedOpacity()));
    if (color.a == 0) return;
    const float y0 = (s.height - height) * 0.5f, y1 = y0 + height;
    // Keeps the caret inside the right edge, also when the text is longer than the box: at width
    // 200 and x 200 it covers 198 to 200. The inner max keeps x0 from going below 0 in a box
    // narrower than the caret.
    const float x1 = std::min(x + CARET_WIDTH, std::max(s.width, CARET_WIDTH));
    const float x0 = x1 - CARET_WIDTH;
    drawSolidRect(renderer, worldTransform, Rect(x0, y0, CARET_WIDTH, y1 - y0), color);
}

} // namespace engine
