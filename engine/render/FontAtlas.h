#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace engine {

class Texture2D;
class FontFace;

// Glyphs of one TrueType font at one pixel size (and outline width), rasterised on demand into
// a coverage (A8) texture. Code points the font lacks come from the cache's fallback font (one
// with CJK coverage) at the same nominal size on the same baseline; the line metrics are the
// main font's alone. When the texture is full it grows; when it cannot grow
// any more it is emptied and refilled with what is asked next. Every such change bumps
// version(), so labels know to lay themselves out again.
class FontAtlas : public Ref {
public:
    struct Glyph {
        bool valid = false;   // the font has no picture for it when false (space, or missing)
        float advance = 0.0f; // pen advance in pixels
        // The fill picture: placement relative to the pen on the baseline (y up) and its
        // rectangle in the atlas (pixels, origin top-left). Empty for blank glyphs.
        float left = 0.0f, top = 0.0f;
        int x = 0, y = 0, width = 0, height = 0;
        // The outline picture, when the atlas has an outline width.
        float outlineLeft = 0.0f, outlineTop = 0.0f;
        int ox = 0, oy = 0, outlineWidth = 0, outlineHeight = 0;
    };

    ~FontAtlas() override;

    // The glyph of a code point, rendering it if needed. Code points neither font has fall back
    // to the replacement glyph.
    const Glyph& glyph(uint32_t codePoint);
    // True when the font or its fallback has a glyph of its own for the code point.
    bool hasGlyph(uint32_t codePoint) const;
    // Kerning between two code points in whole pixels (0 when the font has none, and between
    // glyphs of different fonts).
    float kerning(uint32_t left, uint32_t right);

    // Line metrics in pixels: ascender above the baseline, descender below (negative), and
    // the distance between baselines.
    float ascender() const { return _ascender; }
    float descender() const { return _descender; }
    float lineHeight() const { return _lineHeight; }
    int pixelSize() const { return _pixelSize; }
    int outlineSize() const { return _outline; }

    Texture2D* texture() const { return _texture; }
    uint32_t version() const { return _version; }
    int textureWidth() const { return _atlasWidth; }
    int textureHeight() const { return _atlasHeight; }

private:
    friend class FontAtlasCache;
    FontAtlas() = default;
    // Where a code point's picture comes from: a face and its glyph index there.
    struct Source {
        const FontFace* face;
        int index;
    };
    bool init(std::shared_ptr<FontFace> face, std::shared_ptr<FontFace> fallback, int pixelSize,
              int outline);
    bool place(int w, int h, int& x, int& y);
    bool grow();
    void reset();
    Source source(uint32_t codePoint) const;
    Glyph render(uint32_t codePoint);
    // The outline picture from the fill's coverage (w x h, its top-left at left, top).
    void renderOutline(const std::vector<uint8_t>& fill, int w, int h, int left, int top, Glyph& g);
    // Copies a w x h coverage bitmap into free atlas space and says where it went.
    void copyIn(const uint8_t* bitmap, int w, int h, int& x, int& y, int& width, int& height);

    std::shared_ptr<FontFace> _face;
    std::shared_ptr<FontFace> _fallback; // null without one
    int _pixelSize = 0;
    int _outline = 0;
    float _ascender = 0.0f, _descender = 0.0f, _lineHeight = 0.0f;
    std::unordered_map<uint32_t, Glyph> _glyphs;
    Texture2D* _texture = nullptr; // one reference
    int _atlasWidth = 0, _atlasHeight = 0;
    int _shelfX = 0, _shelfY = 0, _shelfHeight = 0;
    uint32_t _version = 0;
    bool _reportedFull = false;
    bool _placementFailed = false;
};

// Atlases by font file, pixel size and outline width; fonts are read once per file.
class FontAtlasCache {
public:
    // The font glyphs missing from every other font come from, found through the search paths.
    static constexpr const char* DEFAULT_FALLBACK_FONT = "DroidSansFallback.ttf";

    static FontAtlasCache& shared();
    // Null (with one stderr line) when the font cannot be found or read.
    FontAtlas* atlas(const std::string& fontFile, int pixelSize, int outline = 0);
    void purge();
    size_t count() const { return _atlases.size(); }
    // Another fallback font ("" for none); the atlases made so far are dropped. A fallback that
    // cannot be found is reported once and the fonts go on without it.
    void setFallbackFont(const std::string& fontFile);
    const std::string& fallbackFont() const { return _fallbackName; }
    ~FontAtlasCache();

private:
    std::shared_ptr<FontFace> loadFace(const std::string& fullPath);
    std::shared_ptr<FontFace> fallbackFace();

    std::map<std::tuple<std::string, int, int>, FontAtlas*> _atlases;
    std::map<std::string, std::shared_ptr<FontFace>> _faces;
    std::string _fallbackName = DEFAULT_FALLBACK_FONT;
    std::shared_ptr<FontFace> _fallback;
    bool _fallbackLooked = false;
};

} // namespace engine
