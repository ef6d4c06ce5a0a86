#include "game/platform/DesktopPlatformBackend.h"

#include "engine/base/MainThreadQueue.h"
#include "engine/platform/Clipboard.h"
#include "engine/platform/Clock.h"
#include "game/config/User.h"
#include "game/platform/NativeCallbacks.h"
#include "game/platform/UrlLauncher.h"

#include <cstdio>

namespace {

std::string leaderboardPath(const std::string& dir) {
    if (dir.empty()) return {};
    return dir.back() == '/' ? dir + LocalLeaderboard::FILE_NAME
                             : dir + "/" + LocalLeaderboard::FILE_NAME;
}

} // namespace

DesktopPlatformBackend::DesktopPlatformBackend(Options options)
    : _options(std::move(options)), _leaderboard(leaderboardPath(_options.writableDir)),
      _adverts(DesktopAdverts::create(_options.advertTiming, _options.presenter)) {
    if (!_options.openUrl) _options.openUrl = launchUrl;
    if (!_options.clock) _options.clock = engine::clock::unixSeconds;
    if (!_options.print) {
        _options.print = [](const std::string& text) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        };
    }
    _adverts->start();
}

void DesktopPlatformBackend::sendToPlayStore() {
    openStorePage(OWN_STORE_ID);
}

void DesktopPlatformBackend::sendToPlayStoreWithID(const std::string& storeId) {
    openStorePage(storeId);
}

void DesktopPlatformBackend::openStorePage(const std::string& storeId) {
    // The id comes from the remote tuning document; encoded, it can only ever be the query
    // value of this one page.
    std::string url = std::string(STORE_PAGE_BASE) + percentEncode(storeId);
    _options.print("Store page: " + url + "\n");
    const bool opened = _options.openUrl(url);
    if (_options.confirm)
        _options.confirm(opened ? "Opening the store page in your browser:\n" + url
                                : "The store page could not be opened:\n" + url);
}

std::string DesktopPlatformBackend::shareText() {
    return "I'm playing Zorvo! My best score is " + std::to_string(User::HIGH_SCORE) +
           ". Can you beat it?";
}

void DesktopPlatformBackend::share() {
    const std::string text = shareText();
    const bool copied = engine::setClipboardText(text);
    // Reported on the next frame, as the phone's share sheet answers after the call returns;
    // the player is told then what went to the clipboard.
    std::function<void(const std::string&)> confirm = _options.confirm;
    engine::MainThreadQueue::shared().post([confirm, text, copied] {
        ShareActionHelper::nativeOnShareSucceed();
        if (confirm)
            confirm(copied ? "Copied to the clipboard:\n" + text
                           : "Paste this wherever you share:\n" + text);
    });
}

void DesktopPlatformBackend::updateLeaderboardScore(int score) {
    _leaderboard.submit(score, User::PLAYER_NAME, _options.clock());
}

void DesktopPlatformBackend::showLeaderboard() {
    if (_options.showLeaderboard) {
        _options.showLeaderboard(_leaderboard.entries());
        return;
    }
    _options.print(_leaderboard.describe());
}
