#pragma once

#include <cstdint>
#include <functional>

namespace engine {
class SettingsStore;
}

// Interstitial and rewarded-video adverts. Availability arrives through the native callbacks;
// the game only asks and shows.
class MoPubWrapper {
public:
    inline static bool _hasInterstitial = false;
    inline static bool _hasRewardedVideo = false;
    inline static bool _completedVideo = false;
    // Seconds since start-up (User::START_TIME) when the last interstitial was let through.
    inline static uint32_t last_interstitial_shown_time = 0;

    // Called when a rewarded video closes: (watched to the end, amount). Set by the Part that
    // shows the video, before each video.
    inline static std::function<void(bool, int)> rewardedVideoCallback;
    // Called when a rewarded video becomes available; set by screens with a video button.
    inline static std::function<void()> rewardedVideoLoaded;

    // Shows an interstitial only when canShowInterstitial() allows it.
    static void showInterstitial();
    // Shows a rewarded video only when one is loaded; each video is shown once.
    static void showRewardedVideo();

    // Whether an interstitial may be shown now. The first call of the process reads whether this
    // is the first run ("FIRST_PLAY", true when absent) into User::FIRST_PLAY and stores false
    // for the next run. Then: an interstitial must be loaded and enabled, more than
    // INTERSTITIAL_INITIAL_DELAY seconds must have passed since start-up, this must not be the
    // first run, and more than INTERSTITIAL_INTERVAL_DELAY seconds must have passed since the
    // last one. A true answer counts as showing one now.
    static bool canShowInterstitial();
    // The same with the time (Unix seconds) and the store given.
    static bool canShowInterstitial(int64_t nowUnixSeconds, engine::SettingsStore& store);

    static void onInterstitialLoaded();
    static void onRewardedVideoLoaded();

    // Back to the start-up state, callbacks included (tests).
    static void resetState();
};
