#include "game/platform/MoPubWrapper.h"

#include "engine/platform/SettingsStore.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/platform/NativeCallbacks.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingPlatformBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int64_t START = 1'700'000'000;

class MoPubWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        User::resetToDefaults();
        MoPubWrapper::resetState();
        char pattern[] = "/tmp/zorvo-mopub-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        _store = std::make_unique<engine::SettingsStore>((_dir / "settings.json").string());
        _backend = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(_backend);
        User::START_TIME = static_cast<int32_t>(START);
    }
    void TearDown() override {
        PlatformServices::setBackend(nullptr);
        MoPubWrapper::resetState();
        User::resetToDefaults();
        Config::resetToDefaults();
        _store.reset();
        fs::remove_all(_dir);
    }
    // A returning player: the first-run check is done and says "not the first run".
    void notFirstRun() {
        _store->setBool("FIRST_PLAY", false);
        MoPubWrapper::_hasInterstitial = true;
    }
    bool canShowAfter(int64_t seconds) {
        return MoPubWrapper::canShowInterstitial(START + seconds, *_store);
    }

    fs::path _dir;
    std::unique_ptr<engine::SettingsStore> _store;
    std::shared_ptr<RecordingPlatformBackend> _backend;
};

TEST_F(MoPubWrapperTest, InitialAndIntervalDelaysAreStrict) {
    notFirstRun();
    struct Step {
        int64_t after; // seconds since start
        bool allowed;
    };
    // Initial delay 300 s, then at least 120 s between two: both bounds excluded.
    const Step steps[] = {{0, false},   {300, false}, {301, true},  {302, false},
                          {421, false}, {422, true},  {542, false}, {1000, true}};
    for (const Step& s : steps) {
        EXPECT_EQ(canShowAfter(s.after), s.allowed) << "t=" << s.after;
    }
    EXPECT_EQ(MoPubWrapper::last_interstitial_shown_time, 1000u);
}

TEST_F(MoPubWrapperTest, FirstRunNeverShowsAndIsReadOncePerProcess) {
    MoPubWrapper::_hasInterstitial = true;
    EXPECT_FALSE(canShowAfter(1000)); // no "FIRST_PLAY" yet: this is the first run
    EXPECT_TRUE(User::FIRST_PLAY);
    EXPECT_TRUE(User::LOADED_FIRST_PLAY);
    EXPECT_TRUE(_store->hasKey("FIRST_PLAY"));
    EXPECT_FALSE(_store->getBool("FIRST_PLAY", true)); // the next run is not the first
    EXPECT_FALSE(canShowAfter(2000));                  // not re-read within the process

    // The next process reads the stored false.
    User::LOADED_FIRST_PLAY = false;
    EXPECT_TRUE(canShowAfter(3000));
    EXPECT_FALSE(User::FIRST_PLAY);
}

TEST_F(MoPubWrapperTest, NeedsALoadedAndEnabledInterstitialButStillReadsTheFirstRun) {
    _store->setBool("FIRST_PLAY", false);
    EXPECT_FALSE(canShowAfter(1000)); // nothing loaded
    EXPECT_TRUE(User::LOADED_FIRST_PLAY);

    MoPubWrapper::_hasInterstitial = true;
    Config::INTERSTITIAL_ENABLED = false;
    EXPECT_FALSE(canShowAfter(1000));
    EXPECT_EQ(MoPubWrapper::last_interstitial_shown_time, 0u); // refusals record nothing

    Config::INTERSTITIAL_ENABLED = true;
    EXPECT_TRUE(canShowAfter(1000));
}

TEST_F(MoPubWrapperTest, ShowInterstitialGoesThroughOnlyWhenAllowed) {
    // The shared entry points use the wall clock; a start far in the past clears the delays.
    User::LOADED_FIRST_PLAY = true;
    User::FIRST_PLAY = false;
    User::START_TIME = static_cast<int32_t>(START - 100000);

    MoPubWrapper::showInterstitial(); // nothing loaded
    EXPECT_TRUE(_backend->calls.empty());

    MoPubHelper::nativeOnInterstitialLoaded();
    MoPubWrapper::showInterstitial();
    EXPECT_EQ(_backend->calls,
              (std::vector<RecordingPlatformBackend::Call>{{"showInterstitial", ""}}));
    EXPECT_FALSE(MoPubWrapper::_hasInterstitial);
}

TEST_F(MoPubWrapperTest, RewardedVideoShowsOnceAndReportsHowItEnded) {
    std::vector<std::pair<bool, int>> results;
    int loadedCalls = 0;
    MoPubWrapper::rewardedVideoCallback = [&](bool watched, int amount) {
        results.emplace_back(watched, amount);
    };
    MoPubWrapper::rewardedVideoLoaded = [&] { ++loadedCalls; };

    MoPubWrapper::showRewardedVideo(); // none loaded
    EXPECT_TRUE(_backend->calls.empty());

    MoPubHelper::nativeOnRewardedVideoLoaded();
    EXPECT_TRUE(MoPubWrapper::_hasRewardedVideo);
    EXPECT_EQ(loadedCalls, 1);
    MoPubWrapper::_completedVideo = true; // left over from an earlier video
    MoPubWrapper::showRewardedVideo();
    MoPubWrapper::showRewardedVideo(); // the same video is not shown twice
    EXPECT_EQ(_backend->calls.size(), 1u);
    EXPECT_FALSE(MoPubWrapper::_hasRewardedVideo);
    EXPECT_FALSE(MoPubWrapper::_completedVideo);

    MoPubHelper::nativeOnRewardedVideoClosed(); // closed early
    MoPubHelper::nativeOnRewardedVideoCompleted();
    MoPubHelper::nativeOnRewardedVideoClosed(); // watched to the end
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, 1}, {true, 1}}));

    MoPubWrapper::resetState(); // no callbacks installed: nothing to call, nothing breaks
    MoPubHelper::nativeOnRewardedVideoLoaded();
    MoPubHelper::nativeOnRewardedVideoClosed();
    EXPECT_TRUE(MoPubWrapper::_hasRewardedVideo);
}

TEST_F(MoPubWrapperTest, ACallbackMayReplaceItselfWhileRunning) {
    int calls = 0;
    MoPubWrapper::rewardedVideoCallback = [&](bool, int) {
        ++calls;
        MoPubWrapper::rewardedVideoCallback = nullptr;
    };
    MoPubHelper::nativeOnRewardedVideoClosed();
    MoPubHelper::nativeOnRewardedVideoClosed();
    EXPECT_EQ(calls, 1);
}

} // namespace
