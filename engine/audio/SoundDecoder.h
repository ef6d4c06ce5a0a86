#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A whole sound in memory: 16-bit samples, channels interleaved.
struct DecodedSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    // Sample frames (one sample per channel).
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    size_t bytes() const { return samples.size() * sizeof(int16_t); }
};

// Decodes Ogg Vorbis files, the one sound format the game ships, the same way on every target:
// the device back ends only play what this hands them.
class SoundDecoder {
public:
    // Longer sounds are refused rather than decoded: a corrupt header must not ask for
    // gigabytes.
    static constexpr double MAX_SECONDS = 600.0;

    // Reads through the search paths (or a full path). False, with *error saying why, when the
    // file is missing, is not Ogg Vorbis or breaks off before its end; `out` is left empty then.
    static bool decodeFile(const std::string& nameOrPath, DecodedSound& out, std::string* error);
    static bool decode(const uint8_t* data, size_t size, DecodedSound& out, std::string* error);
};

} // namespace engine
