#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "support/Screenshot.h"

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
    // Rules and menus report their sounds through the shared engine; suites stay silent.
    engine::AudioEngine::shared().disable();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // Objects a test autoreleased without stepping a frame are freed here, so the leak checker
    // of the sanitizer build reports only real leaks.
    engine::AutoreleasePool::shared().drain();
    if (result == 0) testsupport::removeScratchDirectories();
    return result;
}
