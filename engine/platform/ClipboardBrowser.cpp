#include "engine/platform/Clipboard.h"

#include <emscripten.h>

namespace engine {

namespace {

// The asynchronous clipboard API answers later; a refusal (no user gesture, no permission)
// is only known then, so the call reports that the text was handed over.
EM_JS(int, writeClipboard, (const char* text), {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function(){});
    return 1;
});

} // namespace

bool setClipboardText(const std::string& text) {
    return writeClipboard(text.c_str()) != 0;
}

} // namespace engine
