/*
 * Decodes PNG and JPEG bytes into an RGBA8 buffer, encodes that buffer as PNG, and gives
 * bounds-checked access to its pixels. The stb libraries do the coding and are compiled into this
 * unit with their own file access switched off, so bytes come in through FileUtils and go out
 * through writeFileAtomically. The init methods check their input before they touch a member, so a
 * failed call leaves the former picture in place. Once one succeeds, _pixels holds exactly width *
 * height * 4 bytes, and the rest of the class indexes on that basis.
 */
#include "engine/render/Image.h"

#include "engine/platform/FileUtils.h"

#include <cstdio>
#include <cstring>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Same bound as MAX_DIMENSION, so stb refuses an oversized picture before it allocates the pixels;
// change the two together.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace engine {

bool Image::initWithFile(const std::string& nameOrPath) {
    std::vector<uint8_t> bytes = FileUtils::shared().getDataFromFile(nameOrPath);
    if (bytes.empty()) {
        std::fprintf(stderr, "image: cannot read '%s'\n", nameOrPath.c_str());
        return false;
    }
    if (!initWithEncodedData(bytes.data(), bytes.size())) {
        // The decoder's reason is short ("bad zlib header", "not enough pixels"...).
        const char* reason = stbi_failure_reason();
        std::fprintf(stderr, "image: cannot decode '%s' (%s)\n", nameOrPath.c_str(),
                     reason ? reason : "not a picture");
        return false;
    }
    return true;
}

bool Image::initWithEncodedData(const uint8_t* data, size_t size) {
    // stb takes the length as an int, so a larger size would turn negative in the cast below.
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    int w = 0, h = 0, channels = 0;
    // STBI_rgb_alpha forces four bytes per pixel whatever the file holds; channels receives the
    // file's own count and is not used.
    stbi_uc* decoded =
        stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, STBI_rgb_alpha);
    if (!decoded) return false;
    bool ok = w > 0 && h > 0 && w <= MAX_DIMENSION && h <= MAX_DIMENSION;
    if (ok) {
        _width = w;
        _height = h;
        _pixels.assign(decoded, decoded + static_cast<size_t>(w) * h * 4);
    }
    // _pixels has its own copy by now, so stb's buffer is released whether or not the size was
    // accepted.
    stbi_image_free(decoded);
    return ok;
}

// The caller must supply width * height * 4 readable bytes, since the length cannot be checked
// here, and they must not lie inside this picture's own _pixels.
bool Image::initWithRGBA(const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return false;
    _width = width;
    _height = height;
    _pixels.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    return true;
}

bool Image::initWithColor(int width, int height, const Color4B& color) {
    if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) return false;
    _width = width;
    _height = height;
    _pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < _pixels.size(); i += 4) {
        _pixels[i] = color.r;
        _pixels[i + 1] = color.g;
        _pixels[i + 2] = color.b;
        _pixels[i + 3] = color.a;
    }
    return true;
}

std::vector<uint8_t> Image::encodePNG() const {
    std::vector<uint8_t> out;
    if (empty()) return out;
    // The encoder hands the file over in pieces; they are gathered in one buffer.
    auto append = [](void* context, void* bytes, int size) {
        auto* buffer = static_cast<std::vector<uint8_t>*>(context);
        const auto* begin = static_cast<const uint8_t*>(bytes);
        if (size > 0) buffer->insert(buffer->end(), begin, begin + size);
    };
    // The last argument is the row stride: rows are packed with no padding. A failed encode may
    // already have appended some pieces, so they are cleared to keep "empty" meaning failure.
    if (!stbi_write_png_to_func(append, &out, _width, _height, 4, _pixels.data(), _width * 4))
        out.clear();
    return out;
}

bool Image::saveToPNG(const std::string& fullPath) const {
    if (empty()) {
        std::fprintf(stderr, "image: nothing to save to '%s'\n", fullPath.c_str());
        return false;
    }
    // The whole PNG is built in memory first, so a failed encode leaves any existing file alone.
    std::vector<uint8_t> bytes = encodePNG();
    if (bytes.empty()) {
        std::fprintf(stderr, "image: PNG encoding failed for '%s'\n", fullPath.c_str());
        return false;
    }
    if (!writeFileAtomically(fullPath, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "image: cannot write '%s'\n", fullPath.c_str());
        return false;
    }
    return true;
}

// width and height are written only on success; a caller's values survive a failure.
bool Image::readSize(const uint8_t* data, size_t size, int& width, int& height) {
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > MAX_DIMENSION || h > MAX_DIMENSION) return false;
    width = w;
    height = h;
    return true;
}

Color4B Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    // Four bytes per pixel, row by row: in a picture 10 wide, pixel (3, 2) starts at byte (2 * 10
    // + 3) * 4 = 92.
    const uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

void Image::setPixel(int x, int y, const Color4B& color) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void Image::flipVertically() {
    const size_t row = static_cast<size_t>(_width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places and
    // row 2 stays; an empty picture skips the loop.
    for (int y = 0; y < _height / 2; ++y) {
        uint8_t* a = &_pixels[static_cast<size_t>(y) * row];
        uint8_t* b = &_pixels[static_cast<size_t>(_height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

} // namespace engine
