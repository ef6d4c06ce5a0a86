/*
 * Walks strings one UTF-8 character at a time, for counting, cutting and filtering text.
 * sequenceLength does the checking and the other functions step by its result. Where it returns 0,
 * counting and cutting advance a single byte, so malformed text cannot stall a loop, while
 * printable drops that byte.
 */
#include "engine/ui/Utf8.h"

#include <cstdint>

namespace engine::utf8 {

size_t sequenceLength(const std::string& s, size_t i) {
    if (i >= s.size()) return 0;
    const auto b0 = static_cast<uint8_t>(s[i]);
    size_t len = 0;
    // The smallest code point that needs this many bytes; anything below it is an overlong form,
    // such as C0 80 for 0.
    uint32_t cp = 0, min = 0;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

size_t length(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        const size_t len = sequenceLength(s, i);
        i += len ? len : 1;
    }
    return n;
}

std::string truncate(const std::string& s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) {
        const size_t len = sequenceLength(s, i);
        i += len ? len : 1;
    }
    return s.substr(0, i);
}

std::string truncateBytes(const std::string& s, size_t maxBytes) {
    size_t i = 0;
    while (i < s.size()) {
        const size_t len = sequenceLength(s, i);
        const size_t next = i + (len ? len : 1);
        // Stops before the character that would pass the limit: a two-byte character after one
        // ASCII byte is left out when maxBytes is 2.
        if (next > maxBytes) break;
        i = next;
    }
    return s.substr(0, i);
}

bool popBack(std::string& s) {
    if (s.empty()) return false;
    // Walk back over continuation bytes to the lead byte of the last character.
    size_t i = s.size() - 1;
    size_t back = 0;
    // A character has at most three continuation bytes, so the walk never needs to go further.
    while (i > 0 && back < 3 && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    // The sequence must reach exactly to the end of the string.
    if (sequenceLength(s, i) == s.size() - i)
        s.erase(i);
    else
        s.pop_back(); // not a whole character: drop one stray byte
    return true;
}

std::string printable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = sequenceLength(s, i);
        if (len == 0) {
            ++i;
            continue;
        }
        const auto b0 = static_cast<uint8_t>(s[i]);
        // Control characters are single bytes here; longer sequences are kept whole.
        if (len > 1 || (b0 >= 0x20 && b0 != 0x7F)) out.append(s, i, len);
        i += len;
    }
    return out;
}

} // namespace engine::utf8
