#pragma once

#include <string>

namespace engine {

// Puts text on the system clipboard. False where there is no clipboard to write (no window
// up, or the system refused); nothing else happens then.
bool setClipboardText(const std::string& text);

} // namespace engine
