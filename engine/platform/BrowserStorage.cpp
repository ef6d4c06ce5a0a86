/*
 * Mounts a folder on IndexedDB and copies its files back there on request, one copy at a time.
 * mount() parks the ready callback and starts the load; when that ends, JavaScript calls
 * zorvo_storage_loaded, which takes the callback out and runs it. persist() and
 * zorvo_storage_persisted share the g_ flags to decide when a copy starts.
 */
#include "engine/platform/BrowserStorage.h"

#include <emscripten.h>

#include <cstdio>

namespace {

std::function<void(bool)>& readyCallback() {
    static std::function<void(bool)> callback;
    return callback;
}

int g_started = 0;
int g_finished = 0;
bool g_running = false;
// Set by a persist() that arrives during a copy; three such calls still lead to one further copy.
bool g_again = false;

EM_JS(void, mountIdbfs, (const char* dir), {
    var path = UTF8ToString(dir);
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.error('storage: cannot mount ' + path + ': ' + e);
        _zorvo_storage_loaded(0);
        return;
    }
    FS.syncfs(
        true, function(error) {
            if (error) console.error('storage: cannot read IndexedDB: ' + error);
            _zorvo_storage_loaded(error ? 0 : 1);
        });
});

EM_JS(void, syncIdbfs, (), {
    FS.syncfs(
        false, function(error) {
            if (error) console.error('storage: cannot write IndexedDB: ' + error);
            _zorvo_storage_persisted(error ? 0 : 1);
        });
});

void startPersist() {
    g_running = true;
    g_again = false;
    ++g_started;
    syncIdbfs();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void zorvo_storage_loaded(int ok) {
    // Moved out and the slot cleared before the call, so a callback that mounts again keeps its
    // new entry.
    std::function<void(bool)> ready = std::move(readyCallback());
    readyCallback() = nullptr;
    if (ready) ready(ok != 0);
}

EMSCRIPTEN_KEEPALIVE void zorvo_storage_persisted(int /*ok*/) {
    ++g_finished;
    g_running = false;
    if (g_again) startPersist();
}

} // extern "C"

namespace engine {

void BrowserStorage::mount(const std::string& dir, std::function<void(bool)> ready) {
    readyCallback() = std::move(ready);
    mountIdbfs(dir.c_str());
}

void BrowserStorage::persist() {
    if (g_running) {
        g_again = true;
        return;
    }
    startPersist();
}

int BrowserStorage::persistsStarted() {
    return g_started;
}

int BrowserStorage::persistsFinished() {
    return g_finished;
}

} // namespace engine
