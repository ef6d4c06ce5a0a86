#pragma once

#include <functional>
#include <string>

namespace engine {

// The player's files in the browser: a folder of the virtual file system backed by the page's
// IndexedDB (IDBFS). Files written there live in memory until persist() hands them to
// IndexedDB, which keeps them across reloads and closed tabs.
class BrowserStorage {
public:
    // Mounts `dir` and fills it from IndexedDB; `ready(true)` runs once the files are there,
    // `ready(false)` when IndexedDB cannot be used (a private window that refuses it): the
    // folder then works for this visit only.
    static void mount(const std::string& dir, std::function<void(bool)> ready);
    // Hands what changed to IndexedDB. Calls made while a hand-over runs are folded into one
    // more after it, so the last state always lands.
    static void persist();
    // Hand-overs started and finished (the page's tests wait for them to be equal).
    static int persistsStarted();
    static int persistsFinished();
};

} // namespace engine
