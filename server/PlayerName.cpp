/*
 * Filters a name one UTF-8 sequence at a time: the decoder gives the sequence's length and code
 * point, control characters are dropped and the rest copied byte for byte. Spaces are trimmed
 * last, so that those uncovered by a removal go too.
 */
#include "server/PlayerName.h"

#include <cstdint>

namespace server {

namespace {

// The length of the well-formed UTF-8 sequence starting at s[i] and its code point; 0 when
// the bytes there are not one (overlong forms and surrogates included).
size_t decodeUtf8(std::string_view s, size_t i, uint32_t* cp) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t n = 0;
    uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        *cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        *cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        *cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name is refused before its absent bytes are read.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return n;
}

bool isControl(uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
           cp == 0x200F || cp == 0xFEFF;
}

} // namespace

std::string cleanPlayerName(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        uint32_t cp = 0;
        const size_t n = decodeUtf8(raw, i, &cp);
        // Only one byte is skipped, so a good character after a broken lead survives: E2 41 still
        // yields A.
        if (n == 0) {
            ++i; // not UTF-8: the byte goes
            continue;
        }
        if (!isControl(cp)) out.append(raw.substr(i, n));
        i += n;
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

} // namespace server
