#pragma once

#include <string>
#include <string_view>

namespace server {

// A name as a client sent it, made safe to show every other player: control characters go
// (C0 and DEL, C1, line and paragraph separators, and the bidirectional overrides that would
// turn the text around), and so does every byte that is not part of well-formed UTF-8.
// Leading and trailing spaces are trimmed. An empty result stays empty; clients show their
// stand-in name for it.
std::string cleanPlayerName(std::string_view raw);

} // namespace server
