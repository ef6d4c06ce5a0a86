#include "game/platform/DesktopPlatformBackend.h"

#include "engine/base/MainThreadQueue.h"
#include "engine/platform/Clipboard.h"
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
    _options.openUrl(url);
}

std::string DesktopPlatformBackend::shareText() {
    return "I'm playing Zorvo! My best score is " + std::to_string(User::HIGH_SCORE) +
           ". Can you beat it?";
}

void DesktopPlatformBackend::share() {
    engine::setClipboardText(shareText());
    // Reported on the next frame, as the phone's share sheet answers after the call returns.
    engine::MainThreadQueue::shared().post([] { ShareActionHelper::nativeOnShareSucceed(); });
}

void DesktopPlatformBackend::showLeaderboard() {
    _options.print(_leaderboard.describe());
}
