#include "game/platform/MoPubWrapper.h"

#include "engine/platform/Clock.h"
#include "engine/platform/SettingsStore.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/platform/PlatformBackend.h"

void MoPubWrapper::showInterstitial() {
    if (!canShowInterstitial()) return;
    _hasInterstitial = false;
    PlatformServices::backend().showInterstitial();
}

void MoPubWrapper::showRewardedVideo() {
    if (!_hasRewardedVideo) return;
    _hasRewardedVideo = false;
    _completedVideo = false;
    PlatformServices::backend().showRewardedVideo();
}

namespace {

void readFirstPlayOnce(engine::SettingsStore& store) {
    if (User::LOADED_FIRST_PLAY) return;
    User::LOADED_FIRST_PLAY = true;
    User::FIRST_PLAY = store.getBool("FIRST_PLAY", true);
    store.setBool("FIRST_PLAY", false);
}

bool allowedAt(int64_t nowUnixSeconds) {
    if (!MoPubWrapper::_hasInterstitial || !Config::INTERSTITIAL_ENABLED) return false;
    // Unsigned on purpose: the interval test below then stays right across a wrap.
    uint32_t t = static_cast<uint32_t>(nowUnixSeconds - User::START_TIME);
    if (t <= Config::INTERSTITIAL_INITIAL_DELAY || User::FIRST_PLAY ||
        t - MoPubWrapper::last_interstitial_shown_time <= Config::INTERSTITIAL_INTERVAL_DELAY) {
        return false;
    }
    MoPubWrapper::last_interstitial_shown_time = t;
    return true;
}

} // namespace

bool MoPubWrapper::canShowInterstitial() {
    // The shared store is only opened when the first-run state is still to be read.
    if (!User::LOADED_FIRST_PLAY) readFirstPlayOnce(engine::SettingsStore::shared());
    return allowedAt(engine::clock::unixSeconds());
}

bool MoPubWrapper::canShowInterstitial(int64_t nowUnixSeconds, engine::SettingsStore& store) {
    readFirstPlayOnce(store);
    return allowedAt(nowUnixSeconds);
}

void MoPubWrapper::onInterstitialLoaded() {
    _hasInterstitial = true;
}

void MoPubWrapper::onRewardedVideoLoaded() {
    _hasRewardedVideo = true;
    // A copy, so that a callback that replaces itself does not pull the rug from under itself.
    if (std::function<void()> loaded = rewardedVideoLoaded) loaded();
}

void MoPubWrapper::resetState() {
    _hasInterstitial = false;
    _hasRewardedVideo = false;
    _completedVideo = false;
    last_interstitial_shown_time = 0;
    rewardedVideoCallback = nullptr;
    rewardedVideoLoaded = nullptr;
}
