/*
 * Turns a list of elements into labels and sprites placed in lines. A change to the list or a
 * setting runs formatText, which drops the old children, feeds the elements in order to addText,
 * addImage or newLine, and then places the finished lines from the top down. Meanwhile the last
 * entry of _lines is the open line: lineSpaceLeft measures it, addPiece appends to it and newLine
 * closes it, so one line must exist before they run. Placing waits until the end because the total
 * height and widest line are not known earlier.
 */
#include "engine/ui/RichText.h"

#include "engine/scene/Sprite.h"
#include "engine/ui/Utf8.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

// Drops trailing spaces: a line ends at the last letter, not at the gap after it.
std::string trimRight(const std::string& s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    return s.substr(0, end);
}

std::string trimLeft(const std::string& s) {
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

float measure(Label* label, const std::string& text) {
    label->setString(text);
    return label->getContentSize().width;
}

} // namespace

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity,
                                         const std::string& text, const std::string& fontName,
                                         float fontSize) {
    auto* e = new RichElementText(tag, color, opacity, text, fontName, fontSize);
    e->autorelease();
    return e;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity,
                                           const std::string& name, Widget::TextureResType type) {
    auto* e = new RichElementImage(tag, color, opacity, name, type);
    e->autorelease();
    return e;
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, uint8_t opacity) {
    auto* e = new RichElementNewLine(tag, color, opacity);
    e->autorelease();
    return e;
}

RichText* RichText::create() {
    return createNode<RichText>();
}

RichText::RichText() = default;

RichText::~RichText() {
    for (RichElement* e : _elements) e->release();
}

bool RichText::init() {
    return Widget::init();
}

// ---- elements and settings ----

void RichText::pushBackElement(RichElement* element) {
    insertElement(element, _elements.size());
}

void RichText::insertElement(RichElement* element, size_t index) {
    if (!element) return;
    element->retain();
    _elements.insert(_elements.begin() +
                         static_cast<std::ptrdiff_t>(std::min(index, _elements.size())),
                     element);
    formatText();
}

void RichText::removeElement(size_t index) {
    if (index >= _elements.size()) return;
    // Taken out of the list before the release, which may delete it, so the layout below does not
    // meet a dead pointer.
    RichElement* e = _elements[index];
    _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(index));
    e->release();
    formatText();
}

void RichText::removeElement(RichElement* element) {
    auto it = std::find(_elements.begin(), _elements.end(), element);
    if (it != _elements.end()) removeElement(static_cast<size_t>(it - _elements.begin()));
}

RichElement* RichText::getElement(size_t index) const {
    return index < _elements.size() ? _elements[index] : nullptr;
}

void RichText::setVerticalSpace(float space) {
    _verticalSpace = space;
    formatText();
}

void RichText::setHorizontalAlignment(TextHAlignment alignment) {
    _alignment = alignment;
    formatText();
}

void RichText::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    formatText();
}

void RichText::setContentSize(const Size& size) {
    // Kept apart from the content size, which formatText overwrites with the laid-out size. A
    // negative width becomes 0, which lineSpaceLeft takes as no limit.
    _wrapWidth = std::max(0.0f, size.width);
    Widget::setContentSize(size);
    if (!_ignoreSize) formatText();
}

std::vector<Node*> RichText::getLineNodes(size_t line) const {
    std::vector<Node*> out;
    if (line < _lines.size())
        for (const Piece& p : _lines[line].pieces) out.push_back(p.node);
    return out;
}

// ---- layout ----

float RichText::lineSpaceLeft() const {
    // Infinity makes each fit test pass, so text and pictures stay on the line until a hard break.
    if (_ignoreSize || _wrapWidth <= 0.0f) return std::numeric_limits<float>::infinity();
    return _wrapWidth - _lines.back().width;
}

void RichText::newLine(float minimumHeight) {
    // A line left without pieces has no height of its own, so a break inside a text gives it that
    // font's line height here.
    if (!_lines.empty() && _lines.back().pieces.empty())
        _lines.back().height = std::max(_lines.back().height, minimumHeight);
    _lines.emplace_back();
}

// Width and height come from the caller because a scaled sprite's content size is still the
// unscaled one.
void RichText::addPiece(Node* node, float width, float height) {
    Line& line = _lines.back();
    node->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    addChild(node);
    line.pieces.push_back({node, width, height});
    line.width += width;
    line.height = std::max(line.height, height);
}

void RichText::addText(const RichElementText& element) {
    Label* label = Label::createWithTTF("", element.getFontName(), element.getFontSize());
    if (!label) return;
    // This label only measures and is not added as a child, so it needs a reference of its own
    // until the release at the end.
    label->retain();
    const Color4B color(element.getColor(), element.getOpacity());
    auto makePiece = [&](const std::string& text) {
        Label* piece = Label::createWithTTF(text, element.getFontName(), element.getFontSize());
        if (!piece) return;
        piece->setTextColor(color);
        addPiece(piece, piece->getContentSize().width, piece->getContentSize().height);
    };
    const float lineHeight = [&] {
        label->setString("Ag");
        return label->getContentSize().height;
    }();

    // Hard breaks first; each paragraph then wraps on its own.
    const std::string& text = element.getText();
    size_t start = 0;
    bool firstParagraph = true;
    // The test includes text.size() so that a text ending in a break gets one more, empty
    // paragraph: "a" and a break give a line with "a" and an empty line of the font's height.
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        std::string rest =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!firstParagraph) newLine(lineHeight);
        firstParagraph = false;
        // Each pass uses up at least one character or moves on from a line that already holds
        // pieces, so the loop ends.
        while (!rest.empty()) {
            const float space = lineSpaceLeft();
            if (measure(label, rest) <= space) {
                makePiece(rest);
                break;
            }
            // The longest run of whole words that fits.
            size_t best = 0;
            for (size_t i = 0; i < rest.size(); ++i) {
                // A space after the first character is a place to break. With "one two three" and
                // room for "one two", the tries at 3 and 7 fit, best ends at 7 and "three" goes to
                // the next line.
                if (rest[i] != ' ' || i == 0) continue;
                if (measure(label, trimRight(rest.substr(0, i))) <= space)
                    best = i;
                else
                    break;
            }
            if (best > 0 && !trimRight(rest.substr(0, best)).empty()) {
                makePiece(trimRight(rest.substr(0, best)));
                rest = trimLeft(rest.substr(best));
                newLine(lineHeight);
                continue;
            }
            if (!_lines.back().pieces.empty()) {
                // Nothing fits after what the line holds already: try again on a new line.
                newLine(lineHeight);
                rest = trimLeft(rest);
                continue;
            }
            // A word longer than the whole line: as many characters as fit, at least one.
            size_t chars = 1;
            // Counted in characters and not bytes, so that a cut does not fall inside a multi-byte
            // sequence.
            const size_t total = utf8::length(rest);
            while (chars < total && measure(label, utf8::truncate(rest, chars + 1)) <= space)
                ++chars;
            const std::string head = utf8::truncate(rest, chars);
            makePiece(head);
            rest = rest.substr(head.size());
            if (!rest.empty()) newLine(lineHeight);
        }
        if (_lines.back().pieces.empty())
            _lines.back().height = std::max(_lines.back().height, lineHeight);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    label->release();
}

void RichText::addImage(const RichElementImage& element) {
    Sprite* sprite = element.getResType() == TextureResType::PLIST
                         ? Sprite::createWithSpriteFrameName(element.getName())
                         : Sprite::create(element.getName());
    if (!sprite) return;
    const Size natural = sprite->getContentSize();
    if (natural.width <= 0.0f || natural.height <= 0.0f) return;
    const float w = element.getWidth() > 0.0f ? element.getWidth() : natural.width;
    const float h = element.getHeight() > 0.0f ? element.getHeight() : natural.height;
    // A picture 64 wide asked to be 32 gets a scale of 0.5 and takes 32 on the line. The axes
    // scale separately, so setting one side alone changes the proportions.
    sprite->setScale(w / natural.width, h / natural.height);
    sprite->setColor(element.getColor());
    sprite->setOpacity(element.getOpacity());
    // On an empty line a picture that is too wide is placed anyway, as a new line would be no
    // wider.
    if (w > lineSpaceLeft() && !_lines.back().pieces.empty()) newLine(0.0f);
    addPiece(sprite, w, h);
}

void RichText::formatText() {
    // The lines hold plain pointers to these children, so both are emptied together. Nodes from an
    // earlier getLineNodes call are no longer part of the rich text after this.
    removeAllChildren();
    _lines.clear();
    _lines.emplace_back();
    for (RichElement* e : _elements) {
        switch (e->getType()) {
        case RichElement::Type::TEXT:
            addText(static_cast<const RichElementText&>(*e));
            break;
        case RichElement::Type::IMAGE:
            addImage(static_cast<const RichElementImage&>(*e));
            break;
        case RichElement::Type::NEWLINE:
            newLine(0.0f);
            break;
        }
    }
    // A trailing empty line (from a final break) keeps its height; a rich text with nothing
    // in it has no lines.
    if (_lines.size() == 1 && _lines[0].pieces.empty() && _lines[0].height == 0.0f) _lines.clear();

    float widest = 0.0f, total = 0.0f;
    for (size_t i = 0; i < _lines.size(); ++i) {
        widest = std::max(widest, _lines[i].width);
        total += _lines[i].height + (i > 0 ? _verticalSpace : 0.0f);
    }
    const float width = (_ignoreSize || _wrapWidth <= 0.0f) ? widest : _wrapWidth;
    // y grows upwards, so placing starts at the full height. Heights 20 and 30 with a space of 5
    // total 55: the first line's bottom is at 35, the second's at 0.
    float top = total;
    for (const Line& line : _lines) {
        const float bottom = top - line.height;
        float x = 0.0f;
        // With a width of 100 and a line of 60, centring starts at 20 and right alignment at 40.
        if (_alignment == TextHAlignment::CENTER) x = (width - line.width) * 0.5f;
        if (_alignment == TextHAlignment::RIGHT) x = width - line.width;
        for (const Piece& p : line.pieces) {
            p.node->setPosition(x, bottom);
            x += p.width;
        }
        top = bottom - _verticalSpace;
    }
    // The base version is named because this class's own would take the result as a new wrap width
    // and, when wrapping, start the layout again.
    Widget::setContentSize(Size(width, total));
}

} // namespace engine
