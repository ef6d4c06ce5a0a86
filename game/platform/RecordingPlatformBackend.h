#pragma once

#include "game/platform/PlatformBackend.h"

#include <string>
#include <vector>

// Records every call (name and argument) and answers the version code it is given. It never
// calls back: tests play the Java side by calling the native callbacks themselves.
class RecordingPlatformBackend : public IPlatformBackend {
public:
    struct Call {
        std::string name;
        std::string argument; // the store id or the score, as text; empty otherwise
        bool operator==(const Call&) const = default;
    };

    std::vector<Call> calls;
    int versionCode = DESKTOP_VERSION_CODE;

    void sendToPlayStore() override { calls.push_back({"sendToPlayStore", {}}); }
    void sendToPlayStoreWithID(const std::string& storeId) override {
        calls.push_back({"sendToPlayStoreWithID", storeId});
    }
    int getAppVersionCode() override {
        calls.push_back({"getAppVersionCode", {}});
        return versionCode;
    }
    void shareSystem() override { calls.push_back({"shareSystem", {}}); }
    void shareWhatsApp() override { calls.push_back({"shareWhatsApp", {}}); }
    void shareMessenger() override { calls.push_back({"shareMessenger", {}}); }
    void updateLeaderboardScore(int score) override {
        calls.push_back({"updateLeaderboardScore", std::to_string(score)});
    }
    void showLeaderboard() override { calls.push_back({"showLeaderboard", {}}); }
    void showInterstitial() override { calls.push_back({"showInterstitial", {}}); }
    void showRewardedVideo() override { calls.push_back({"showRewardedVideo", {}}); }
    void scheduleNotification() override { calls.push_back({"scheduleNotification", {}}); }
};
