#include "engine/render/FontAtlas.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

constexpr int PADDING = 2;           // empty pixels around every glyph: no bleeding when filtered
constexpr int MAX_ATLAS_SIDE = 4096; // larger than this, the atlas starts over instead
constexpr uint32_t REPLACEMENT = 0xFFFD;

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

} // namespace

// One font file in memory, shared by the atlases of all its sizes.
class FontFace {
public:
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
    std::vector<uint8_t> bytes; // FreeType reads from it for the face's whole life
    FT_Face face = nullptr;
    std::string path;
    int pixelSize = 0; // the size the face is set to now

    // Atlases of several sizes share the face; each sets its size before asking for glyphs.
    void useSize(int size) {
        if (size == pixelSize) return;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) pixelSize = size;
    }
};

FontAtlasCache& FontAtlasCache::shared() {
    // One per thread: worlds stepped on several threads (a game server's rooms) load and look
    // up what they draw without sharing the maps; a client has only its main thread.
    thread_local FontAtlasCache cache;
    return cache;
}

FontAtlasCache::~FontAtlasCache() {
    purge();
}

void FontAtlasCache::purge() {
    for (auto& [key, atlas] : _atlases) atlas->release();
    _atlases.clear();
    _faces.clear();
}

FontAtlas* FontAtlasCache::atlas(const std::string& fontFile, int pixelSize, int outline) {
    const std::string full = FileUtils::shared().fullPathForFilename(fontFile);
    if (full.empty()) {
        std::fprintf(stderr, "font: '%s' not found\n", fontFile.c_str());
        return nullptr;
    }
    pixelSize = std::clamp(pixelSize, 1, 1024);
    outline = std::clamp(outline, 0, 64);
    auto key = std::make_tuple(full, pixelSize, outline);
    auto it = _atlases.find(key);
    if (it != _atlases.end()) return it->second;

    std::shared_ptr<FontFace>& face = _faces[full];
    if (!face) {
        auto loaded = std::make_shared<FontFace>();
        loaded->path = full;
        loaded->bytes = FileUtils::shared().getDataFromFile(full);
        if (!library() || loaded->bytes.empty() ||
            FT_New_Memory_Face(library(), loaded->bytes.data(),
                               static_cast<FT_Long>(loaded->bytes.size()), 0, &loaded->face) != 0) {
            loaded->face = nullptr;
            _faces.erase(full);
            std::fprintf(stderr, "font: '%s' is not a font FreeType can read\n", full.c_str());
            return nullptr;
        }
        FT_Select_Charmap(loaded->face, FT_ENCODING_UNICODE);
        face = loaded;
    }
    auto* atlas = new FontAtlas();
    if (!atlas->init(face, pixelSize, outline)) {
        atlas->release();
        std::fprintf(stderr, "font: '%s' cannot be sized to %d pixels\n", full.c_str(), pixelSize);
        return nullptr;
    }
    _atlases.emplace(key, atlas);
    return atlas;
}

FontAtlas::~FontAtlas() {
    safeRelease(_texture);
}

bool FontAtlas::init(std::shared_ptr<FontFace> face, int pixelSize, int outline) {
    _face = std::move(face);
    _pixelSize = pixelSize;
    _outline = outline;
    _face->useSize(pixelSize);
    if (_face->pixelSize != pixelSize) return false;
    const FT_Size_Metrics& m = _face->face->size->metrics;
    _ascender = static_cast<float>(m.ascender) / 64.0f;
    _descender = static_cast<float>(m.descender) / 64.0f;
    _lineHeight = static_cast<float>(m.height) / 64.0f;
    if (_lineHeight <= 0.0f) _lineHeight = _ascender - _descender;
    // Room for a dozen or so glyphs to start with; it grows when needed.
    _atlasWidth = _atlasHeight =
        std::clamp(nextPowerOfTwo((pixelSize + 2 * outline + PADDING) * 4), 256, MAX_ATLAS_SIDE);
    reset();
    return _texture != nullptr;
}

void FontAtlas::reset() {
    std::vector<uint8_t> blank(static_cast<size_t>(_atlasWidth) * _atlasHeight, 0);
    if (!_texture) {
        _texture = Texture2D::createWithData(blank.data(), Texture2D::Format::A8, _atlasWidth,
                                             _atlasHeight);
        if (_texture) _texture->retain();
    } else {
        _texture->resetData(blank.data(), _atlasWidth, _atlasHeight);
    }
    _glyphs.clear();
    _shelfX = _shelfY = _shelfHeight = 0;
    ++_version;
}

bool FontAtlas::grow() {
    if (_atlasWidth >= MAX_ATLAS_SIDE && _atlasHeight >= MAX_ATLAS_SIDE) return false;
    const int newWidth = _atlasWidth < _atlasHeight ? _atlasWidth * 2 : _atlasWidth;
    const int newHeight = _atlasWidth < _atlasHeight ? _atlasHeight : _atlasHeight * 2;
    // Taller first: existing glyphs keep their pixel rectangles when rows are only added.
    std::vector<uint8_t> pixels(static_cast<size_t>(newWidth) * newHeight, 0);
    const uint8_t* old = _texture->editPixels();
    for (int y = 0; y < _atlasHeight && old; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * newWidth],
                    old + static_cast<size_t>(y) * _atlasWidth, static_cast<size_t>(_atlasWidth));
    _atlasWidth = newWidth;
    _atlasHeight = newHeight;
    _texture->resetData(pixels.data(), newWidth, newHeight);
    ++_version;
    return true;
}

bool FontAtlas::place(int w, int h, int& x, int& y) {
    const int pw = w + PADDING, ph = h + PADDING;
    for (;;) {
        if (pw > _atlasWidth) {
            if (!grow()) return false;
            continue;
        }
        if (_shelfX + pw > _atlasWidth) {
            _shelfY += _shelfHeight;
            _shelfX = 0;
            _shelfHeight = 0;
        }
        if (_shelfY + ph <= _atlasHeight) break;
        if (!grow()) return false;
    }
    x = _shelfX + PADDING / 2;
    y = _shelfY + PADDING / 2;
    _shelfX += pw;
    _shelfHeight = std::max(_shelfHeight, ph);
    return true;
}

FontAtlas::Glyph FontAtlas::render(uint32_t codePoint) {
    Glyph g;
    FT_Face face = _face->face;
    _face->useSize(_pixelSize);
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0 && codePoint != REPLACEMENT) index = FT_Get_Char_Index(face, REPLACEMENT);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return g;
    g.valid = true;
    g.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;

    FT_Glyph picture = nullptr;
    if (FT_Get_Glyph(face->glyph, &picture) != 0) return g;

    auto blit = [this](FT_Glyph source, bool stroke, float& left, float& top, int& x, int& y,
                       int& w, int& h) {
        FT_Glyph copy = nullptr;
        if (FT_Glyph_Copy(source, &copy) != 0) return;
        if (stroke && copy->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Stroker stroker = nullptr;
            if (FT_Stroker_New(library(), &stroker) == 0) {
                FT_Stroker_Set(stroker, static_cast<FT_Fixed>(_outline) * 64,
                               FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                FT_Glyph_StrokeBorder(&copy, stroker, 0, 1);
                FT_Stroker_Done(stroker);
            }
        }
        if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(copy);
            const FT_Bitmap& bm = bitmapGlyph->bitmap;
            const int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
            int px = 0, py = 0;
            const bool placed = bw > 0 && bh > 0 && place(bw, bh, px, py);
            if (bw > 0 && bh > 0 && !placed) _placementFailed = true;
            if (placed) {
                uint8_t* pixels = _texture->editPixels();
                for (int row = 0; row < bh && pixels; ++row) {
                    const uint8_t* src = bm.buffer + row * bm.pitch;
                    std::memcpy(pixels + static_cast<size_t>(py + row) * _atlasWidth + px, src,
                                static_cast<size_t>(bw));
                }
                left = static_cast<float>(bitmapGlyph->left);
                top = static_cast<float>(bitmapGlyph->top);
                x = px;
                y = py;
                w = bw;
                h = bh;
            }
        }
        FT_Done_Glyph(copy);
    };
    blit(picture, false, g.left, g.top, g.x, g.y, g.width, g.height);
    if (_outline > 0)
        blit(picture, true, g.outlineLeft, g.outlineTop, g.ox, g.oy, g.outlineWidth,
             g.outlineHeight);
    FT_Done_Glyph(picture);
    return g;
}

const FontAtlas::Glyph& FontAtlas::glyph(uint32_t codePoint) {
    auto it = _glyphs.find(codePoint);
    if (it != _glyphs.end()) return it->second;
    _placementFailed = false;
    Glyph g = render(codePoint);
    if (_placementFailed) {
        // Full at the largest size: start over with only what is asked from now on. Labels see
        // the new version and lay themselves out again.
        reset();
        _placementFailed = false;
        g = render(codePoint);
        if (_placementFailed && !_reportedFull) {
            std::fprintf(stderr, "font: a %d-pixel glyph does not fit the atlas; drawn blank\n",
                         _pixelSize);
            _reportedFull = true;
        }
    }
    return _glyphs.emplace(codePoint, g).first->second;
}

float FontAtlas::kerning(uint32_t left, uint32_t right) {
    FT_Face face = _face->face;
    if (!FT_HAS_KERNING(face)) return 0.0f;
    _face->useSize(_pixelSize);
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_DEFAULT, &k) != 0)
        return 0.0f;
    return static_cast<float>(k.x) / 64.0f;
}

} // namespace engine
