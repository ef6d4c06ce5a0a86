#include "engine/render/FontAtlas.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

namespace {

constexpr int PADDING = 2;           // empty pixels around every glyph: no bleeding when filtered
constexpr int MAX_ATLAS_SIDE = 4096; // larger than this, the atlas starts over instead
constexpr uint32_t REPLACEMENT = 0xFFFD;
constexpr int SOFT_KERNING_SIZE = 25;

// d[i] = min(d[i], length[i] + beyond), four at a time where the processor has the
// instructions (the runs never overlap: a distance field and a table of lengths).
void spreadRun(float* __restrict d, const float* __restrict length, int count, float beyond) {
    int i = 0;
#ifdef __SSE2__
    // minps(a, b) is a < b ? a : b lane by lane, exactly std::min(b, a).
    const __m128 add = _mm_set1_ps(beyond);
    for (; i + 4 <= count; i += 4) {
        const __m128 spread = _mm_add_ps(_mm_loadu_ps(length + i), add);
        _mm_storeu_ps(d + i, _mm_min_ps(spread, _mm_loadu_ps(d + i)));
    }
#endif
    for (; i < count; ++i) d[i] = std::min(d[i], length[i] + beyond);
}

} // namespace

// One font file in memory, shared by the atlases of all its sizes. The rasteriser reads the
// bytes in place for the face's whole life.
class FontFace {
public:
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    std::string path;

    bool load(const std::string& fullPath) {
        path = fullPath;
        bytes = FileUtils::shared().getDataFromFile(fullPath);
        if (bytes.empty()) return false;
        const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
        return offset >= 0 && stbtt_InitFont(&info, bytes.data(), offset) != 0;
    }
    // Pixels per font unit when the em square is `pixelSize` pixels: the nominal size, as
    // font sizes are meant everywhere else.
    float scale(int pixelSize) const {
        return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
    }
    int glyphIndex(uint32_t codePoint) const {
        return stbtt_FindGlyphIndex(&info, static_cast<int>(codePoint));
    }
};

std::shared_ptr<FontFace> FontAtlasCache::loadFace(const std::string& fullPath) {
    auto it = _faces.find(fullPath);
    if (it != _faces.end()) return it->second;
    auto face = std::make_shared<FontFace>();
    if (!face->load(fullPath)) {
        std::fprintf(stderr, "font: '%s' is not a TrueType font that can be read\n",
                     fullPath.c_str());
        return nullptr;
    }
    _faces.emplace(fullPath, face);
    return face;
}

std::shared_ptr<FontFace> FontAtlasCache::fallbackFace() {
    if (_fallbackLooked) return _fallback;
    _fallbackLooked = true;
    if (_fallbackName.empty()) return nullptr;
    const std::string full = FileUtils::shared().fullPathForFilename(_fallbackName);
    if (full.empty()) {
        std::fprintf(stderr, "font: fallback font '%s' not found; missing glyphs show as boxes\n",
                     _fallbackName.c_str());
        return nullptr;
    }
    _fallback = loadFace(full);
    return _fallback;
}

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
    _fallback.reset();
    _fallbackLooked = false;
}

FontAtlasCache::Stats FontAtlasCache::stats() const {
    Stats s;
    s.atlases = _atlases.size();
    for (const auto& [key, atlas] : _atlases) {
        s.rasterised += atlas->rasterisedCount();
        s.texturePixels += static_cast<size_t>(atlas->textureWidth()) *
                           static_cast<size_t>(atlas->textureHeight());
        s.largestSide = std::max({s.largestSide, atlas->textureWidth(), atlas->textureHeight()});
    }
    return s;
}

void FontAtlasCache::setFallbackFont(const std::string& fontFile) {
    if (fontFile == _fallbackName) return;
    purge();
    _fallbackName = fontFile;
}

FontAtlas* FontAtlasCache::atlas(const std::string& fontFile, int pixelSize, int outline) {
    const std::string full = FileUtils::shared().resolvedPathFor(fontFile);
    if (full.empty()) {
        std::fprintf(stderr, "font: '%s' not found\n", fontFile.c_str());
        return nullptr;
    }
    pixelSize = std::clamp(pixelSize, 1, 1024);
    outline = std::clamp(outline, 0, 64);
    auto key = std::make_tuple(full, pixelSize, outline);
    auto it = _atlases.find(key);
    if (it != _atlases.end()) return it->second;

    std::shared_ptr<FontFace> face = loadFace(full);
    if (!face) return nullptr;
    std::shared_ptr<FontFace> fallback = fallbackFace();
    if (fallback == face) fallback.reset();
    auto* atlas = new FontAtlas();
    if (!atlas->init(face, fallback, pixelSize, outline)) {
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

bool FontAtlas::init(std::shared_ptr<FontFace> face, std::shared_ptr<FontFace> fallback,
                     int pixelSize, int outline) {
    _face = std::move(face);
    _fallback = std::move(fallback);
    _pixelSize = pixelSize;
    _outline = outline;
    const float scale = _face->scale(pixelSize);
    if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&_face->info, &ascent, &descent, &gap);
    // Whole pixels, so that baselines land on the pixel grid: the ascender rounded up, the
    // descender down, the line distance to the nearest.
    _ascender = std::ceil(static_cast<float>(ascent) * scale);
    _descender = std::floor(static_cast<float>(descent) * scale);
    _lineHeight = std::round(static_cast<float>(ascent - descent + gap) * scale);
    if (_lineHeight <= 0.0f) _lineHeight = _ascender - _descender;
    // Room for a dozen or so glyphs to start with; it grows when needed.
    _atlasWidth = _atlasHeight =
        std::clamp(nextPowerOfTwo((pixelSize + 2 * outline + PADDING) * 4), 256, MAX_ATLAS_SIDE);
    reset();
    return true;
}

Texture2D* FontAtlas::texture() {
    if (!_texture) {
        std::vector<uint8_t> blank(static_cast<size_t>(_atlasWidth) * _atlasHeight, 0);
        _texture = Texture2D::createWithData(blank.data(), Texture2D::Format::A8, _atlasWidth,
                                             _atlasHeight);
        if (_texture) _texture->retain();
    }
    return _texture;
}

void FontAtlas::reset() {
    if (_texture) {
        std::vector<uint8_t> blank(static_cast<size_t>(_atlasWidth) * _atlasHeight, 0);
        _texture->resetData(blank.data(), _atlasWidth, _atlasHeight);
    }
    // The metrics stay; only the pictures are gone.
    for (uint32_t codePoint : _drawn) {
        Entry& e = _glyphs[codePoint];
        e.drawn = false;
        e.glyph.inAtlas = e.glyph.outlineInAtlas = false;
        e.glyph.x = e.glyph.y = e.glyph.ox = e.glyph.oy = 0;
    }
    _drawn.clear();
    _shelfX = _shelfY = _shelfHeight = 0;
    ++_version;
}

bool FontAtlas::grow() {
    if (_atlasWidth >= MAX_ATLAS_SIDE && _atlasHeight >= MAX_ATLAS_SIDE) return false;
    const int newWidth = _atlasWidth < _atlasHeight ? _atlasWidth * 2 : _atlasWidth;
    const int newHeight = _atlasWidth < _atlasHeight ? _atlasHeight : _atlasHeight * 2;
    // Taller first: existing glyphs keep their pixel rectangles when rows are only added.
    std::vector<uint8_t> pixels(static_cast<size_t>(newWidth) * newHeight, 0);
    const uint8_t* old = _texture ? _texture->editPixels() : nullptr;
    for (int y = 0; y < _atlasHeight && old; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * newWidth],
                    old + static_cast<size_t>(y) * _atlasWidth, static_cast<size_t>(_atlasWidth));
    _atlasWidth = newWidth;
    _atlasHeight = newHeight;
    if (_texture) _texture->resetData(pixels.data(), newWidth, newHeight);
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

FontAtlas::Source FontAtlas::source(uint32_t codePoint) const {
    if (int index = _face->glyphIndex(codePoint)) return {_face.get(), index};
    if (_fallback)
        if (int index = _fallback->glyphIndex(codePoint)) return {_fallback.get(), index};
    if (codePoint != REPLACEMENT) return source(REPLACEMENT);
    // Neither font has a replacement character: the main font's missing-glyph box.
    return {_face.get(), 0};
}

bool FontAtlas::hasGlyph(uint32_t codePoint) const {
    return _face->glyphIndex(codePoint) != 0 ||
           (_fallback && _fallback->glyphIndex(codePoint) != 0);
}

bool FontAtlas::copyIn(const uint8_t* bitmap, int w, int h, int& x, int& y) {
    if (!texture()) return false;
    int px = 0, py = 0;
    if (!place(w, h, px, py)) return false;
    // Only these rows are sent again: a large atlas is not uploaded whole for one glyph.
    uint8_t* pixels = _texture->editRows(py, h);
    for (int row = 0; row < h && pixels; ++row)
        std::memcpy(pixels + static_cast<size_t>(py + row) * _atlasWidth + px,
                    bitmap + static_cast<size_t>(row) * w, static_cast<size_t>(w));
    x = px;
    y = py;
    return true;
}

FontAtlas::Glyph FontAtlas::measure(uint32_t codePoint) const {
    Glyph g;
    const Source src = source(codePoint);
    const stbtt_fontinfo* info = &src.face->info;
    const float scale = src.face->scale(_pixelSize);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(info, src.index, &advance, &bearing);
    g.valid = true;
    // Whole-pixel advances keep every glyph of a line on the same sub-pixel phase.
    g.advance = std::round(static_cast<float>(advance) * scale);
    if (stbtt_IsGlyphEmpty(info, src.index)) return g;

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(info, src.index, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return g;
    g.left = static_cast<float>(x0);
    g.top = static_cast<float>(-y0);
    g.width = w;
    g.height = h;
    if (_outline > 0) {
        // The outline reaches its width and one pixel of its soft edge beyond the fill.
        const int pad = _outline + 1;
        g.outlineLeft = static_cast<float>(x0 - pad);
        g.outlineTop = static_cast<float>(-y0 + pad);
        g.outlineWidth = w + 2 * pad;
        g.outlineHeight = h + 2 * pad;
    }
    return g;
}

void FontAtlas::rasterise(uint32_t codePoint, Glyph& g) {
    const Source src = source(codePoint);
    const float scale = src.face->scale(_pixelSize);
    const int w = g.width, h = g.height;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    stbtt_MakeGlyphBitmap(&src.face->info, coverage.data(), w, h, w, scale, scale, src.index);
    std::vector<uint8_t> outline;
    if (_outline > 0) outline = renderOutline(coverage, w, h);
    ++_rasterised;
    // Full at the largest size: start over with only what is drawn from now on. Labels see
    // the new version and look their pictures up again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        g.inAtlas = copyIn(coverage.data(), w, h, g.x, g.y);
        g.outlineInAtlas =
            _outline > 0 && copyIn(outline.data(), g.outlineWidth, g.outlineHeight, g.ox, g.oy);
        if (g.inAtlas && (_outline == 0 || g.outlineInAtlas)) return;
        if (attempt == 0) reset();
    }
    if (!_reportedFull) {
        std::fprintf(stderr, "font: a %d-pixel glyph does not fit the atlas; drawn blank\n",
                     _pixelSize);
        _reportedFull = true;
    }
}

// The outline picture is the glyph grown by the outline width with round corners. A pixel's
// distance to the glyph is estimated from the coverage of the edge pixels near it (an edge
// runs through a half-covered pixel's centre, half a pixel beyond a fully covered one's), and
// it gets the fraction of itself the grown shape covers. Only edge pixels spread distances, so
// the cost follows the glyph's perimeter times the outline's area, not its whole area. The
// disc is kept as one run of offsets per row, so that spreading is a minimum over contiguous
// memory (at large sizes a glyph has thousands of edge pixels and the disc a thousand offsets).
std::vector<uint8_t> FontAtlas::renderOutline(const std::vector<uint8_t>& fill, int w,
                                              int h) const {
    const int r = _outline;
    const int pad = r + 1;
    const int ow = w + 2 * pad, oh = h + 2 * pad;
    // Within a row the offsets inside the disc are one run [-half, half] (the length grows
    // with |dx|); lengths holds each run's lengths from its left end.
    struct Run {
        ptrdiff_t start; // from the centre pixel to the run's left end, in the distance field
        int count;
        size_t first; // into lengths
    };
    std::vector<Run> disc;
    std::vector<float> lengths;
    for (int dy = -pad; dy <= pad; ++dy) {
        int half = -1;
        for (int dx = 0; dx <= pad; ++dx)
            if (std::sqrt(static_cast<float>(dx * dx + dy * dy)) <= static_cast<float>(pad))
                half = dx;
        if (half < 0) continue;
        disc.push_back({static_cast<ptrdiff_t>(dy) * ow - half, 2 * half + 1, lengths.size()});
        for (int dx = -half; dx <= half; ++dx)
            lengths.push_back(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
    }
    constexpr float FAR = 1e9f;
    std::vector<float> distance(static_cast<size_t>(ow) * oh, FAR);
    auto at = [&](int x, int y) { return fill[static_cast<size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t c = at(x, y);
            if (c == 0) continue;
            const size_t centre = static_cast<size_t>(y + pad) * ow + (x + pad);
            const bool inner = c == 255 && x > 0 && y > 0 && x + 1 < w && y + 1 < h &&
                               at(x - 1, y) == 255 && at(x + 1, y) == 255 && at(x, y - 1) == 255 &&
                               at(x, y + 1) == 255;
            if (inner) {
                distance[centre] = -0.5f;
                continue;
            }
            const float beyond = 0.5f - static_cast<float>(c) / 255.0f;
            for (const Run& run : disc)
                spreadRun(distance.data() + static_cast<ptrdiff_t>(centre) + run.start,
                          lengths.data() + run.first, run.count, beyond);
        }
    std::vector<uint8_t> coverage(distance.size());
    const float reach = static_cast<float>(r) + 0.5f;
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Only the rim between wholly outside and wholly inside needs rounding.
        const float inside = reach - distance[i];
        coverage[i] = inside <= 0.0f   ? 0
                      : inside >= 1.0f ? 255
                                       : static_cast<uint8_t>(std::lround(inside * 255.0f));
    }
    return coverage;
}

FontAtlas::Entry& FontAtlas::entry(uint32_t codePoint) {
    auto it = _glyphs.find(codePoint);
    if (it != _glyphs.end()) return it->second;
    return _glyphs.emplace(codePoint, Entry{measure(codePoint), false}).first->second;
}

const FontAtlas::Glyph& FontAtlas::metrics(uint32_t codePoint) {
    return entry(codePoint).glyph;
}

const FontAtlas::Glyph& FontAtlas::glyph(uint32_t codePoint) {
    Entry& e = entry(codePoint);
    if (!e.drawn) {
        e.drawn = true;
        if (e.glyph.width > 0) {
            rasterise(codePoint, e.glyph);
            _drawn.push_back(codePoint);
        }
    }
    return e.glyph;
}

float FontAtlas::kerning(uint32_t left, uint32_t right) {
    const Source a = source(left), b = source(right);
    // Pairs across the two fonts have no kerning; the pair table ('kern') is what is read.
    if (a.face != b.face || !a.face->info.kern) return 0.0f;
    const int k = stbtt__GetGlyphKernInfoAdvance(&a.face->info, a.index, b.index);
    if (k == 0) return 0.0f;
    float pixels = static_cast<float>(k) * a.face->scale(_pixelSize);
    // Below 25 pixels, whole-pixel kerning would pull letters into each other: it is softened
    // in proportion to the size.
    if (_pixelSize < SOFT_KERNING_SIZE)
        pixels *= static_cast<float>(_pixelSize) / static_cast<float>(SOFT_KERNING_SIZE);
    return std::round(pixels);
}

} // namespace engine
