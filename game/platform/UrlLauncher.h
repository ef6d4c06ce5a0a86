#pragma once

#include <string>
#include <string_view>

// Opens links outside the game (engine::openExternalUrl: xdg-open on the desktop, a new tab in
// the browser). Refuses an empty URL or one that starts with '-' (it would read as an option);
// false too when nothing could be started.
bool launchUrl(const std::string& url);

// text with every byte other than letters, digits and "-._~" percent-encoded, so that it stays
// one query value whatever it holds.
std::string percentEncode(std::string_view text);
