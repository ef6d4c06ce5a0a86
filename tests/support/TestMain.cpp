#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/ScratchDirectory.h"
#include "engine/platform/SettingsStore.h"
#include "game/online/SocketWrapper.h"
#include "support/ReservedPort.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Tests never open a window or an audio device, and never touch the real player data:
    // every test process gets a fresh writable directory of its own, removed when it ends.
    // The data home points inside it too, so that even a path that falls back to the one the
    // environment names (an override reset to "") stays in it.
    // OpenAL's "null" output plays into nothing, so that a test may open the device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    engine::ScratchDirectory scratch("zorvo-test");
    if (!scratch.created()) {
        std::perror("zorvo tests: cannot create a scratch directory");
        return 1;
    }
    setenv("XDG_DATA_HOME", (scratch.path() + "/data-home").c_str(), 1);
    engine::FileUtils::shared().setWritablePath(scratch.path());
    engine::SettingsStore::setSharedPath(scratch.path() + "/settings.json");
    // The built-in game server address would reach whatever runs there on this machine (a
    // developer's server, a leftover of an earlier run); a test that does not name its server
    // meets silence instead.
    SocketWrapper::SERV_ADDR = "127.0.0.1";
    SocketWrapper::SERV_PORT = testsupport::reservedSilentUdpPort();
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
