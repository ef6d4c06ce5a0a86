/*
 * Passes native events into the static state of MoPubWrapper and Share and runs the handlers set
 * there; with no handler set, a share result or a closed video goes unreported.
 */
#include "game/platform/NativeCallbacks.h"

#include "game/platform/MoPubWrapper.h"
#include "game/platform/Share.h"

void ShareActionHelper::nativeOnMessengerFound() {
    Share::hasMessenger = true;
}

void ShareActionHelper::nativeOnWhatsAppFound() {
    Share::hasWhatsApp = true;
}

void ShareActionHelper::nativeOnShareSucceed() {
    // Runs a copy, so the handler may replace or clear Share::onShare while it is executing.
    if (std::function<void(bool)> onShare = Share::onShare) onShare(true);
}

void ShareActionHelper::nativeOnShareFailed() {
    if (std::function<void(bool)> onShare = Share::onShare) onShare(false);
}

void MoPubHelper::nativeOnInterstitialLoaded() {
    MoPubWrapper::onInterstitialLoaded();
}

void MoPubHelper::nativeOnRewardedVideoLoaded() {
    MoPubWrapper::onRewardedVideoLoaded();
}

void MoPubHelper::nativeOnRewardedVideoCompleted() {
    MoPubWrapper::_completedVideo = true;
}

void MoPubHelper::nativeOnRewardedVideoClosed() {
    if (std::function<void(bool, int)> closed = MoPubWrapper::rewardedVideoCallback) {
        // The flag is true only if completion was reported since showRewardedVideo() last cleared
        // it.
        closed(MoPubWrapper::_completedVideo, 1);
    }
}
