#pragma once

#include "engine/scene/Scene.h"
#include "game/app/ServiceAddress.h"
#include "zorvo_deploy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
class ProgressBar;
class Sprite;
class SettingsStore;
struct HttpResponse;
} // namespace engine

class SocketWrapper;

// Where the loading screen's requests go and how long they may take; the defaults are the
// deployment's.
struct LoadingOptions {
    static constexpr int PROBE_TIMEOUT_MS = 1001;

    std::string authBaseUrl = ServiceAddress::authBaseUrl();
    std::string configUrl = ServiceAddress::configUrl();
    std::string configAppId = deploy::CONFIG_APP_ID;
    std::string configRestKey = deploy::CONFIG_REST_KEY;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    // How long the probe waits for the server's echo.
    int probeTimeoutMs = PROBE_TIMEOUT_MS;
    // Whether there is a datagram socket to probe with (none in a browser page).
    bool probeServer = true;
    // The scene that follows; unset, a new main menu.
    std::function<engine::Scene*()> nextScene;
    // Unix seconds for the reminder schedule; unset, the wall clock.
    std::function<int64_t()> unixClock;
    // Steady milliseconds the probe's time-out is measured on; unset, the steady wall clock.
    std::function<int64_t()> steadyClock;
};

// The first scene. While it shows the logo, "Loading..." and a progress bar, it obtains an
// access token, fetches the bot names and the remote tuning document, reads the skin catalogue
// and probes the game server once over UDP. When the bar is full and both the bot names and
// the tuning document have been handled, it resets the per-run bests, loads the profile,
// schedules the reminder when it is due and replaces itself by the main menu. No failure stops
// it: every source falls back to a cached or shipped one.
class LoadingScreen : public engine::Scene {
public:
    using Options = LoadingOptions;

    static constexpr float BAR_INTERVAL = 0.1f;
    static constexpr int BAR_STEP = 7;
    static constexpr int PROBE_TIMEOUT_MS = LoadingOptions::PROBE_TIMEOUT_MS;
    static constexpr int64_t NOTIFICATION_INTERVAL = 36000; // seconds
    static constexpr const char* BAR_UPDATE_KEY = "loadingBarUpdate";
    static constexpr const char* LOADING_TEXT = "Loading...";
    // The auth service's answer to a token it does not take.
    static constexpr long UNAUTHORIZED = 401;

    // Settings-store keys.
    static constexpr const char* TOKEN_KEY = "USER_TOKEN";
    static constexpr const char* NOTIFICATION_KEY = "NOTIF_SCHEDULE_TIME";

    static LoadingScreen* create(Options options = {});

    LoadingScreen();
    ~LoadingScreen() override;
    bool init() override;
    // A resized window: the centred pieces stay centred, the floor covers the new width.
    void onVisibleSizeChanged(const engine::Size& visible) override;
    bool init(Options options);

    // ---- the steps ----
    void requestToken();
    void requestBotNames();
    void requestConfig();
    // Reads the skin catalogue and credits the day's start to day missions.
    void parseMissions();
    // Every BAR_INTERVAL once the bot-name request was sent.
    void loadingBarUpdate(float dt);
    void onLoadComplete();
    // The probe's receive handler: the echo ends the probe.
    void handleSettingsMessage(const uint8_t* bytes, int length);

    // ---- reading back ----
    engine::ProgressBar* getProgressBar() const { return _bar; }
    bool isProbeDone() const { return _probeDone; }
    bool isConfigDone() const { return _configDone; }
    bool isBotNamesDone() const { return _botNamesDone; }
    bool isComplete() const { return _complete; }
    int getBarTicks() const { return _barTicks; }
    const Options& getOptions() const { return _options; }

private:
    void buildView();
    // Sends a GET that keeps this scene alive until its callback has run.
    void send(const std::string& url, std::vector<std::string> headers, const char* tag,
              std::function<void(LoadingScreen&, const engine::HttpResponse&)> done);
    void onTokenRequestCompleted(const engine::HttpResponse& response);
    void onBotNameRequestCompleted(const engine::HttpResponse& response);
    void onConfigRequestCompleted(const engine::HttpResponse& response);
    // Sends the probe on its first call; every call looks for the echo without waiting, and
    // the probe ends at the echo or at the first look past its time-out.
    void runProbe();

    Options _options;
    engine::ProgressBar* _bar = nullptr;   // a child
    engine::Sprite* _background = nullptr; // a child
    float _laidOutWidth = 0.0f;
    std::vector<engine::Node*> _centred; // children on the vertical centre line
    std::unique_ptr<SocketWrapper> _probeSocket;
    bool _probeDone = false;
    bool _probeSent = false;
    int64_t _probeSentAt = 0;
    bool _configDone = false;
    bool _botNamesDone = false;
    bool _barStarted = false;
    bool _tokenRequested = false; // a token was asked for in this start
    bool _complete = false;
    int _barTicks = 0;
};
