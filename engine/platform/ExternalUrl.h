#pragma once

#include <string>

namespace engine {

// Opens a link outside the game: the desktop's browser (xdg-open, started directly, never
// through a shell, with the URL as its one argument) or, in a browser page, a new tab. False
// when that could not be started. Callers check what the URL may be.
bool openExternalUrl(const std::string& url);

} // namespace engine
