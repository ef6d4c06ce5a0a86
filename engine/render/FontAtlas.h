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

// Glyphs of one TrueType font at one pixel size (and outline width), rendered by FreeType on
// demand into a coverage (A8) texture. When the texture is full it grows; when it cannot grow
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

    // The glyph of a code point, rendering it if needed. Missing code points fall back to the
    // font's replacement glyph.
    const Glyph& glyph(uint32_t codePoint);
    // Kerning between two code points in pixels (0 when the font has none).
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
    bool init(std::shared_ptr<FontFace> face, int pixelSize, int outline);
    bool place(int w, int h, int& x, int& y);
    bool grow();
    void reset();
    Glyph render(uint32_t codePoint);

    std::shared_ptr<FontFace> _face;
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
    static FontAtlasCache& shared();
    // Null (with one stderr line) when the font cannot be found or read.
    FontAtlas* atlas(const std::string& fontFile, int pixelSize, int outline = 0);
    void purge();
    size_t count() const { return _atlases.size(); }
    ~FontAtlasCache();

private:
    std::map<std::tuple<std::string, int, int>, FontAtlas*> _atlases;
    std::map<std::string, std::shared_ptr<FontFace>> _faces;
};

} // namespace engine
