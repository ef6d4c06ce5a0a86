#include "engine/audio/SoundDecoder.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The decoder's own names stay inside this file.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

namespace engine {

namespace {

void fail(std::string* error, const std::string& why) {
    if (error) *error = why;
}

const char* describe(int code) {
    switch (code) {
    case VORBIS_outofmem:
        return "out of memory";
    case VORBIS_unexpected_eof:
        return "the file ends too early";
    case VORBIS_invalid_setup:
    case VORBIS_invalid_stream:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type:
    case VORBIS_cant_find_last_page:
    case VORBIS_seek_failed:
    case VORBIS_ogg_skeleton_not_supported:
    case VORBIS_missing_capture_pattern:
    case VORBIS_invalid_stream_structure_version:
        return "not an Ogg Vorbis stream";
    case VORBIS_invalid_api_mixing:
    case VORBIS_feature_not_supported:
    case VORBIS_too_many_channels:
    case VORBIS_file_open_failure:
    default:
        return "an Ogg Vorbis stream this decoder cannot read";
    }
}

// Walks the Ogg pages from the first to the last: true when they follow each other to the end
// of the data and the last one is marked as the stream's end. A file cut at a page boundary
// decodes cleanly, so this is what tells it from a whole one.
bool pagesReachTheEnd(const uint8_t* data, size_t size) {
    constexpr size_t HEADER = 27;
    constexpr uint8_t END_OF_STREAM = 0x04;
    size_t at = 0;
    bool ended = false;
    while (at < size) {
        if (size - at < HEADER || std::memcmp(data + at, "OggS", 4) != 0) return false;
        const size_t segments = data[at + 26];
        if (size - at < HEADER + segments) return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += data[at + HEADER + i];
        const size_t page = HEADER + segments + body;
        if (size - at < page) return false;
        ended = (data[at + 5] & END_OF_STREAM) != 0;
        at += page;
    }
    return ended;
}

} // namespace

bool SoundDecoder::decodeFile(const std::string& nameOrPath, DecodedSound& out,
                              std::string* error) {
    out = DecodedSound();
    const std::vector<uint8_t> bytes = FileUtils::shared().getDataFromFile(nameOrPath);
    if (bytes.empty()) {
        fail(error, "cannot read the file");
        return false;
    }
    return decode(bytes.data(), bytes.size(), out, error);
}

bool SoundDecoder::decode(const uint8_t* data, size_t size, DecodedSound& out, std::string* error) {
    out = DecodedSound();
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        fail(error, "no data");
        return false;
    }
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0 && !pagesReachTheEnd(data, size)) {
        fail(error, "the file ends too early");
        return false;
    }
    int code = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(data, static_cast<int>(size), &code, nullptr);
    if (!vorbis) {
        fail(error, describe(code));
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (info.channels < 1 || info.channels > 2 || info.sample_rate < 8000 ||
        info.sample_rate > 192000) {
        stb_vorbis_close(vorbis);
        fail(error, "only mono or stereo sounds at 8 to 192 kHz are played");
        return false;
    }
    // The length read from the last page is a hint for the buffer, never trusted for more than
    // the limit; decoding goes on until the stream itself ends.
    const size_t limit = static_cast<size_t>(MAX_SECONDS * info.sample_rate);
    const unsigned int length = stb_vorbis_stream_length_in_samples(vorbis);
    const size_t expected = length == 0xFFFFFFFFu || length > limit ? 0 : length;
    DecodedSound sound;
    sound.sampleRate = static_cast<int>(info.sample_rate);
    sound.channels = info.channels;
    sound.samples.reserve(expected * info.channels);
    constexpr int CHUNK_FRAMES = 4096;
    std::vector<short> chunk(static_cast<size_t>(CHUNK_FRAMES) * info.channels);
    for (;;) {
        const int frames = stb_vorbis_get_samples_short_interleaved(
            vorbis, info.channels, chunk.data(), static_cast<int>(chunk.size()));
        if (frames <= 0) break;
        sound.samples.insert(sound.samples.end(), chunk.begin(),
                             chunk.begin() + static_cast<ptrdiff_t>(frames) * info.channels);
        if (sound.frames() > limit) {
            stb_vorbis_close(vorbis);
            fail(error, "longer than the longest sound played");
            return false;
        }
    }
    // A stream that stops decoding before the last page says it ends was cut short (or broken
    // in between): refused, rather than played with a hole.
    const int lastError = stb_vorbis_get_error(vorbis);
    stb_vorbis_close(vorbis);
    if (sound.samples.empty()) {
        fail(error, lastError ? describe(lastError) : "no samples in the stream");
        return false;
    }
    if (expected > 0 && sound.frames() < expected) {
        fail(error, "the file ends too early");
        return false;
    }
    out = std::move(sound);
    return true;
}

} // namespace engine
