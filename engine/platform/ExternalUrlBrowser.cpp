#include "engine/platform/ExternalUrl.h"

#include <emscripten.h>

namespace engine {

namespace {

// A new tab that cannot reach back into the game's page. With "noopener" the browser never
// says whether the tab opened, so the opener link is cut by hand; a blocked pop-up is null.
EM_JS(int, openTab, (const char* url), {
    var opened = window.open(UTF8ToString(url), "_blank");
    if (!opened) return 0;
    opened.opener = null;
    return 1;
});

} // namespace

bool openExternalUrl(const std::string& url) {
    return openTab(url.c_str()) != 0;
}

} // namespace engine
