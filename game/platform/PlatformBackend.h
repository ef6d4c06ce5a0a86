#pragma once

#include <memory>
#include <string>

// What the app's platform layer does for the game, one call per method of the phone's Java
// helpers (store page, sharing, leaderboard, adverts, reminder). Results come back through the
// native callbacks (NativeCallbacks.h), exactly as the Java side would deliver them.
class IPlatformBackend {
public:
    virtual ~IPlatformBackend() = default;

    // Store page helper.
    virtual void sendToPlayStore() = 0;
    virtual void sendToPlayStoreWithID(const std::string& storeId) = 0;
    virtual int getAppVersionCode() = 0;

    // Share helper.
    virtual void shareSystem() = 0;
    virtual void shareWhatsApp() = 0;
    virtual void shareMessenger() = 0;

    // Leaderboard helper.
    virtual void updateLeaderboardScore(int score) = 0;
    virtual void showLeaderboard() = 0;

    // Advert helper.
    virtual void showInterstitial() = 0;
    virtual void showRewardedVideo() = 0;

    // Notification helper.
    virtual void scheduleNotification() = 0;
};

// The version code the desktop build and the default backend report: recent enough that no
// update is forced and the rate-us prompt may be considered with the shipped tuning.
inline constexpr int DESKTOP_VERSION_CODE = 9;

// Does nothing; the backend in place until start-up chooses one.
class NullPlatformBackend : public IPlatformBackend {
public:
    void sendToPlayStore() override {}
    void sendToPlayStoreWithID(const std::string&) override {}
    int getAppVersionCode() override { return DESKTOP_VERSION_CODE; }
    void shareSystem() override {}
    void shareWhatsApp() override {}
    void shareMessenger() override {}
    void updateLeaderboardScore(int) override {}
    void showLeaderboard() override {}
    void showInterstitial() override {}
    void showRewardedVideo() override {}
    void scheduleNotification() override {}
};

// The backend behind the service facades, chosen once at start-up (desktop or recording).
class PlatformServices {
public:
    // Null puts the do-nothing backend back.
    static void setBackend(std::shared_ptr<IPlatformBackend> backend);
    static IPlatformBackend& backend();
};
