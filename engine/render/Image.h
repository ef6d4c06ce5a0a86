#pragma once

#include "engine/base/Math.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// An RGBA8 picture in memory, rows top first. Decodes PNG (and JPEG) files, writes PNG.
class Image {
public:
    // Pictures larger than this on either side are refused rather than allocated.
    static constexpr int MAX_DIMENSION = 16384;

    Image() = default;

    // Reads and decodes a file, by full path or by resource name through the search paths.
    bool initWithFile(const std::string& nameOrPath);
    // Decodes an encoded picture held in memory.
    bool initWithEncodedData(const uint8_t* data, size_t size);
    // Copies width * height RGBA pixels, rows top first.
    bool initWithRGBA(const uint8_t* rgba, int width, int height);
    // A picture of one colour.
    bool initWithColor(int width, int height, const Color4B& color);

    // Writes a PNG, replacing the file atomically. False (with one stderr line) on failure.
    bool saveToPNG(const std::string& fullPath) const;
    // The PNG bytes of the picture; empty on failure.
    std::vector<uint8_t> encodePNG() const;

    // Reads only the size from an encoded picture's header.
    static bool readSize(const uint8_t* data, size_t size, int& width, int& height);

    bool empty() const { return _width == 0 || _height == 0; }
    int width() const { return _width; }
    int height() const { return _height; }
    const uint8_t* data() const { return _pixels.data(); }
    uint8_t* data() { return _pixels.data(); }
    size_t dataSize() const { return _pixels.size(); }

    // Pixel access for tests and tools; x from the left, y from the top. Out of range reads
    // give transparent black and writes are ignored.
    Color4B pixel(int x, int y) const;
    void setPixel(int x, int y, const Color4B& color);
    // Turns the picture upside down (GL reads rows bottom first).
    void flipVertically();

private:
    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
};

} // namespace engine
