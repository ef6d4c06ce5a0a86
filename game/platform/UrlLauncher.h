#pragma once

#include <string>
#include <string_view>

// Opens links in the desktop's browser through xdg-open, started directly (never through a
// shell) with the URL as its one argument. Returns false when xdg-open could not be started.
bool launchUrl(const std::string& url);

// text with every byte other than letters, digits and "-._~" percent-encoded, so that it stays
// one query value whatever it holds.
std::string percentEncode(std::string_view text);
