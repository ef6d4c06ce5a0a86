#include "game/platform/UrlLauncher.h"

#include "engine/platform/ExternalUrl.h"

bool launchUrl(const std::string& url) {
    // "--" is not understood by xdg-open; a URL that starts with '-' is refused instead of being
    // taken as an option.
    if (url.empty() || url.front() == '-') return false;
    return engine::openExternalUrl(url);
}

std::string percentEncode(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}
