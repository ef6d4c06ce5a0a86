#pragma once

#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/ui/EditBox.h"

#include <string>

namespace engine {
class Scale9Sprite;
}

// A one-line text entry that draws its own text and placeholder over an invisible engine
// edit box: the engine box does the typing and draws only its caret, while two labels of
// ours show the text and the placeholder centred in the game's font.
//
// The box is centred on its position: the background, the entry field and the labels are
// centred on the node's origin. While editing, the field is moved so that its left edge (where
// the caret starts) meets the left edge of the centred text; outside editing it sits back at
// the origin.
//
// Every edit event is forwarded to the outer delegate first (the main menu) and then handled
// here.
class IOEditBox : public engine::Node, public engine::EditBoxDelegate {
public:
    // Autoreleased; null when set-up fails. The background picture is copied (with its colour
    // and opacity) at the box's size; the picture passed in is made fully transparent and
    // becomes the field's own background. A null picture gives a box without background.
    static IOEditBox* create(const engine::Size& size, engine::Scale9Sprite* background);
    ~IOEditBox() override;

    using engine::Node::init;
    bool init(const engine::Size& size, engine::Scale9Sprite* background);

    // Replace the input (or placeholder) label with a new one and set the field's text (or
    // placeholder) and font to match.
    void setInputLabel(const std::string& text, const std::string& fontFile, int fontSize,
                       const engine::Color3B& color, engine::TextHAlignment alignment,
                       bool visible);
    void setPlaceholderLabel(const std::string& text, const std::string& fontFile, int fontSize,
                             const engine::Color3B& color, engine::TextHAlignment alignment,
                             bool visible);

    void setMaxLength(int maxLength);
    // In bytes, whole characters only.
    void setMaxBytes(int maxBytes);
    void setReturnType(engine::EditBox::KeyboardReturnType type);
    void setInputMode(engine::EditBox::InputMode mode);
    // Not retained: the outer delegate is the box's owner.
    void setDelegate(engine::EditBoxDelegate* delegate) { _outerDelegate = delegate; }

    const std::string& getText() const;
    engine::EditBox* getEditBox() const { return _field; }
    engine::Scale9Sprite* getBackground() const { return _background; }
    engine::Label* getInputLabel() const { return _inputLabel; }
    engine::Label* getPlaceholderLabel() const { return _placeholderLabel; }

    // ---- events from the field ----
    void editBoxEditingDidBegin(engine::EditBox* editBox) override;
    void editBoxTextChanged(engine::EditBox* editBox, const std::string& text) override;
    void editBoxReturn(engine::EditBox* editBox) override;
    void editBoxEditingDidEnd(engine::EditBox* editBox) override;

private:
    // Replaces *slot with a new label (or nothing when the font cannot be read).
    engine::Label* replaceLabel(engine::Label*& slot, const std::string& text,
                                const std::string& fontFile, int fontSize,
                                const engine::Color3B& color, engine::TextHAlignment alignment,
                                bool visible);
    // Puts the field's left edge under the start of the centred text.
    void followText();

    engine::Scale9Sprite* _background = nullptr; // children
    engine::EditBox* _field = nullptr;
    engine::Label* _inputLabel = nullptr;
    engine::Label* _placeholderLabel = nullptr;
    engine::EditBoxDelegate* _outerDelegate = nullptr;
};
