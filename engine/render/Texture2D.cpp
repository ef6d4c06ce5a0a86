/*
 * Holds a picture's pixels or file path and turns them into a GL texture when glName() is first
 * asked for it. Creation and edits touch CPU memory and set _dirty; glName() then calls upload(),
 * which sends the whole picture or just the edited rows. The GL name is valid only with the
 * context generation stored beside it, so a new context leads to a fresh upload. File textures
 * free their pixels after uploading and read the file again when needed, while memory textures
 * keep theirs. A failed upload sets _failed, which stops retries until the pixels are changed or
 * the name has to be made anew.
 */
#include "engine/render/Texture2D.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/GLContext.h"
#include "engine/render/Image.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

size_t bytesPerPixel(Texture2D::Format f) {
    return f == Texture2D::Format::A8 ? 1 : 4;
}

// Nearest-neighbour resample: only used to make a repeat-wrapped picture power-of-two sized on
// GLES2 hardware that cannot repeat other sizes. Normalised coordinates keep their meaning.
std::vector<uint8_t> resample(const uint8_t* src, int w, int h, int nw, int nh, size_t bpp) {
    // Each target pixel takes the source pixel at its scaled position, rounded down, so the index
    // stays inside the source: 3 rows stretched to 4 read rows 0, 0, 1, 2. The product is taken in
    // 64 bits to avoid overflow.
    std::vector<uint8_t> out(static_cast<size_t>(nw) * nh * bpp);
    for (int y = 0; y < nh; ++y) {
        int sy = static_cast<int>(static_cast<int64_t>(y) * h / nh);
        for (int x = 0; x < nw; ++x) {
            int sx = static_cast<int>(static_cast<int64_t>(x) * w / nw);
            const uint8_t* s = src + (static_cast<size_t>(sy) * w + sx) * bpp;
            uint8_t* d = out.data() + (static_cast<size_t>(y) * nw + x) * bpp;
            for (size_t c = 0; c < bpp; ++c) d[c] = s[c];
        }
    }
    return out;
}

} // namespace

Texture2D* Texture2D::createWithImage(const Image& image) {
    if (image.empty()) return nullptr;
    return createWithData(image.data(), Format::RGBA8, image.width(), image.height());
}

// Copies the pixels, so the caller keeps its buffer. That buffer must hold width * height pixels
// in tightly packed rows: 4 bytes each for RGBA8, 1 for A8.
Texture2D* Texture2D::createWithData(const uint8_t* pixels, Format format, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || width > Image::MAX_DIMENSION ||
        height > Image::MAX_DIMENSION)
        return nullptr;
    auto* t = new Texture2D();
    t->_width = width;
    t->_height = height;
    t->_format = format;
    t->_pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * bytesPerPixel(format));
    t->_dirty = true;
    t->autorelease();
    return t;
}

// With decode the pixels are loaded now; without it just the size is read, and upload() decodes
// the file when the texture is first drawn.
Texture2D* Texture2D::createWithFile(const std::string& fullPath, bool decode) {
    auto* t = new Texture2D();
    t->_path = fullPath;
    bool ok = false;
    if (decode) {
        Image image;
        ok = image.initWithFile(fullPath);
        if (ok) {
            t->_width = image.width();
            t->_height = image.height();
            // Uploaded (and dropped) on first use; kept only until then.
            t->_pixels.assign(image.data(), image.data() + image.dataSize());
            t->_dirty = true;
        }
    } else {
        std::vector<uint8_t> bytes = FileUtils::shared().getDataFromFile(fullPath);
        ok = Image::readSize(bytes.data(), bytes.size(), t->_width, t->_height);
        if (!ok) std::fprintf(stderr, "texture: cannot measure '%s'\n", fullPath.c_str());
    }
    if (!ok) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

Texture2D::~Texture2D() {
    dropGLName();
}

// Zeroing _generation as well makes the next glName() take its new-context path, which marks the
// texture dirty and uploads it whole.
void Texture2D::dropGLName() {
    // Names of a context that is gone were freed with it; deleting them now could hit an
    // unrelated object of the current context.
    if (_name != 0 && _generation == glcontext::generation() && _generation != 0)
        glcontext::textures().destroy(_name);
    _name = 0;
    _generation = 0;
}

void Texture2D::setTexParameters(const TexParams& params) {
    if (params == _params) return;
    bool wrapChanged = params.wrapS != _params.wrapS || params.wrapT != _params.wrapT;
    _params = params;
    // Without a live name the parameters are merely stored; upload() applies them later.
    if (_name != 0 && _generation == glcontext::generation()) {
        // A repeat wrap may need a power-of-two copy, so a wrap change re-uploads.
        if (wrapChanged && !glcontext::hasExtension("GL_OES_texture_npot") &&
            !(isPowerOfTwo(_width) && isPowerOfTwo(_height))) {
            dropGLName();
        } else {
            // Sampling settings go to the bound texture, so the bind must come first.
            glcontext::textures().bind(_name);
            applyParams();
        }
    }
}

// Copies the current parameters and changes just the filters, so the wrap stays the same and no
// re-upload follows.
void Texture2D::setAntiAliasTexParameters() {
    TexParams p = _params;
    p.minFilter = p.magFilter = TextureFilter::Linear;
    setTexParameters(p);
}

void Texture2D::setAliasTexParameters() {
    TexParams p = _params;
    p.minFilter = p.magFilter = TextureFilter::Nearest;
    setTexParameters(p);
}

// Expects a buffer of the current size and format. Clearing _failed gives a texture whose last
// upload failed another try.
void Texture2D::updateData(const uint8_t* pixels) {
    if (!pixels) return;
    _pixels.assign(pixels, pixels + static_cast<size_t>(_width) * _height * bytesPerPixel(_format));
    _dirty = true;
    _rowsOnly = false;
    _failed = false;
}

void Texture2D::resetData(const uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    // The new size must be in place before updateData(), which works out the byte count from it.
    // The format does not change.
    _width = width;
    _height = height;
    dropGLName();
    updateData(pixels);
}

// Gives direct access to the pixels of a memory texture and marks the whole picture for upload.
// File textures get null, as their pixels are not kept. Write before the next glName(), and call
// again for later edits, since the upload clears the mark.
uint8_t* Texture2D::editPixels() {
    if (!_path.empty() || _pixels.empty()) return nullptr;
    _dirty = true;
    _rowsOnly = false;
    _failed = false;
    return _pixels.data();
}

// Like editPixels(), but marks a band of rows. The pointer is still to row 0 of the picture, not
// to the first edited row.
uint8_t* Texture2D::editRows(int first, int count) {
    if (!_path.empty() || _pixels.empty()) return nullptr;
    const int begin = std::clamp(first, 0, _height);
    // Keeps the band inside the picture: with height 10, first 8 and count 5 give rows 8 up to,
    // not including, 10.
    const int end = std::clamp(first + std::max(count, 0), begin, _height);
    if (!_dirty) {
        _rowsOnly = true;
        _dirtyFirst = begin;
        _dirtyEnd = end;
    } else if (_rowsOnly) {
        // Pending edits merge into one band, so rows 2-3 and 8-9 are sent as 2-9. If the whole
        // picture is already pending, neither branch runs and it stays whole.
        _dirtyFirst = std::min(_dirtyFirst, begin);
        _dirtyEnd = std::max(_dirtyEnd, end);
    }
    _dirty = true;
    _failed = false;
    return _pixels.data();
}

void Texture2D::applyParams() {
    glcontext::textures().sampling(
        _params.minFilter == TextureFilter::Nearest, _params.magFilter == TextureFilter::Nearest,
        _params.wrapS == TextureWrap::Repeat, _params.wrapT == TextureWrap::Repeat);
}

// Sends pending pixels to the live context. On failure _dirty stays set, and glName() records the
// failure.
bool Texture2D::upload() {
    if (_pixels.empty() && !_path.empty()) {
        Image image;
        if (!image.initWithFile(_path)) return false;
        _width = image.width();
        _height = image.height();
        _pixels.assign(image.data(), image.data() + image.dataSize());
    }
    if (_pixels.empty() || _width <= 0 || _height <= 0) return false;
    const int maxSize = glcontext::maxTextureSize();
    if (_width > maxSize || _height > maxSize) {
        std::fprintf(stderr, "texture: %dx%d exceeds the GL limit of %d ('%s')\n", _width, _height,
                     maxSize, _path.c_str());
        return false;
    }

    const size_t bpp = bytesPerPixel(_format);
    const glcontext::TextureCalls& gl = glcontext::textures();
    // Rows changed on a texture this context already holds whole: only they are sent. (A
    // repeat-wrapped picture copied to a power of two is never edited in rows.)
    if (_rowsOnly && _name != 0 && _generation == glcontext::generation() && gl.subImage) {
        // Cleared before sending, so if this update fails the next attempt sends the whole
        // picture.
        _rowsOnly = false;
        if (_dirtyEnd > _dirtyFirst) {
            gl.bind(_name);
            gl.subImage(_format == Format::A8, _dirtyFirst, _width, _dirtyEnd - _dirtyFirst,
                        _pixels.data() + static_cast<size_t>(_dirtyFirst) * _width * bpp);
            if (!gl.noError()) {
                std::fprintf(stderr, "texture: update of %dx%d failed ('%s')\n", _width,
                             _dirtyEnd - _dirtyFirst, _path.c_str());
                return false;
            }
            _uploadedBytes += static_cast<uint64_t>(_dirtyEnd - _dirtyFirst) * _width * bpp;
        }
        _dirty = false;
        return true;
    }
    _rowsOnly = false;
    const uint8_t* data = _pixels.data();
    const size_t bytes = static_cast<size_t>(_width) * _height * bpp;
    _opaqueWhite = _format == Format::RGBA8 &&
                   std::all_of(data, data + bytes, [](uint8_t b) { return b == 255; });
    int w = _width, h = _height;
    std::vector<uint8_t> pot;
    bool repeat = _params.wrapS == TextureWrap::Repeat || _params.wrapT == TextureWrap::Repeat;
    if (repeat && !(isPowerOfTwo(w) && isPowerOfTwo(h)) &&
        !glcontext::hasExtension("GL_OES_texture_npot")) {
        // The copy is stretched, not padded, so texture coordinates from 0 to 1 still span the
        // picture; 300x200 becomes 512x256 where the limit allows. _width and _height keep the
        // original size.
        int nw = std::min(nextPowerOfTwo(w), maxSize), nh = std::min(nextPowerOfTwo(h), maxSize);
        pot = resample(data, w, h, nw, nh, bpp);
        data = pot.data();
        w = nw;
        h = nh;
    }

    // A name already made in this context is reused, and its contents are replaced below.
    if (_name == 0 || _generation != glcontext::generation()) {
        _name = glcontext::textures().create();
        _generation = glcontext::generation();
    }
    gl.bind(_name);
    gl.image(_format == Format::A8, w, h, data);
    _uploadedBytes += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * bpp;
    applyParams();
    if (!gl.noError()) {
        std::fprintf(stderr, "texture: upload of %dx%d failed ('%s')\n", w, h, _path.c_str());
        return false;
    }
    // File textures can be read again if a new context needs them; keep memory ones.
    if (!_path.empty()) {
        _pixels.clear();
        _pixels.shrink_to_fit();
    }
    _dirty = false;
    return true;
}

// Returns a name ready to bind, uploading first if needed, or 0 when there is no context or the
// upload failed. It needs the context current, as it may make GL calls.
unsigned Texture2D::glName() {
    const uint32_t gen = glcontext::generation();
    if (gen == 0) return 0;
    if (_name != 0 && _generation == gen && !_dirty) return _name;
    // Names dropped by a wrap change or resetData() also come through here, because their
    // generation is 0.
    if (_generation != gen) {
        // A new context: the old name died with the old one.
        _name = 0;
        _generation = 0;
        _failed = false;
        if (!_path.empty() || !_pixels.empty()) _dirty = true;
    }
    // Keeps a broken texture from being read, uploaded and reported again on each call.
    if (_failed) return 0;
    if (!upload()) {
        _failed = true;
        return 0;
    }
    return _name;
}

} // namespace engine
