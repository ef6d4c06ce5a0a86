#include "game/app/LoadingScreen.h"

#include "../menus/MenuFixture.h"
#include "engine/platform/Clock.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/ProgressBar.h"
#include "game/app/BootstrapSources.h"
#include "game/config/BotNamesFile.h"
#include "game/online/SocketWrapper.h"
#include "support/LocalHttpServer.h"
#include "support/StillClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testsupport::LocalHttpServer;

class LoadingScreenTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        _savedHost = SocketWrapper::SERV_ADDR;
        _savedPort = SocketWrapper::SERV_PORT;
    }
    void TearDown() override {
        if (_server) _server->stop();
        // Nothing of one test's requests may land in the next.
        engine::HttpClient::shared().shutdown();
        SocketWrapper::SERV_ADDR = _savedHost;
        SocketWrapper::SERV_PORT = _savedPort;
        MenuTest::TearDown();
    }

    static LocalHttpServer::Response answer(int status, const std::string& body) {
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body;
        response.contentType = "application/json";
        return response;
    }
    // Answers on every endpoint.
    void serve(std::string token, std::string names, std::string config, int namesStatus = 200) {
        if (_server) _server->stop();
        _server = std::make_unique<LocalHttpServer>();
        _server->route("/auth",
                       [token](const LocalHttpServer::Request&) { return answer(200, token); });
        _server->route("/names", [names, namesStatus](const LocalHttpServer::Request&) {
            return answer(namesStatus, names);
        });
        _server->route("/zorvo/config",
                       [config](const LocalHttpServer::Request&) { return answer(200, config); });
        ASSERT_TRUE(_server->start());
        options.authBaseUrl = _server->baseUrl();
        options.configUrl = _server->baseUrl() + "/zorvo/config";
    }
    // Every request is refused at once: nothing listens there.
    void offline() {
        const std::string base =
            "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort());
        options.authBaseUrl = base;
        options.configUrl = base + "/zorvo/config";
    }

    // Runs a loading screen until it hands over. The answers are awaited without moving the
    // clock, so the bar's ticks only count frames: with every answer in, the hand-over comes
    // exactly when the bar is full.
    LoadingScreen* load() {
        nextScenes = 0;
        options.probeTimeoutMs = 20;
        options.configAppId = "app-id";
        options.configRestKey = "rest-key";
        options.nextScene = [this] {
            ++nextScenes;
            return engine::Scene::create();
        };
        LoadingScreen* screen = LoadingScreen::create(options);
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        screen->retain();
        director->replaceScene(screen);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(screen->isBotNamesDone() && screen->isConfigDone()) &&
               std::chrono::steady_clock::now() < deadline) {
            director->step(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int frame = 0; frame < 100 && !screen->isComplete(); ++frame) director->step(0.1f);
        director->step(0.0f);
        EXPECT_TRUE(screen->isComplete());
        screen->autorelease();
        return screen;
    }

    // A UDP socket on 127.0.0.1 that the probe is aimed at; -1 when it cannot be had.
    static int serverStandIn() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return -1;
        }
        SocketWrapper::SERV_ADDR = "127.0.0.1";
        SocketWrapper::SERV_PORT = ntohs(address.sin_port);
        return fd;
    }
    // Waits for a datagram; the limit only keeps a probe that never comes from hanging the test.
    static bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 20000) > 0;
    }
    // Shows a loading screen whose bar starts at once (a token is stored) and runs the frame of
    // the first bar tick, which holds the frame for the probe. Nothing is reachable over HTTP.
    LoadingScreen* startProbe() {
        offline();
        store().setString(LoadingScreen::TOKEN_KEY, "t");
        nextScenes = 0;
        options.nextScene = [this] {
            ++nextScenes;
            return engine::Scene::create();
        };
        LoadingScreen* screen = LoadingScreen::create(options);
        if (!screen) return nullptr;
        director->replaceScene(screen);
        director->step(0.0f);
        director->step(LoadingScreen::BAR_INTERVAL);
        return screen;
    }

    std::string cachedFile(const char* name) const {
        return engine::FileUtils::shared().getStringFromFile(dataDir() + name);
    }
    void cache(const char* name, const std::string& text) const {
        ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile(text, dataDir() + name));
    }
    static std::vector<std::string> shippedBotNames() {
        std::vector<std::string> names;
        BotNamesFile::parse(engine::FileUtils::shared().getStringFromFile(
                                engine::FileUtils::shared().fullPathForFilename("bot_names.txt")),
                            names);
        return names;
    }

    LoadingScreen::Options options;
    std::unique_ptr<LocalHttpServer> _server;
    int nextScenes = 0;

private:
    std::string _savedHost;
    uint16_t _savedPort = 0;
};

} // namespace

TEST_F(LoadingScreenTest, AStoredTokenAsksForTheNamesAtOnce) {
    store().setString(LoadingScreen::TOKEN_KEY, "stored-token");
    serve(R"({"token":"new"})", R"({"names":["Ann"]})", R"({"params":{}})");
    load();
    std::string value;
    bool sawAuth = false, sawNames = false, sawConfig = false;
    for (const auto& request : _server->requests()) {
        sawAuth |= request.path == "/auth";
        if (request.path == "/names") {
            sawNames = true;
            EXPECT_TRUE(request.header("Authorization", &value));
            EXPECT_EQ(value, "stored-token");
        }
        if (request.path == "/zorvo/config") {
            sawConfig = true;
            EXPECT_TRUE(request.header("X-Parse-Application-Id", &value));
            EXPECT_EQ(value, "app-id");
            EXPECT_TRUE(request.header("X-Parse-REST-API-Key", &value));
            EXPECT_EQ(value, "rest-key");
        }
    }
    EXPECT_FALSE(sawAuth);
    EXPECT_TRUE(sawNames);
    EXPECT_TRUE(sawConfig);
    EXPECT_EQ(User::TOKEN, "stored-token");
}

// The bootstrap service restarted with a new secret: the stored token is refused. It is dropped,
// a new one is asked for once and the names come with it; a service that refuses every token
// gets one new request only, and the names come from the cache.
TEST_F(LoadingScreenTest, ARefusedStoredTokenIsRenewedOnceAndTheNamesRefreshed) {
    for (const bool takesNewTokens : {true, false}) {
        SCOPED_TRACE(takesNewTokens ? "the new token is taken" : "every token is refused");
        store().setString(LoadingScreen::TOKEN_KEY, "old");
        Config::BOT_NAMES.clear();
        if (_server) _server->stop();
        _server = std::make_unique<LocalHttpServer>();
        _server->route("/auth", [](const LocalHttpServer::Request&) {
            return answer(200, R"({"token":"fresh"})");
        });
        _server->route("/names", [takesNewTokens](const LocalHttpServer::Request& request) {
            std::string token;
            request.header("Authorization", &token);
            if (takesNewTokens && token == "fresh") return answer(200, R"({"names":["Ann"]})");
            return answer(401, R"({"error":"a token from /auth is required"})");
        });
        _server->route("/zorvo/config", [](const LocalHttpServer::Request&) {
            return answer(200, R"({"params":{}})");
        });
        ASSERT_TRUE(_server->start());
        options.authBaseUrl = _server->baseUrl();
        options.configUrl = _server->baseUrl() + "/zorvo/config";
        load();

        std::vector<std::string> asked; // the token of each names request, "auth" for a token
        for (const auto& request : _server->requests()) {
            std::string token;
            if (request.path == "/auth") asked.push_back("auth");
            if (request.path == "/names" && request.header("Authorization", &token))
                asked.push_back(token);
        }
        EXPECT_EQ(asked, (std::vector<std::string>{"old", "auth", "fresh"}));
        if (takesNewTokens) {
            EXPECT_EQ(User::TOKEN, "fresh");
            EXPECT_EQ(store().getString(LoadingScreen::TOKEN_KEY), "fresh");
            EXPECT_EQ(Config::BOT_NAMES, std::vector<std::string>{"Ann"});
        } else {
            EXPECT_FALSE(store().hasKey(LoadingScreen::TOKEN_KEY)) << "a refused token is dropped";
            // What the first start cached.
            EXPECT_EQ(Config::BOT_NAMES, std::vector<std::string>{"Ann"});
            EXPECT_EQ(cachedFile("bot_names.txt"), "Ann\r\n");
        }
        EXPECT_EQ(nextScenes, 1);
    }
}

TEST_F(LoadingScreenTest, AFirstStartFetchesAndKeepsTheTokenAndHandsOverAfterFifteenTicks) {
    serve(R"({"token":"t0k"})", R"({"names":["Ann","Bo"]})", R"({"params":{"map_radius":8000}})");
    LoadingScreen* screen = load();
    ASSERT_NE(screen, nullptr);
    std::string value;
    bool sawNames = false;
    for (const auto& request : _server->requests()) {
        if (request.path != "/names") continue;
        sawNames = true;
        EXPECT_TRUE(request.header("Authorization", &value));
        EXPECT_EQ(value, "t0k");
    }
    EXPECT_TRUE(sawNames);
    EXPECT_EQ(User::TOKEN, "t0k");
    EXPECT_EQ(store().getString(LoadingScreen::TOKEN_KEY), "t0k");

    // 7 percent a tick, at most 100: full at the 15th tick, which hands over.
    EXPECT_EQ(screen->getBarTicks(), 15);
    EXPECT_FLOAT_EQ(screen->getProgressBar()->getPercentage(), 100.0f);
    EXPECT_EQ(nextScenes, 1);

    // The answers are applied and cached.
    EXPECT_EQ(Config::MAP_RADIUS, 8000u);
    EXPECT_EQ(cachedFile("cfg.json"), R"({"params":{"map_radius":8000}})");
    EXPECT_EQ(Config::BOT_NAMES, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(cachedFile("bot_names.txt"), "Ann\r\nBo\r\n");
}

TEST_F(LoadingScreenTest, WithNoNetworkTheShippedDefaultsAndNamesApply) {
    offline();
    Config::MAP_RADIUS = 1; // anything but what "defaults.json" says
    store().setInt("LAST_BEST_SCORE", 77);
    store().setInt("PERSONAL_BEST", 4321);
    load();
    EXPECT_EQ(nextScenes, 1);
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
    const std::vector<std::string> shipped = shippedBotNames();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(Config::BOT_NAMES, shipped);
    EXPECT_EQ(cachedFile("bot_names.txt"), BotNamesFile::format(shipped));
    EXPECT_FALSE(engine::FileUtils::shared().isFileExist(dataDir() + "cfg.json"));
    // The per-run bests start again; the profile is loaded.
    EXPECT_EQ(store().getInt("LAST_BEST_SCORE", -1), 0);
    EXPECT_EQ(User::HIGH_SCORE, 4321);
    EXPECT_FALSE(MissionManager::instance().getTabs().empty());
}

TEST_F(LoadingScreenTest, FailedOrUnusableAnswersFallBackToTheCacheAndKeepIt) {
    struct Case {
        const char* what;
        bool reachable;
        int namesStatus;
        const char* names;
        const char* config;
    };
    const Case cases[] = {
        {"nothing listens", false, 200, "", ""},
        {"error pages", true, 404, "not found", "<html>busy</html>"},
        {"documents of the wrong shape", true, 200, R"({"names":5})", R"({"params":3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string goodConfig = R"({"params":{"map_radius":7000}})";
        cache("cfg.json", goodConfig);
        cache("bot_names.txt", "Cached One\r\nCached Two\r\n");
        Config::resetToDefaults();
        if (c.reachable) {
            serve(R"({"token":"t"})", c.names, c.config, c.namesStatus);
        } else {
            offline();
        }
        ::testing::internal::CaptureStderr();
        load();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Config::MAP_RADIUS, 7000u);
        EXPECT_EQ(cachedFile("cfg.json"), goodConfig);
        EXPECT_EQ(Config::BOT_NAMES, (std::vector<std::string>{"Cached One", "Cached Two"}));
        EXPECT_EQ(cachedFile("bot_names.txt"), "Cached One\r\nCached Two\r\n");
        // Only an answer that arrived but could not be used is worth a line.
        EXPECT_EQ(errors.find("tuning document") != std::string::npos, c.reachable) << errors;
        EXPECT_EQ(errors.find("bot-name answer") != std::string::npos, c.reachable) << errors;
    }
}

// The cached tuning belongs to the service it came from: another server's arena is not played
// by it when that server's service cannot be reached. A cache an older version wrote (no note)
// is taken as before.
TEST_F(LoadingScreenTest, ACachedDocumentIsUsedOnlyForTheServiceItCameFrom) {
    serve(R"({"token":"t"})", R"({"names":["Ann"]})", R"({"params":{"map_radius":7000}})");
    load();
    ASSERT_EQ(Config::MAP_RADIUS, 7000u);
    const std::string first = options.configUrl;
    EXPECT_EQ(cachedFile("cfg.source"), first);

    // Another service, down: the cache is not its own.
    Config::resetToDefaults();
    offline();
    ::testing::internal::CaptureStderr();
    load();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Config::MAP_RADIUS, 10000u) << "the shipped defaults";
    EXPECT_NE(said.find("came from " + first), std::string::npos) << said;
    EXPECT_EQ(cachedFile("cfg.json"), R"({"params":{"map_radius":7000}})") << "kept for its own";

    // The first service again, down as well: its cache is used.
    Config::resetToDefaults();
    _server->stop();
    options.configUrl = first;
    load();
    EXPECT_EQ(Config::MAP_RADIUS, 7000u);

    // An older version's cache carries no note.
    std::filesystem::remove(dataDir() + "cfg.source");
    Config::resetToDefaults();
    offline();
    load();
    EXPECT_EQ(Config::MAP_RADIUS, 7000u);
}

// The cache is rewritten from the answer at every start and read back when the service is
// down, so the names taken must be names the cache can hold.
TEST_F(LoadingScreenTest, BotNamesTakenFromAnAnswerComeBackFromTheCacheAsTheyWere) {
    Config::resetToDefaults();
    ASSERT_TRUE(BootstrapSources::applyBotNames(
        true, R"({"names":["Ann","Two\r\nLines","Cr\rInside","Lf\nInside","",7]})"));
    const std::vector<std::string> taken{"Ann", "Lf\nInside", ""};
    EXPECT_EQ(Config::BOT_NAMES, taken);
    std::vector<std::string> cached;
    BotNamesFile::parse(cachedFile("bot_names.txt"), cached);
    EXPECT_EQ(cached, taken);
}

TEST_F(LoadingScreenTest, DamagedTuningFilesAreNamedOnceAndApplyNothing) {
    const std::string resources = testsupport::scratchDirectory("resources");
    ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile(R"({"params": {"map_radius": 8)",
                                                              resources + "defaults.json"));
    engine::FileUtils::shared().addSearchPath(resources, true);
    cache("cfg.json", "[1, 2]");
    offline();
    ::testing::internal::CaptureStderr();
    load();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(nextScenes, 1);
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
    for (const char* file : {"defaults.json", "cfg.json"}) {
        SCOPED_TRACE(file);
        const size_t at = errors.find(std::string(file) + " (");
        ASSERT_NE(at, std::string::npos) << errors;
        EXPECT_EQ(errors.find(std::string(file) + " (", at + 1), std::string::npos);
    }
    // The cache is left for a later good answer to replace, not removed.
    EXPECT_EQ(cachedFile("cfg.json"), "[1, 2]");
}

TEST_F(LoadingScreenTest, TheReminderIsScheduledAtMostOncePerTenHours) {
    offline();
    struct Case {
        const char* what;
        int64_t storedAgo; // seconds before now; negative: no stored time
        bool scheduled;
    };
    const Case cases[] = {{"first start", -1, true},
                          {"exactly ten hours ago", 36000, false},
                          {"ten hours and a second ago", 36001, true},
                          {"an hour ago", 3600, false}};
    // The clock stands still, so the exact ten-hour bound cannot slip by a second mid-case;
    // once today and once after 2038, when Unix seconds no longer fit 32 bits.
    int64_t now = 0;
    options.unixClock = [&now] { return now; };
    for (const int64_t today : {engine::clock::unixSeconds(), int64_t{4102444800}}) {
        now = today;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(now));
            if (c.storedAgo < 0) {
                store().removeKey(LoadingScreen::NOTIFICATION_KEY);
            } else {
                store().setDouble(LoadingScreen::NOTIFICATION_KEY,
                                  static_cast<double>(now - c.storedAgo));
            }
            platform->calls.clear();
            load();
            EXPECT_EQ(countCalls("scheduleNotification"), c.scheduled ? 1 : 0);
            const double stored = store().getDouble(LoadingScreen::NOTIFICATION_KEY);
            EXPECT_EQ(stored, static_cast<double>(c.scheduled ? now : now - c.storedAgo));
        }
    }
    // A second start right after the first one schedules nothing.
    platform->calls.clear();
    load();
    EXPECT_EQ(countCalls("scheduleNotification"), 0);
}

TEST_F(LoadingScreenTest, OnlyTheSettingsEchoEndsTheProbe) {
    offline();
    LoadingScreen* screen = LoadingScreen::create(options);
    ASSERT_NE(screen, nullptr);
    const std::vector<std::vector<uint8_t>> others = {{13}, {0, 12}, {}, {1}};
    for (const auto& datagram : others) {
        screen->handleSettingsMessage(datagram.data(), static_cast<int>(datagram.size()));
        EXPECT_FALSE(screen->isProbeDone());
    }
    const uint8_t echo[] = {12, 1, 2};
    screen->handleSettingsMessage(echo, 3);
    EXPECT_TRUE(screen->isProbeDone());
}

TEST_F(LoadingScreenTest, TheProbeSendsOneSettingsProbeAndStopsAtTheEcho) {
    // A game server stand-in that answers the first datagram with the echo.
    const int server = serverStandIn();
    ASSERT_GE(server, 0);
    std::vector<uint8_t> received;
    std::thread echo([&] {
        if (!readable(server)) return;
        uint8_t buffer[64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(server, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) return;
        received.assign(buffer, buffer + n);
        const uint8_t reply = 12;
        ::sendto(server, &reply, 1, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    });
    // The probe's clock stands still, so its time-out never comes: only the echo can end it.
    const testsupport::StillClock clock;
    options.steadyClock = clock.function();
    LoadingScreen* screen = startProbe();
    echo.join();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isProbeDone());
    EXPECT_FALSE(clock.jumped()) << "no echo ended the probe";
    for (int frame = 0; frame < 30; ++frame) director->step(0.1f);
    EXPECT_EQ(received, std::vector<uint8_t>{protocol::toServer::SETTINGS_PROBE});
    // The probe runs once.
    uint8_t extra[64];
    EXPECT_LT(::recv(server, extra, sizeof extra, MSG_DONTWAIT), 0);
    ::close(server);
}

TEST_F(LoadingScreenTest, AnUnansweredProbeEndsAtTheFirstLookPastItsTimeOut) {
    const int server = serverStandIn(); // never answers
    ASSERT_GE(server, 0);
    // The probe's clock moves 10 ms at every look.
    std::vector<int64_t> looks;
    options.steadyClock = [&looks] {
        looks.push_back(looks.empty() ? 5000 : looks.back() + 10);
        return looks.back();
    };
    options.probeTimeoutMs = 100;
    LoadingScreen* screen = startProbe();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isProbeDone());
    ASSERT_FALSE(looks.empty());
    EXPECT_EQ(looks.back() - looks.front(), 100);

    for (int frame = 0; frame < 30; ++frame) director->step(0.1f);
    ASSERT_TRUE(readable(server));
    uint8_t buffer[64];
    EXPECT_EQ(::recv(server, buffer, sizeof buffer, MSG_DONTWAIT), 1);
    EXPECT_EQ(buffer[0], protocol::toServer::SETTINGS_PROBE);
    EXPECT_LT(::recv(server, buffer, sizeof buffer, MSG_DONTWAIT), 0) << "probed again";
    ::close(server);
}

TEST_F(LoadingScreenTest, ProfileValuesOfTheWrongKindAreNamedAndKeptWhereTheySpellAValue) {
    store().setString("PERSONAL_BEST", "4200");
    store().setString("BEST_TIME", "61.5");
    store().setString("HAS_RATED", "true");
    store().setString("LIFETIME_KILLS", "lots");
    store().setInt("USERNAME", 42);
    store().setInt("LAST_KILLS", 3); // of the right kind: untouched
    offline();
    ::testing::internal::CaptureStderr();
    load();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(User::HIGH_SCORE, 4200);
    EXPECT_FLOAT_EQ(User::BEST_TIME, 61.5f);
    EXPECT_TRUE(User::HAS_RATED);
    EXPECT_EQ(User::PLAYER_NAME, "42");
    EXPECT_EQ(User::LAST_KILLS, 3);
    EXPECT_EQ(User::LIFETIME_KILLS, 0);
    // One line, naming the store's file and every key found.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(store().getFilePath()), std::string::npos) << errors;
    for (const char* key :
         {"PERSONAL_BEST", "BEST_TIME", "HAS_RATED", "LIFETIME_KILLS", "USERNAME"})
        EXPECT_NE(errors.find(key), std::string::npos) << key;
    EXPECT_EQ(errors.find("LAST_KILLS"), std::string::npos);
}

TEST_F(LoadingScreenTest, AResizedWindowKeepsTheBarCentred) {
    LoadingScreen* screen = startProbe();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->getProgressBar(), nullptr);
    director->setFrameSize(800.0f, 600.0f); // 960 units wide
    director->step(0.0f);
    EXPECT_FLOAT_EQ(screen->getProgressBar()->getPositionX(), 480.0f);
    director->setFrameSize(2560.0f, 1080.0f);
    director->step(0.0f);
    EXPECT_NEAR(screen->getProgressBar()->getPositionX(), director->getVisibleSize().width * 0.5f,
                0.01f);
}
