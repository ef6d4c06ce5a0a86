#pragma once

#include "engine/scene/Label.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

namespace engine {

// One piece of a rich text: a run of text, a picture, or a line break. Each carries a tag
// for the caller and the colour and opacity it is drawn in.
class RichElement : public Ref {
public:
    enum class Type : uint8_t { TEXT, IMAGE, NEWLINE };

    Type getType() const { return _type; }
    int getTag() const { return _tag; }
    const Color3B& getColor() const { return _color; }
    uint8_t getOpacity() const { return _opacity; }

protected:
    RichElement(Type type, int tag, const Color3B& color, uint8_t opacity)
        : _type(type), _tag(tag), _color(color), _opacity(opacity) {}

private:
    Type _type;
    int _tag;
    Color3B _color;
    uint8_t _opacity;
};

class RichElementText : public RichElement {
public:
    static RichElementText* create(int tag, const Color3B& color, uint8_t opacity,
                                   const std::string& text, const std::string& fontName,
                                   float fontSize);
    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }

private:
    RichElementText(int tag, const Color3B& color, uint8_t opacity, std::string text,
                    std::string fontName, float fontSize)
        : RichElement(Type::TEXT, tag, color, opacity), _text(std::move(text)),
          _fontName(std::move(fontName)), _fontSize(fontSize) {}
    std::string _text;
    std::string _fontName;
    float _fontSize;
};

class RichElementImage : public RichElement {
public:
    static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity,
                                    const std::string& name,
                                    Widget::TextureResType type = Widget::TextureResType::LOCAL);
    const std::string& getName() const { return _name; }
    Widget::TextureResType getResType() const { return _resType; }
    // A size to scale the picture to; 0 keeps the picture's own on that axis.
    void setWidth(float width) { _width = width; }
    void setHeight(float height) { _height = height; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }

private:
    RichElementImage(int tag, const Color3B& color, uint8_t opacity, std::string name,
                     Widget::TextureResType type)
        : RichElement(Type::IMAGE, tag, color, opacity), _name(std::move(name)), _resType(type) {}
    std::string _name;
    Widget::TextureResType _resType;
    float _width = 0.0f;
    float _height = 0.0f;
};

class RichElementNewLine : public RichElement {
public:
    static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);

private:
    RichElementNewLine(int tag, const Color3B& color, uint8_t opacity)
        : RichElement(Type::NEWLINE, tag, color, opacity) {}
};

// Text in several fonts, sizes and colours with inline pictures, laid out in lines.
//
// By default everything goes on one line (a "\n" in a text or a NEWLINE element still breaks
// it) and the content size is what the lines take. After ignoreContentAdaptWithSize(false)
// the width of setContentSize is the wrap width: lines break between words, a word longer
// than a whole line breaks between characters, and the height becomes what the lines take.
// Lines are stacked from the top, `verticalSpace` apart, as tall as their tallest piece,
// with the pieces standing on the line's bottom; each line is aligned within the width.
//
// The pieces are labels and sprites made by the rich text as its children; they are rebuilt
// whenever an element or a setting changes. A text in a font that cannot be loaded shows
// nothing (the label reports it once).
class RichText : public Widget {
public:
    static RichText* create();

    RichText();
    ~RichText() override;
    bool init() override;

    void pushBackElement(RichElement* element);
    // At `index` (clamped to the end).
    void insertElement(RichElement* element, size_t index);
    void removeElement(size_t index);
    void removeElement(RichElement* element);
    size_t getElementCount() const { return _elements.size(); }
    RichElement* getElement(size_t index) const;

    void setVerticalSpace(float space);
    float getVerticalSpace() const { return _verticalSpace; }
    void setHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getHorizontalAlignment() const { return _alignment; }

    void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setContentSize(const Size& size) override;
    using Widget::setContentSize;

    // Lays the elements out now (every change already does).
    void formatText();
    size_t getLineCount() const { return _lines.size(); }
    // The pieces of line `line`, left to right (empty for a line out of range).
    std::vector<Node*> getLineNodes(size_t line) const;

private:
    struct Piece {
        Node* node;
        float width;
        float height;
    };
    struct Line {
        std::vector<Piece> pieces;
        float width = 0.0f;
        float height = 0.0f;
    };

    void addText(const RichElementText& element);
    void addImage(const RichElementImage& element);
    void addPiece(Node* node, float width, float height);
    void newLine(float minimumHeight);
    float lineSpaceLeft() const;

    std::vector<RichElement*> _elements; // one reference each
    std::vector<Line> _lines;
    float _verticalSpace = 0.0f;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    bool _ignoreSize = true;
    float _wrapWidth = 0.0f;
};

} // namespace engine
