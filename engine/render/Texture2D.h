#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Image;

enum class TextureFilter : uint8_t { Linear, Nearest };
enum class TextureWrap : uint8_t { Clamp, Repeat };

struct TexParams {
    TextureFilter minFilter = TextureFilter::Linear;
    TextureFilter magFilter = TextureFilter::Linear;
    TextureWrap wrapS = TextureWrap::Clamp;
    TextureWrap wrapT = TextureWrap::Clamp;
    bool operator==(const TexParams& o) const {
        return minFilter == o.minFilter && magFilter == o.magFilter && wrapS == o.wrapS &&
               wrapT == o.wrapT;
    }
};

// A picture on the GPU. Texture coordinates run with the picture's rows: v = 0 is the top row.
//
// The texture keeps what it needs to upload itself again: the file it came from, or a copy of
// its pixels when it was made from memory. Upload happens on first use in a GL context, so a
// texture made while only the null back end exists (or before the window) still draws later.
class Texture2D : public Ref {
public:
    enum class Format : uint8_t {
        RGBA8, // colour pictures
        A8,    // coverage only: glyph atlases
    };

    // Autoreleased textures, or null when the input is unusable.
    static Texture2D* createWithImage(const Image& image);
    static Texture2D* createWithData(const uint8_t* pixels, Format format, int width, int height);
    // A texture that loads the file at `fullPath` when it is first drawn. `decode` false only
    // measures the picture (the null back end); true decodes it now so that errors show early.
    static Texture2D* createWithFile(const std::string& fullPath, bool decode);

    ~Texture2D() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const {
        return Size(static_cast<float>(_width), static_cast<float>(_height));
    }
    Format getFormat() const { return _format; }
    const std::string& getPath() const { return _path; }

    void setTexParameters(const TexParams& params);
    const TexParams& getTexParameters() const { return _params; }
    // Linear filtering (smooth when scaled) / nearest (crisp pixels).
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // Replaces all pixels (same size and format). Glyph atlases call it as they fill.
    void updateData(const uint8_t* pixels);
    // Replaces pixels and size (an atlas that grew).
    void resetData(const uint8_t* pixels, int width, int height);
    // Direct access to a memory texture's pixels (null for file textures); the texture is
    // uploaded again before it is next drawn. Glyph atlases write new glyphs through it.
    uint8_t* editPixels();
    // The same for rows [first, first + count) alone: when nothing else changed since the last
    // upload, only those rows are sent again (a glyph added to a large atlas).
    uint8_t* editRows(int first, int count);

    // The GL name in the current context, uploading on first use. 0 when there is no GL
    // context or the picture cannot be loaded (then it draws as nothing, once reported).
    unsigned glName();

    // True when its last upload was a colour picture of opaque white pixels only: drawn with
    // a colour it shows just that colour, which the renderer draws without sampling it.
    bool isOpaqueWhite() const { return _opaqueWhite; }

    // Bytes of pixels handed to GL by every texture of the process so far (frame traces).
    static uint64_t uploadedBytes() { return _uploadedBytes; }

private:
    Texture2D() = default;
    bool upload();
    void applyParams();
    void dropGLName();

    int _width = 0;
    int _height = 0;
    Format _format = Format::RGBA8;
    TexParams _params;
    std::string _path;            // source file, or empty for memory textures
    std::vector<uint8_t> _pixels; // memory textures (and files decoded while no GL exists)
    unsigned _name = 0;
    uint32_t _generation = 0; // context generation _name belongs to
    bool _dirty = false;      // pixels changed since upload
    // Only rows [_dirtyFirst, _dirtyEnd) changed since an upload in this generation.
    bool _rowsOnly = false;
    int _dirtyFirst = 0, _dirtyEnd = 0;
    bool _failed = false; // upload failed in this generation; don't retry every frame
    bool _opaqueWhite = false;
    inline static uint64_t _uploadedBytes = 0;
};

} // namespace engine
