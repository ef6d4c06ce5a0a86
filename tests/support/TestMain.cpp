#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Tests never open a window or an audio device, and never touch the real player data:
    // every suite gets a fresh writable directory of its own.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/zorvo-test-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) {
        engine::FileUtils::shared().setWritablePath(dir);
        engine::SettingsStore::setSharedPath(std::string(dir) + "/settings.json");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
