#include "game/platform/DesktopPlatformBackend.h"

#include "engine/base/MainThreadQueue.h"
#include "engine/director/Director.h"
#include "game/config/User.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/Share.h"
#include "game/platform/UrlLauncher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using AdvertKind = IAdvertPresenter::Kind;

struct RecordingPresenter : IAdvertPresenter {
    std::vector<std::string> log;
    // Starts below zero, a value the tests would not accept as time left, so a presenter that was
    // never updated is noticed.
    float lastLeft = -1.0f;
    void show(AdvertKind kind, float seconds) override {
        log.push_back(std::string(kind == AdvertKind::RewardedVideo ? "show rewarded "
                                                                    : "show interstitial ") +
                      std::to_string(static_cast<int>(seconds)));
    }
    // Kept out of the log, so that tests can compare the exact sequence of shows and hides
    // whatever the number of frames.
    void update(float secondsLeft) override { lastLeft = secondsLeft; }
    void hide() override { log.push_back("hide"); }
};

class DesktopPlatformBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The director and the wrappers hold process-wide state, so it is cleared before the new
        // backend is built and again after it is gone.
        engine::Director::getInstance()->reset();
        MoPubWrapper::resetState();
        Share::resetState();
        char pattern[] = "/tmp/zorvo-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        _presenter = std::make_shared<RecordingPresenter>();
        DesktopPlatformBackend::Options options;
        options.writableDir = _dir.string();
        // As the tests below bear out: 3 s until an advert is loaded, 2 s for an interstitial and
        // 5 s for a rewarded video.
        options.advertTiming = {3.0f, 2.0f, 5.0f};
        options.presenter = _presenter;
        options.openUrl = [this](const std::string& url) {
            _opened.push_back(url);
            return true;
        };
        options.print = [this](const std::string& text) { _printed += text; };
        // A constant time lets the leaderboard tests compare whole lines, dates included.
        options.clock = [] { return int64_t{1767225600}; };
        _backend = std::make_shared<DesktopPlatformBackend>(options);
        PlatformServices::setBackend(_backend);
    }
    void TearDown() override {
        PlatformServices::setBackend(nullptr);
        // The fixture holds a second reference besides the one in PlatformServices. Both are
        // released here, before the director is reset and the directory removed.
        _backend.reset();
        engine::Director::getInstance()->reset();
        MoPubWrapper::resetState();
        Share::resetState();
        fs::remove_all(_dir);
    }
    // Advances the director in steps of 0.25 s.
    void run(float seconds) {
        // Adding 0.5 rounds to the nearest step count, so a product slightly under a whole number
        // does not lose a step: run(2.5f) gives 10.5, cut to 10 steps.
        for (int i = 0; i < static_cast<int>(seconds * 4.0f + 0.5f); ++i) {
            engine::Director::getInstance()->step(0.25f);
        }
    }

    fs::path _dir;
    std::shared_ptr<RecordingPresenter> _presenter;
    std::shared_ptr<DesktopPlatformBackend> _backend;
    std::vector<std::string> _opened;
    std::string _printed;
};

TEST_F(DesktopPlatformBackendTest, AdvertsBecomeAvailableAFewSecondsAfterStart) {
    int loaded = 0;
    MoPubWrapper::rewardedVideoLoaded = [&] { ++loaded; };
    // 2.5 s is still short of the 3 s load time; the further second brings the total to 3.5 s and
    // past it.
    run(2.5f);
    EXPECT_FALSE(MoPubWrapper::_hasInterstitial);
    EXPECT_FALSE(MoPubWrapper::_hasRewardedVideo);
    run(1.0f);
    EXPECT_TRUE(MoPubWrapper::_hasInterstitial);
    EXPECT_TRUE(MoPubWrapper::_hasRewardedVideo);
    EXPECT_EQ(loaded, 1);
}

TEST_F(DesktopPlatformBackendTest, RewardedVideoPlaysItsCountdownThenReportsAndReloads) {
    std::vector<std::pair<bool, int>> closed;
    MoPubWrapper::rewardedVideoCallback = [&](bool watched, int amount) {
        closed.emplace_back(watched, amount);
    };
    run(3.5f);
    MoPubWrapper::showRewardedVideo();
    EXPECT_EQ(_presenter->log, (std::vector<std::string>{"show rewarded 5"}));

    // 4.5 s of the 5 s countdown leaves about 0.5 s, hence the bounds of 0 and 1 on lastLeft. The
    // next second carries it past the end.
    run(4.5f);
    EXPECT_TRUE(closed.empty());
    EXPECT_GT(_presenter->lastLeft, 0.0f);
    EXPECT_LT(_presenter->lastLeft, 1.0f);
    run(1.0f);
    EXPECT_EQ(closed, (std::vector<std::pair<bool, int>>{{true, 1}}));
    EXPECT_TRUE(MoPubWrapper::_completedVideo);
    EXPECT_EQ(_presenter->log, (std::vector<std::string>{"show rewarded 5", "hide"}));

    EXPECT_FALSE(MoPubWrapper::_hasRewardedVideo);
    // Loading starts again once the video has closed, so the flag is false at first and true after
    // another 3 s have passed.
    run(3.5f);
    EXPECT_TRUE(MoPubWrapper::_hasRewardedVideo); // the next one loaded
}

TEST_F(DesktopPlatformBackendTest, AnAdvertAskedForDuringAnotherWaitsForIt) {
    run(3.5f);
    _backend->showInterstitial();
    _backend->showRewardedVideo();
    // The interstitial ends after 2 s and the waiting video then starts by itself, without a
    // second request.
    run(2.5f);
    EXPECT_EQ(_presenter->log,
              (std::vector<std::string>{"show interstitial 2", "hide", "show rewarded 5"}));
    run(5.5f);
    EXPECT_EQ(_presenter->log.back(), "hide");
}

TEST_F(DesktopPlatformBackendTest, ReplacingTheBackendMidAdvertStopsItCleanly) {
    int closed = 0;
    MoPubWrapper::rewardedVideoCallback = [&](bool, int) { ++closed; };
    run(3.5f);
    MoPubWrapper::showRewardedVideo();
    run(1.0f);
    // The backend is destroyed only when both this reference and the fixture's are gone, and the
    // overlay must be hidden by then.
    PlatformServices::setBackend(nullptr);
    _backend.reset();
    EXPECT_EQ(_presenter->log.back(), "hide");
    // Ten seconds exceed both what is left of the countdown and a reload, so a callback that
    // outlived the backend would show up in the two checks below.
    run(10.0f);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(MoPubWrapper::_hasRewardedVideo);
}

TEST_F(DesktopPlatformBackendTest, StoreLinksArePrintedAndOpenedWithTheIdEncoded) {
    _backend->sendToPlayStore();
    // The space, &, =, / and # would otherwise end the id or start another part of the URL;
    // encoded, the whole text stays a single value.
    _backend->sendToPlayStoreWithID("a b&c=d/#x");
    const std::string base = DesktopPlatformBackend::STORE_PAGE_BASE;
    EXPECT_EQ(_opened, (std::vector<std::string>{base + DesktopPlatformBackend::OWN_STORE_ID,
                                                 base + "a%20b%26c%3Dd%2F%23x"}));
    EXPECT_NE(_printed.find(base + "a%20b%26c%3Dd%2F%23x"), std::string::npos);
}

TEST_F(DesktopPlatformBackendTest, ShareSucceedsOnTheNextFrame) {
    std::vector<bool> results;
    Share::onShare = [&](bool ok) { results.push_back(ok); };
    Share::share(Share::SYSTEM);
    // The result goes through the main thread queue, so the caller of share() gets control back
    // before onShare runs.
    EXPECT_TRUE(results.empty());
    engine::MainThreadQueue::shared().drain();
    EXPECT_EQ(results, (std::vector<bool>{true}));
    User::HIGH_SCORE = 1234;
    EXPECT_NE(DesktopPlatformBackend::shareText().find("1234"), std::string::npos);
    // The fixture does not reset User, so a changed score would leak into later tests.
    User::HIGH_SCORE = 0;
}

TEST_F(DesktopPlatformBackendTest, LeaderboardKeepsTheBestScoresInTheDataDirectory) {
    User::PLAYER_NAME = "Ann";
    for (int score : {50, 900, 10}) _backend->updateLeaderboardScore(score);
    // The tab separates the fields of a stored line, so one inside a name has to become a space.
    User::PLAYER_NAME = "Bo\tb";
    for (int score : {900, 300}) _backend->updateLeaderboardScore(score);
    User::PLAYER_NAME.clear();
    std::ifstream in(_dir / LocalLeaderboard::FILE_NAME);
    std::stringstream ss;
    // Scores run from high to low, and equal ones keep the order of submission: Ann's 900 came
    // before Bo's 900 and stays ahead of it.
    ss << in.rdbuf();
    // Who and when; a tab in a name cannot break the line apart.
    EXPECT_EQ(ss.str(), "900\t1767225600\tAnn\n900\t1767225600\tBo b\n300\t1767225600\tBo b\n"
                        "50\t1767225600\tAnn\n10\t1767225600\tAnn\n");
    _backend->showLeaderboard();
    EXPECT_NE(_printed.find("1. 900  Ann"), std::string::npos);
    EXPECT_NE(_printed.find("5. 10"), std::string::npos);
}

TEST_F(DesktopPlatformBackendTest, TheWindowShowsTheLeaderboardAndConfirmsSharesAndStoreLinks) {
    std::vector<LocalLeaderboard::Entry> shown;
    std::vector<std::string> confirmations;
    DesktopPlatformBackend::Options options;
    options.writableDir = _dir.string();
    options.openUrl = [](const std::string&) { return true; };
    options.print = [](const std::string&) {};
    options.clock = [] { return int64_t{1767225600}; };
    options.showLeaderboard = [&](const std::vector<LocalLeaderboard::Entry>& e) { shown = e; };
    options.confirm = [&](const std::string& text) { confirmations.push_back(text); };
    // A separate backend that is called directly and not installed in PlatformServices. The lists
    // its lambdas capture by reference are declared earlier and so outlive it.
    DesktopPlatformBackend backend(options);

    User::PLAYER_NAME = "Ann";
    backend.updateLeaderboardScore(420);
    User::PLAYER_NAME.clear();
    backend.showLeaderboard();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (LocalLeaderboard::Entry{420, 1767225600, "Ann"}));

    // What a share put out, once it has been answered (the next frame).
    backend.shareSystem();
    // The confirmation arrives together with the share result, so nothing is shown until the queue
    // is drained.
    EXPECT_TRUE(confirmations.empty());
    engine::MainThreadQueue::shared().drain();
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_NE(confirmations[0].find(DesktopPlatformBackend::shareText()), std::string::npos);
    // What a store link opens.
    backend.sendToPlayStore();
    ASSERT_EQ(confirmations.size(), 2u);
    EXPECT_NE(confirmations[1].find(std::string(DesktopPlatformBackend::STORE_PAGE_BASE) +
                                    DesktopPlatformBackend::OWN_STORE_ID),
              std::string::npos);
}

TEST(LocalLeaderboardTest, KeepsOnlyTheBestAndSkipsDamagedLines) {
    // A trailing carriage return is accepted, giving -3, but "12abc" is refused whole instead of
    // being read as 12. The long number does not fit an int and is dropped, and what remains is
    // sorted from high to low.
    EXPECT_EQ(LocalLeaderboard::parse("5\n x\n\n-3\r\n12abc\n99999999999999\n7"),
              (std::vector<int>{7, 5, -3}));

    char pattern[] = "/tmp/zorvo-board-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path file = fs::path(pattern) / "board.txt";
    LocalLeaderboard board(file.string(), 3);
    EXPECT_TRUE(board.scores().empty());
    // With room for three, 4, 8 and 1 fill the board, 6 pushes out 1, and 2 is too low to enter:
    // 8, 6, 4.
    for (int score : {4, 8, 1, 6, 2}) board.submit(score);
    EXPECT_EQ(board.scores(), (std::vector<int>{8, 6, 4}));
    // A file of the older form (bare numbers) keeps its scores, without names or dates.
    EXPECT_EQ(
        LocalLeaderboard::parseEntries("12\n30\t1767225600\tAnn\n7\tx\tBo\n"),
        (std::vector<LocalLeaderboard::Entry>{{30, 1767225600, "Ann"}, {12, 0, ""}, {7, 0, "Bo"}}));
    fs::remove_all(pattern);
}

TEST(UrlLauncherTest, EncodesEverythingButUnreservedBytesAndRefusesOptionLikeUrls) {
    EXPECT_EQ(percentEncode("Az09-._~"), "Az09-._~");
    // Each byte outside the unreserved set becomes % and two uppercase hex digits, including 0xFF,
    // which must not be treated as a negative char.
    EXPECT_EQ(percentEncode("a b;$(rm)\n\xFF"), "a%20b%3B%24%28rm%29%0A%FF");
    // Both URLs are refused with false, so this test opens nothing.
    EXPECT_FALSE(launchUrl(""));
    EXPECT_FALSE(launchUrl("--help"));
}

} // namespace
