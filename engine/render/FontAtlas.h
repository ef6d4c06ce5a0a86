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

// Glyphs of one TrueType font at one pixel size (and outline width). A glyph's metrics (advance,
// ink box, kerning) come from the font's tables alone, so text can be laid out without any
// pixels; its coverage pictures (the fill, and the outline when the atlas has a width) are
// rasterised into a coverage (A8) texture only when a glyph is first asked to be drawn, once.
// Code points the font lacks come from the cache's fallback font (one with CJK coverage) at the
// same nominal size on the same baseline; the line metrics are the main font's alone. The
// texture is made with the first picture; when it is full it grows, and when it cannot grow
// any more it is emptied and refilled with what is drawn next. Every such change bumps
// version(), so labels know to look their pictures up again.
class FontAtlas : public Ref {
public:
    struct Glyph {
        bool valid = false;   // the font has no picture for it when false (space, or missing)
        float advance = 0.0f; // pen advance in pixels
        // The fill picture's box: placement relative to the pen on the baseline (y up) and
        // its size in pixels. Empty for blank glyphs.
        float left = 0.0f, top = 0.0f;
        int width = 0, height = 0;
        // The outline picture's box, when the atlas has an outline width.
        float outlineLeft = 0.0f, outlineTop = 0.0f;
        int outlineWidth = 0, outlineHeight = 0;
        // Where the pictures are in the atlas (pixels, origin top-left), once they are drawn.
        // A picture that does not fit even the largest atlas is left out (drawn blank).
        bool inAtlas = false, outlineInAtlas = false;
        int x = 0, y = 0;
        int ox = 0, oy = 0;
    };

    ~FontAtlas() override;

    // The metrics of a code point's glyph, without rasterising it (its atlas places are those
    // of its last drawing, if any). Code points neither font has fall back to the replacement
    // glyph.
    const Glyph& metrics(uint32_t codePoint);
    // The glyph to draw: its pictures are rasterised into the atlas if they are not there.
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

    // Made blank with the first picture, or here when asked for before any.
    Texture2D* texture();
    uint32_t version() const { return _version; }
    // How many glyphs have had their pictures rasterised since the atlas was made (a glyph
    // drawn again after the atlas started over counts again).
    size_t rasterisedCount() const { return _rasterised; }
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
    Glyph measure(uint32_t codePoint) const;
    // Rasterises the glyph's pictures and copies them into the atlas.
    void rasterise(uint32_t codePoint, Glyph& g);
    // The outline picture from the fill's coverage (w x h).
    std::vector<uint8_t> renderOutline(const std::vector<uint8_t>& fill, int w, int h) const;
    // Copies a w x h coverage bitmap into free atlas space; false when it does not fit.
    bool copyIn(const uint8_t* bitmap, int w, int h, int& x, int& y);

    std::shared_ptr<FontFace> _face;
    std::shared_ptr<FontFace> _fallback; // null without one
    int _pixelSize = 0;
    int _outline = 0;
    float _ascender = 0.0f, _descender = 0.0f, _lineHeight = 0.0f;
    struct Entry {
        Glyph glyph;
        bool drawn = false; // its pictures were made since the atlas last started over
    };
    Entry& entry(uint32_t codePoint);

    std::unordered_map<uint32_t, Entry> _glyphs;
    // The code points whose pictures are in the atlas now.
    std::vector<uint32_t> _drawn;
    size_t _rasterised = 0;
    Texture2D* _texture = nullptr; // one reference
    int _atlasWidth = 0, _atlasHeight = 0;
    int _shelfX = 0, _shelfY = 0, _shelfHeight = 0;
    uint32_t _version = 0;
    bool _reportedFull = false;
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
    // What the atlases hold now, for frame traces: glyph pictures rasterised so far (a restart
    // does not take them back), the pixels of all their textures and the largest side.
    struct Stats {
        size_t atlases = 0;
        size_t rasterised = 0;
        size_t texturePixels = 0;
        int largestSide = 0;
    };
    Stats stats() const;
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
