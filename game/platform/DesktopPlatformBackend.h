#pragma once

#include "game/platform/DesktopAdverts.h"
#include "game/platform/LocalLeaderboard.h"
#include "game/platform/PlatformBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The platform services of the desktop build: simulated adverts (DesktopAdverts), store links
// printed and opened in the browser, sharing to the clipboard, a local leaderboard file, and no
// reminder notification.
class DesktopPlatformBackend : public IPlatformBackend {
public:
    // Store pages are this followed by the (percent-encoded) store id.
    static constexpr const char* STORE_PAGE_BASE = "https://play.google.com/store/apps/details?id=";
    // The game's own store id, for the desktop build's "rate us" and update links.
    static constexpr const char* OWN_STORE_ID = "io.zorvo.game";

    struct Options {
        // The player's data directory (with or without a trailing '/'): the leaderboard lives
        // there. Empty: no leaderboard file.
        std::string writableDir;
        DesktopAdverts::Timing advertTiming;
        // Null: adverts play without an overlay.
        std::shared_ptr<IAdvertPresenter> presenter;
        // Opens a link; launchUrl (xdg-open) unless replaced.
        std::function<bool(const std::string&)> openUrl;
        // Console output; stdout unless replaced.
        std::function<void(const std::string&)> print;
        // Shows the leaderboard in the window; unset, it is printed.
        std::function<void(const std::vector<LocalLeaderboard::Entry>&)> showLeaderboard;
        // Tells the player in the window what a share copied or what a store link opens;
        // unset, only the console hears of it.
        std::function<void(const std::string&)> confirm;
        // Unix seconds, for the leaderboard's dates; the system clock unless replaced.
        std::function<int64_t()> clock;
    };

    // Starts loading the adverts on the director's scheduler.
    explicit DesktopPlatformBackend(Options options);

    void sendToPlayStore() override;
    void sendToPlayStoreWithID(const std::string& storeId) override;
    int getAppVersionCode() override { return DESKTOP_VERSION_CODE; }
    void shareSystem() override { share(); }
    void shareWhatsApp() override { share(); }
    void shareMessenger() override { share(); }
    // Listed under the player's name at the time of the match's end.
    void updateLeaderboardScore(int score) override;
    void showLeaderboard() override;
    void showInterstitial() override { _adverts->play(DesktopAdverts::Kind::Interstitial); }
    void showRewardedVideo() override { _adverts->play(DesktopAdverts::Kind::RewardedVideo); }
    void scheduleNotification() override {}

    // The line a share puts on the clipboard.
    static std::string shareText();

private:
    void openStorePage(const std::string& storeId);
    void share();

    Options _options;
    LocalLeaderboard _leaderboard;
    std::shared_ptr<DesktopAdverts> _adverts;
};
