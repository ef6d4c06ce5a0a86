/*
 * Checks the thin layer between game code and the platform in both directions. Calls on the store,
 * share, leaderboard and notification facades must reach the installed backend, which records each
 * as a name and an argument. Native callbacks travel the other way and end in the static flags and
 * the onShare target of Share. PlatformServices holds the one current backend, so the fixture
 * installs a fresh recorder for each test and removes it afterwards.
 */
#include "game/platform/NativeCallbacks.h"
#include "game/platform/NotificationHelper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/PlayServicesWrapper.h"
#include "game/platform/PlayStoreHelper.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/platform/Share.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Call = RecordingPlatformBackend::Call;

class PlatformServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The messenger flags and onShare are static, so a value left by an earlier test would
        // upset the checks that start from false.
        Share::resetState();
        _backend = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(_backend);
    }
    void TearDown() override {
        PlatformServices::setBackend(nullptr);
        Share::resetState();
    }
    std::shared_ptr<RecordingPlatformBackend> _backend;
};

TEST_F(PlatformServicesTest, FacadesCallTheMatchingHelperMethod) {
    _backend->versionCode = 12;
    PlayStoreHelper::sendToPlayStore();
    PlayStoreHelper::sendToPlayStoreWithID("other.game");
    // A null id is passed on as an empty string, so the backend still gets the call.
    PlayStoreHelper::sendToPlayStoreWithID(nullptr);
    EXPECT_EQ(PlayStoreHelper::getAppVersionCode(), 12);
    Share::share(Share::SYSTEM);
    Share::share(Share::WHATSAPP);
    Share::share(Share::MESSENGER);
    // A value outside the enum must be ignored: the expected list goes from shareMessenger
    // straight to the score.
    Share::share(static_cast<Share::Platform>(3)); // no such platform
    PlayServicesWrapper::updateScore(4321);
    PlayServicesWrapper::openLeaderboard();
    NotificationHelper::scheduleNotification();

    // Comparing the whole list also fixes the order and catches extra calls, which separate checks
    // for each name would miss.
    EXPECT_EQ(_backend->calls, (std::vector<Call>{{"sendToPlayStore", ""},
                                                  {"sendToPlayStoreWithID", "other.game"},
                                                  {"sendToPlayStoreWithID", ""},
                                                  {"getAppVersionCode", ""},
                                                  {"shareSystem", ""},
                                                  {"shareWhatsApp", ""},
                                                  {"shareMessenger", ""},
                                                  {"updateLeaderboardScore", "4321"},
                                                  {"showLeaderboard", ""},
                                                  {"scheduleNotification", ""}}));
}

TEST_F(PlatformServicesTest, ShareCallbacksSetFlagsAndReportToTheTarget) {
    // resetState has left onShare without a target, so the callback has to cope with that.
    ShareActionHelper::nativeOnShareSucceed(); // no target: nothing happens
    ShareActionHelper::nativeOnMessengerFound();
    EXPECT_TRUE(Share::hasMessenger);
    EXPECT_FALSE(Share::hasWhatsApp);
    ShareActionHelper::nativeOnWhatsAppFound();
    EXPECT_TRUE(Share::hasWhatsApp);

    std::vector<bool> results;
    Share::onShare = [&](bool ok) { results.push_back(ok); };
    ShareActionHelper::nativeOnShareSucceed();
    ShareActionHelper::nativeOnShareFailed();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(PlatformServicesTest, WithoutABackendEverythingIsANoOp) {
    PlatformServices::setBackend(nullptr);
    PlayStoreHelper::sendToPlayStore();
    Share::share(Share::SYSTEM);
    PlayServicesWrapper::updateScore(1);
    // With no backend to ask, the version code falls back to a constant, not to the recorder's
    // value.
    EXPECT_EQ(PlayStoreHelper::getAppVersionCode(), DESKTOP_VERSION_CODE);
    // The recorder outlives its removal through the fixture's own reference, so its list can still
    // be read here.
    EXPECT_TRUE(_backend->calls.empty());
}

} // namespace
