#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class FontAtlas;

enum class TextHAlignment : uint8_t { LEFT, CENTER, RIGHT };
enum class TextVAlignment : uint8_t { TOP, CENTER, BOTTOM };

// UTF-8 text in a TrueType font. The content size is the measured text: as wide as the widest
// line and as tall as the lines (ascender of the first to descender of the last), unless
// dimensions fix it. Lines break at '\n' and, with a maximum line width, between words (a word
// longer than the line is broken between letters). The node's displayed colour and opacity
// multiply the text colour.
class Label : public Node {
public:
    // Autoreleased; null (with one stderr line) when the font cannot be read.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile,
                                float fontSize, const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    Label();
    ~Label() override;
    bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                     const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Number of characters (code points).
    size_t getStringLength() const { return _codePoints.size(); }

    // False (nothing changes) when the new size cannot be made.
    bool setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    // Glyph pictures are rasterised at the font size up to this many pixels and scaled up to
    // the font size beyond it (DEFAULT_MAX_RENDER_SIZE unless set). Text that is only ever
    // shown far smaller than its font size needs no bigger pictures than it is shown at, and
    // all its sizes above the limit then share one atlas. False (nothing changes) when the
    // atlas cannot be made or the limit is not positive.
    static constexpr int DEFAULT_MAX_RENDER_SIZE = 256;
    bool setMaxRenderSize(int pixels);
    int getMaxRenderSize() const { return _maxRenderSize; }
    const std::string& getFontFile() const { return _fontFile; }

    void setTextColor(const Color4B& color) { _textColor = color; }
    const Color4B& getTextColor() const { return _textColor; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, _vAlignment); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(_hAlignment, v); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // Wraps lines longer than `width` (0: no wrapping).
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // A fixed box: text wraps at its width and is aligned inside it. 0 on an axis: measured.
    void setDimensions(float width, float height);
    Size getDimensions() const { return _dimensions; }
    // Extra space between lines (may be negative).
    void setLineSpacing(float spacing);
    float getLineSpacing() const { return _lineSpacing; }
    size_t getLineCount() const { return _lineCount; }

    // An outline of `size` pixels (at the font's size) drawn behind the glyphs.
    bool enableOutline(const Color4B& color, int size);
    void disableOutline();
    bool isOutlineEnabled() const { return _outlineSize > 0; }

    // Lays out now (the setters already do; exposed for callers that read sizes).
    void updateContent();

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    bool acquireAtlas(float size, int outline, int maxRenderSize);
    // Places quads from the glyphs' metrics alone: no picture is rasterised for it.
    void layout();
    // Has the atlas draw the pictures of the laid-out glyphs and looks their places up.
    void placePictures();

    std::string _text;
    std::vector<uint32_t> _codePoints;
    std::string _fontFile;
    float _fontSize = 12.0f;
    float _renderScale = 1.0f; // label units per atlas pixel
    int _maxRenderSize = DEFAULT_MAX_RENDER_SIZE;
    FontAtlas* _atlas = nullptr; // one reference
    uint32_t _atlasVersion = 0;  // of the atlas when the quads' pictures were looked up
    bool _picturesPlaced = false;
    Color4B _textColor = Color4B::WHITE;
    Color4B _outlineColor = Color4B::BLACK;
    int _outlineSize = 0;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _maxLineWidth = 0.0f;
    Size _dimensions;
    float _lineSpacing = 0.0f;
    size_t _lineCount = 0;
    bool _laidOut = false;

    // Laid-out quads in node space; `outline` marks the ones drawn in the outline colour.
    // Texture coordinates are known once the pictures are placed.
    struct Quad {
        Vec2 min, max; // lower-left and upper-right corners
        uint32_t codePoint;
        bool outline;
        bool inAtlas = false;  // false: its picture did not fit the atlas (drawn blank)
        Vec2 uvMin{}, uvMax{}; // texture coordinates of the top-left and bottom-right
    };
    std::vector<Quad> _quads;
    std::vector<Vertex> _scratchVertices;
    std::vector<uint16_t> _scratchIndices;
};

} // namespace engine
