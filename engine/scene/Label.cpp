/*
 * Turns a UTF-8 string into textured quads and submits them to the renderer. A setter that affects
 * geometry stores its value and runs layout(), which breaks the decoded code points into lines,
 * measures them, and places quads from glyph metrics. Texture coordinates come later: draw() calls
 * placePictures() when the quads have none yet or the atlas version has moved on. The atlas comes
 * from a shared cache, so its content can change between two draws of one label. initWithTTF() has
 * to succeed first, since without an atlas layout() leaves no quads and draw() returns at once.
 */
#include "engine/scene/Label.h"

#include "engine/render/FontAtlas.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/DrawColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// Decodes UTF-8; malformed or overlong sequences and surrogates become U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0;
        size_t len = 0;
        // The smallest code point that needs this many bytes. Anything below it is an overlong
        // form: C0 80 decodes to 0, which is under 0x80, so the pair becomes one U+FFFD.
        uint32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            len = 2;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            len = 3;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<uint8_t>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                len = k; // resume at the byte that broke the sequence
                break;
            }
            // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? len : std::max<size_t>(len, 1);
    }
    return out;
}

// A newline is not a space here: layout() treats it as a hard break before any wrapping. Other
// Unicode spaces do not offer a break either.
bool isSpace(uint32_t cp) {
    return cp == ' ' || cp == '\t';
}

} // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment,
                            TextVAlignment vAlignment) {
    auto* label = new Label();
    if (!label->initWithTTF(text, fontFile, fontSize, dimensions, hAlignment, vAlignment)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label::Label() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Label::~Label() {
    safeRelease(_atlas);
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                        const Size& dimensions, TextHAlignment hAlignment,
                        TextVAlignment vAlignment) {
    if (!Node::init()) return false;
    // Written as a negated comparison so that NaN is refused too; infinity is caught by the second
    // test.
    if (!(fontSize > 0.0f) || !std::isfinite(fontSize)) {
        std::fprintf(stderr, "label: font size %g is not positive\n",
                     static_cast<double>(fontSize));
        return false;
    }
    // Stored before acquireAtlas(), which reads the member to know which font to ask for.
    _fontFile = fontFile;
    if (!acquireAtlas(fontSize, 0, _maxRenderSize)) return false;
    _fontSize = fontSize;
    _dimensions = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    setString(text);
    return true;
}

// Swaps in the atlas for a size and outline. Members change only once the new atlas is in hand, so
// after a failure the label still has its old atlas and scale.
bool Label::acquireAtlas(float size, int outline, int maxRenderSize) {
    // The atlas is made at a whole pixel size and the rest is left to the scale. Size 300 with a
    // limit of 256 gives renderSize 256 and scale 1.171875; size 0.3 gives renderSize 1 and scale
    // 0.3.
    const int renderSize = std::clamp(static_cast<int>(std::lround(size)), 1, maxRenderSize);
    const float scale = size / static_cast<float>(renderSize);
    // The outline is given in label units, so it is divided by the scale to get atlas pixels: 3 at
    // scale 1.171875 is 2.56, rounded to 3. A wanted outline never rounds away to nothing.
    const int atlasOutline =
        outline > 0 ? std::max(1, static_cast<int>(std::lround(outline / scale))) : 0;
    FontAtlas* atlas = FontAtlasCache::shared().atlas(_fontFile, renderSize, atlasOutline);
    if (!atlas) return false;
    // Retain before release: the cache may return the atlas already held, and letting go of it
    // first could destroy it.
    atlas->retain();
    safeRelease(_atlas);
    _atlas = atlas;
    _renderScale = scale;
    return true;
}

void Label::setString(const std::string& text) {
    // Interface code sets the same text every frame; only a change needs a new layout.
    if (_laidOut && text == _text) return;
    // Without this flag, a first call with empty text would match the empty _text and skip the
    // layout that sets the content size.
    _laidOut = true;
    _text = text;
    _codePoints = decodeUtf8(text);
    layout();
}

bool Label::setFontSize(float size) {
    if (!(size > 0.0f) || !std::isfinite(size)) return false;
    // The new size is stored only after the atlas is acquired, so a failure leaves the size and
    // the layout as they were.
    if (!acquireAtlas(size, _outlineSize, _maxRenderSize)) return false;
    _fontSize = size;
    layout();
    return true;
}

bool Label::setMaxRenderSize(int pixels) {
    if (pixels <= 0) return false;
    if (pixels == _maxRenderSize) return true;
    // The new limit is passed as an argument rather than stored first, so a failure keeps the old
    // one.
    if (!acquireAtlas(_fontSize, _outlineSize, pixels)) return false;
    _maxRenderSize = pixels;
    layout();
    return true;
}

void Label::setAlignment(TextHAlignment h) {
    setAlignment(h, _vAlignment);
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    _hAlignment = h;
    _vAlignment = v;
    layout();
}

void Label::setMaxLineWidth(float width) {
    // A negative or NaN width becomes 0. The value has no effect while the dimensions fix a width,
    // because layout() then wraps at that width instead.
    _maxLineWidth = std::max(0.0f, width);
    layout();
}

void Label::setDimensions(float width, float height) {
    _dimensions = Size(std::max(0.0f, width), std::max(0.0f, height));
    layout();
}

void Label::setLineSpacing(float spacing) {
    _lineSpacing = spacing;
    layout();
}

bool Label::enableOutline(const Color4B& color, int size) {
    _outlineColor = color;
    if (size <= 0) {
        disableOutline();
        return true;
    }
    if (!acquireAtlas(_fontSize, size, _maxRenderSize)) return false;
    _outlineSize = size;
    layout();
    return true;
}

void Label::disableOutline() {
    if (_outlineSize == 0) return;
    // The size is cleared first. If the plain atlas cannot be had, the old one stays in use and
    // layout() still makes no outline quads, as it tests this size.
    _outlineSize = 0;
    acquireAtlas(_fontSize, 0, _maxRenderSize);
    layout();
}

void Label::updateContent() {
    layout();
}

// Works in three passes: split the text into line ranges, derive the box from their widths and
// count, then walk each range again to place quads. The box must be known before the last pass,
// since alignment depends on it.
void Label::layout() {
    _quads.clear();
    _lineCount = 0;
    _picturesPlaced = false;
    if (!_atlas) return;
    const float k = _renderScale;
    const float outline = static_cast<float>(_outlineSize);
    // A fixed box must hold the outline on both sides: width 200 with outline 3 wraps at 194. A
    // box no wider than its outlines yields 0, which means no wrapping.
    const float wrapWidth = _dimensions.width > 0.0f
                                ? std::max(0.0f, _dimensions.width - 2.0f * outline)
                                : _maxLineWidth;

    // Lines as ranges of code points, after hard breaks and wrapping.
    struct Line {
        size_t begin, end;
        float width; // from the leftmost ink (or the pen's start) to the far end
        float shift; // how far the pen starts right of the line's left edge
    };
    std::vector<Line> lines;
    // Kerning is counted only against a neighbour on the same line, so the first glyph of a
    // wrapped line is not pulled towards the one before the break.
    auto advanceOf = [&](size_t i, size_t lineBegin) {
        const FontAtlas::Glyph g = _atlas->metrics(_codePoints[i]);
        float a = g.advance * k;
        if (i > lineBegin) a += _atlas->kerning(_codePoints[i - 1], _codePoints[i]) * k;
        return a;
    };
    // The extent of [b, e): from the ink of a glyph that reaches left of the pen's start
    // (a 'j') to the ink of the last glyph or the advance, whichever is wider. Spaces
    // where a line was wrapped do not count; spaces the text itself ends a line with do,
    // so pieces of a sentence laid side by side keep their gaps.
    auto measure = [&](size_t b, size_t e, bool keepTrailingSpaces) {
        if (!keepTrailingSpaces)
            while (e > b && isSpace(_codePoints[e - 1])) --e;
        float pen = 0.0f, left = 0.0f, right = 0.0f;
        for (size_t i = b; i < e; ++i) {
            pen += (i > b) ? _atlas->kerning(_codePoints[i - 1], _codePoints[i]) * k : 0.0f;
            const FontAtlas::Glyph g = _atlas->metrics(_codePoints[i]);
            if (g.width > 0) {
                left = std::min(left, pen + g.left * k);
                right = std::max(right, pen + (g.left + g.width) * k);
            }
            pen += g.advance * k;
        }
        // Returns the width and the shift. A lone glyph with left -2, width 6 and advance 5 at
        // scale 1 has ink from -2 to 4 and the pen at 5, so the width is 7 and the shift 2.
        return std::pair<float, float>(std::max(pen, right) - left, -left);
    };
    auto makeLine = [&](size_t b, size_t e, bool keepTrailingSpaces) {
        auto [width, shift] = measure(b, e, keepTrailingSpaces);
        return Line{b, e, width, shift};
    };

    size_t start = 0;
    const size_t n = _codePoints.size();
    // The test is <= so that text ending in a newline gets its last, empty line: "a\n" makes two
    // lines.
    while (start <= n) {
        size_t hardEnd = start;
        while (hardEnd < n && _codePoints[hardEnd] != '\n') ++hardEnd;
        if (wrapWidth <= 0.0f) {
            lines.push_back(makeLine(start, hardEnd, true));
        } else {
            size_t lineBegin = start;
            // Greedy wrapping: take glyphs until one does not fit, then go back to the last space.
            // With glyphs 10 wide and a wrap width of 35, "ab cd" overflows at 'c' (40), so the
            // lines are "ab" and "cd".
            while (true) {
                float pen = 0.0f;
                size_t i = lineBegin, lastBreak = SIZE_MAX;
                while (i < hardEnd) {
                    if (isSpace(_codePoints[i])) lastBreak = i;
                    float a = advanceOf(i, lineBegin);
                    // The first glyph of a line is accepted however wide it is, or a narrow width
                    // would loop forever. Spaces may hang past the edge, so they never start a new
                    // line.
                    if (pen + a > wrapWidth && i > lineBegin && !isSpace(_codePoints[i])) break;
                    pen += a;
                    ++i;
                }
                if (i >= hardEnd) {
                    lines.push_back(makeLine(lineBegin, hardEnd, true));
                    break;
                }
                // Break after the last space when there is one, else inside the word.
                size_t end = (lastBreak != SIZE_MAX && lastBreak > lineBegin) ? lastBreak : i;
                // Between words separated by two spaces the range still includes the first one, so
                // trailing spaces are left out of the measured width. A space at the very start of
                // the line is not used as a break, as that would give an empty line.
                lines.push_back(makeLine(lineBegin, end, false));
                lineBegin = end;
                while (lineBegin < hardEnd && isSpace(_codePoints[lineBegin])) ++lineBegin;
                if (lineBegin >= hardEnd) break;
            }
        }
        if (hardEnd >= n) break;
        start = hardEnd + 1;
    }
    // Empty text has passed through the loop once and left one empty line. Dropping it makes the
    // line count 0 and the measured size zero.
    if (n == 0) lines.clear();

    const float ascender = _atlas->ascender() * k;
    const float descender = _atlas->descender() * k;
    const float lineAdvance = _atlas->lineHeight() * k + _lineSpacing;
    const float pad = outline; // the outline reaches this far beyond the glyphs
    float textWidth = 0.0f;
    for (const Line& l : lines) textWidth = std::max(textWidth, l.width);
    // One line advance between each pair of baselines, plus the extent of a single line and the
    // outline above and below. Three lines with advance 20, ascender 15, descender -5 and pad 2
    // give 40 + 20 + 4 = 64.
    const float textHeight = lines.empty()
                                 ? 0.0f
                                 : (static_cast<float>(lines.size()) - 1.0f) * lineAdvance +
                                       (ascender - descender) + 2.0f * pad;
    const float boxWidth = _dimensions.width > 0.0f
                               ? _dimensions.width
                               : (lines.empty() ? 0.0f : textWidth + 2.0f * pad);
    const float boxHeight = _dimensions.height > 0.0f ? _dimensions.height : textHeight;

    // The y of the text's upper edge, with y pointing up. For a box 100 high and text 40 high it
    // is 100 for TOP, 70 for CENTER and 40 for BOTTOM. With a measured height all three agree.
    float top = boxHeight;
    if (_vAlignment == TextVAlignment::CENTER) top = (boxHeight + textHeight) * 0.5f;
    if (_vAlignment == TextVAlignment::BOTTOM) top = textHeight;

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float x = pad;
        // No pad is needed for centring, since the outline reaches equally far on both sides.
        if (_hAlignment == TextHAlignment::CENTER) x = (boxWidth - l.width) * 0.5f;
        if (_hAlignment == TextHAlignment::RIGHT) x = boxWidth - pad - l.width;
        const float baseline = top - pad - ascender - static_cast<float>(li) * lineAdvance;
        // The shift moves the pen right so that ink reaching left of it begins at x, not outside
        // the line.
        float pen = x + l.shift;
        // This walk must add up kerning and advances just as measure() does, or the glyphs would
        // drift from the width used for alignment.
        for (size_t i = l.begin; i < l.end; ++i) {
            if (i > l.begin) pen += _atlas->kerning(_codePoints[i - 1], _codePoints[i]) * k;
            const uint32_t cp = _codePoints[i];
            const FontAtlas::Glyph g = _atlas->metrics(cp);
            if (_outlineSize > 0 && g.outlineWidth > 0) {
                // The glyph's top is measured up from the baseline, so subtracting the height
                // gives the lower edge.
                Vec2 mn(pen + g.outlineLeft * k, baseline + (g.outlineTop - g.outlineHeight) * k);
                Vec2 mx(mn.x + g.outlineWidth * k, mn.y + g.outlineHeight * k);
                _quads.push_back({mn, mx, cp, true});
            }
            if (g.width > 0) {
                Vec2 mn(pen + g.left * k, baseline + (g.top - g.height) * k);
                Vec2 mx(mn.x + g.width * k, mn.y + g.height * k);
                _quads.push_back({mn, mx, cp, false});
            }
            pen += g.advance * k;
        }
    }
    _lineCount = lines.size();
    setContentSize(Size(boxWidth, boxHeight));
    // Outlines go behind every glyph, not just behind their own.
    std::stable_partition(_quads.begin(), _quads.end(), [](const Quad& q) { return q.outline; });
}

void Label::placePictures() {
    // Drawing a glyph may grow the atlas (every picture keeps its place) or start it over (the
    // pictures placed before are gone); then the glyphs are asked again, which a restart leaves
    // room for. Glyphs are drawn in the order of the text.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t versionBefore = _atlas->version();
        for (const Quad& q : _quads) _atlas->glyph(q.codePoint);
        // An unchanged version means that no glyph in this pass moved or removed another, so the
        // places can be looked up.
        if (_atlas->version() == versionBefore) break;
    }
    // Read after the loop, because a grown atlas has a new size and the coordinates are fractions
    // of it.
    const float atlasW = static_cast<float>(_atlas->textureWidth());
    const float atlasH = static_cast<float>(_atlas->textureHeight());
    for (Quad& q : _quads) {
        const FontAtlas::Glyph& g = _atlas->glyph(q.codePoint);
        const int x = q.outline ? g.ox : g.x, y = q.outline ? g.oy : g.y;
        const int w = q.outline ? g.outlineWidth : g.width;
        const int h = q.outline ? g.outlineHeight : g.height;
        q.inAtlas = q.outline ? g.outlineInAtlas : g.inAtlas;
        q.uvMin = Vec2(static_cast<float>(x) / atlasW, static_cast<float>(y) / atlasH);
        q.uvMax = Vec2(static_cast<float>(x + w) / atlasW, static_cast<float>(y + h) / atlasH);
    }
    // draw() compares this with the atlas's current version to notice changes made through other
    // labels.
    _atlasVersion = _atlas->version();
    _picturesPlaced = true;
}

void Label::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (!renderer || !_atlas || getDisplayedOpacity() == 0) return;
    if (_quads.empty()) return;
    // The null back end only counts what is submitted: the pictures are not needed there.
    // Elsewhere they are drawn now if they were not yet, and looked up again when another
    // label has grown or restarted the shared atlas since.
    const bool pictures = !renderer->isNull();
    if (pictures && (!_picturesPlaced || _atlas->version() != _atlasVersion)) placePictures();
    const Color3B tint = getDisplayedColor();
    const uint8_t opacity = getDisplayedOpacity();
    const Color4B fill = modulate(_textColor, tint, opacity);
    const Color4B outline = modulate(_outlineColor, tint, opacity);
    DrawState state;
    // Fetched after placePictures(), which may have made the atlas grow or start over.
    state.texture = _atlas->texture();

    _scratchVertices.clear();
    _scratchIndices.clear();
    auto flush = [&]() {
        if (!_scratchIndices.empty())
            renderer->submitTriangles(getGlobalZOrder(), state, _scratchVertices.data(),
                                      _scratchVertices.size(), _scratchIndices.data(),
                                      _scratchIndices.size());
        _scratchVertices.clear();
        _scratchIndices.clear();
    };
    for (const Quad& q : _quads) {
        // The null back end never looks pictures up, so inAtlas means nothing there and every quad
        // is counted.
        if (pictures && !q.inAtlas) continue;
        // Indices are 16 bits, so a batch holds at most 65536 vertices, or 16384 quads. The last
        // quad that fits has base 65532 and uses index 65535.
        if (_scratchVertices.size() + 4 > 65536) flush();
        const Color4B c = q.outline ? outline : fill;
        const auto base = static_cast<uint16_t>(_scratchVertices.size());
        // Corners go lower left, lower right, upper left, upper right. Quad y points up while
        // uvMin is the picture's top, so the lower corners take uvMax.y.
        _scratchVertices.push_back(
            Vertex{worldTransform.apply(q.min), c, Vec2(q.uvMin.x, q.uvMax.y)});
        _scratchVertices.push_back(
            Vertex{worldTransform.apply(Vec2(q.max.x, q.min.y)), c, Vec2(q.uvMax.x, q.uvMax.y)});
        _scratchVertices.push_back(
            Vertex{worldTransform.apply(Vec2(q.min.x, q.max.y)), c, Vec2(q.uvMin.x, q.uvMin.y)});
        _scratchVertices.push_back(
            Vertex{worldTransform.apply(q.max), c, Vec2(q.uvMax.x, q.uvMin.y)});
        // Two triangles that share the diagonal from the lower right to the upper left corner.
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            _scratchIndices.push_back(static_cast<uint16_t>(base + i));
    }
    flush();
}

} // namespace engine
