#pragma once

#include "engine/scene/Label.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {

class EditBox;
class EventListenerKeyboard;
class EventListenerTextInput;
class EventListenerTouchOneByOne;
class Scale9Sprite;

// What an edit box tells its owner. Every method has an empty default.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) {}
    // After each change made by typing or deleting (not after setText).
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) {}
    // The return key was pressed; editing ends right after (editBoxEditingDidEnd follows).
    virtual void editBoxReturn(EditBox* editBox) {}
    virtual void editBoxEditingDidEnd(EditBox* editBox) {}
};

// A one-line text entry. A tap on the box starts editing: the desktop's text input is turned
// on (the platform's text input method), the event dispatcher is told that text is
// being entered (so Backspace is Backspace, not the Back key) and a caret blinks after the
// text. Typed text is appended up to the maximum length in characters (UTF-8 aware; control
// characters and malformed bytes are dropped). Backspace deletes the last character, Enter
// returns (editBoxReturn, then editing ends), and the Back key or a touch anywhere outside
// the box ends editing. Leaving the scene ends editing too.
//
// The box draws its background picture (nine-sliced) at its size, the text (or, while the
// text is empty and the box is not being edited, the placeholder) at its left edge,
// vertically centred, and the caret. Colours with alpha 0 hide the text but not the caret.
class EditBox : public Widget {
public:
    enum class InputMode : uint8_t {
        ANY,
        EMAIL_ADDRESS,
        NUMERIC,
        PHONE_NUMBER,
        URL,
        DECIMAL,
        SINGLE_LINE,
    };
    enum class InputFlag : uint8_t {
        PASSWORD, // shows one bullet per character
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS,
    };
    enum class KeyboardReturnType : uint8_t { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    // A background picture by name, or an existing nine-slice picture (copied, so the caller
    // may keep changing its own); null or an unknown name gives a box without background.
    static EditBox* create(const Size& size, const std::string& background,
                           TextureResType type = TextureResType::LOCAL);
    static EditBox* create(const Size& size, Scale9Sprite* background);

    EditBox();
    ~EditBox() override;
    bool init() override;
    bool initWithSize(const Size& size, Scale9Sprite* background);

    // ---- text ----
    // Cut to the maximum length; sends no delegate call.
    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    void setFont(const std::string& fontName, float fontSize);
    void setFontName(const std::string& fontName);
    void setFontSize(float fontSize);
    void setFontColor(const Color3B& color) { setFontColor(Color4B(color)); }
    void setFontColor(const Color4B& color);
    const Color4B& getFontColor() const { return _fontColor; }

    // ---- placeholder ----
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceholderFont(const std::string& fontName, float fontSize);
    void setPlaceholderFontName(const std::string& fontName);
    void setPlaceholderFontSize(float fontSize);
    void setPlaceholderFontColor(const Color3B& color) { setPlaceholderFontColor(Color4B(color)); }
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const { return _placeholderColor; }
    // Whether the placeholder is what the box shows now.
    bool isPlaceholderShown() const;

    // ---- behaviour ----
    // In characters; 0 or less means no limit.
    void setMaxLength(int maxLength);
    int getMaxLength() const { return _maxLength; }
    void setInputMode(InputMode mode) { _inputMode = mode; }
    InputMode getInputMode() const { return _inputMode; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return _inputFlag; }
    void setReturnType(KeyboardReturnType type) { _returnType = type; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const { return _alignment; }
    void setCaretColor(const Color4B& color) { _caretColor = color; }

    // Not retained: the delegate is normally the box's owner.
    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // ---- editing ----
    void openKeyboard();  // starts editing (as a tap does)
    void closeKeyboard(); // ends editing (as a touch outside does)
    bool isEditing() const { return _editing; }
    // What typing, Backspace and Enter do while editing (the listeners call them).
    void insertText(const std::string& utf8);
    void deleteBackward();
    void pressReturn();

    Scale9Sprite* getBackgroundSprite() const { return _background; }
    Label* getTextLabel() const { return _textLabel; }
    Label* getPlaceholderLabel() const { return _placeholderLabel; }

    void setContentSize(const Size& size) override;
    using Widget::setContentSize;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;
    void onExit() override;

protected:
    void onTapped() override { openKeyboard(); }

private:
    void refreshLabels();
    void placeLabel(Label* label);
    void endEditing(bool returned);
    void attachInputListeners();
    void detachInputListeners();
    std::string shownText() const;

    Scale9Sprite* _background = nullptr; // one reference; drawn as part of the box
    Label* _textLabel = nullptr;         // children
    Label* _placeholderLabel = nullptr;

    std::string _text;
    std::string _fontName = DEFAULT_UI_FONT;
    float _fontSize = 20.0f;
    Color4B _fontColor = Color4B::WHITE;
    std::string _placeholder;
    std::string _placeholderFontName = DEFAULT_UI_FONT;
    float _placeholderFontSize = 20.0f;
    Color4B _placeholderColor = Color4B::GRAY;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    Color4B _caretColor = Color4B::WHITE;

    int _maxLength = 0;
    InputMode _inputMode = InputMode::SINGLE_LINE;
    InputFlag _inputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* _delegate = nullptr;

    bool _editing = false;
    float _caretClock = 0.0f;
    EventListenerTextInput* _textListener = nullptr; // one reference each
    EventListenerKeyboard* _keyListener = nullptr;
    EventListenerTouchOneByOne* _outsideListener = nullptr;
};

} // namespace engine
