#pragma once

// The native methods the Java helpers call, under the helpers' names so that a JNI bridge maps
// each exported symbol to one of these. No arguments, no result; main thread only (the bridge
// hands calls from other threads to the main thread first).

class ShareActionHelper {
public:
    static void nativeOnMessengerFound();
    static void nativeOnWhatsAppFound();
    static void nativeOnShareSucceed();
    static void nativeOnShareFailed();
};

class MoPubHelper {
public:
    static void nativeOnInterstitialLoaded();
    static void nativeOnRewardedVideoLoaded();
    static void nativeOnRewardedVideoCompleted();
    static void nativeOnRewardedVideoClosed();
};
