#include "game/app/LoadingScreen.h"

#include "engine/director/Director.h"
#include "engine/platform/Clock.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "game/app/BootstrapSources.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/menus/MainMenu.h"
#include "game/online/SocketWrapper.h"
#include "game/online/protocol.h"
#include "game/platform/NotificationHelper.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

using engine::Vec2;

namespace {

// The per-run bests the loading screen clears at every start.
constexpr const char* RUN_BEST_KEYS[] = {"LAST_BEST_KILLS", "LAST_BEST_PLACE", "LAST_BEST_SCORE"};

std::string_view bodyOf(const engine::HttpResponse& response) {
    return {response.data.data(), response.data.size()};
}

} // namespace

LoadingScreen* LoadingScreen::create(Options options) {
    return engine::createNode<LoadingScreen>(std::move(options));
}

LoadingScreen::LoadingScreen() = default;
LoadingScreen::~LoadingScreen() = default;

bool LoadingScreen::init() {
    return init(Options{});
}

bool LoadingScreen::init(Options options) {
    if (!engine::Scene::init()) return false;
    _options = std::move(options);

    // 1. The probe's transport. A socket that cannot be opened only means no probe.
    _probeDone = !_options.probeServer;
    _probeSent = false;
    if (_options.probeServer) {
        _probeSocket = std::make_unique<SocketWrapper>();
        _probeSocket->setMessageHandler(
            [this](const uint8_t* bytes, int length) { handleSettingsMessage(bytes, length); });
        _probeSocket->connect();
    }

    // 2. The view.
    buildView();
    _configDone = false;
    _botNamesDone = false;

    // 3. A stored token lets the bot names be asked for at once.
    User::TOKEN = engine::SettingsStore::shared().getString(TOKEN_KEY, "");
    if (!User::TOKEN.empty()) {
        requestBotNames();
    } else {
        requestToken();
    }

    // 4, 5.
    parseMissions();
    requestConfig();
    return true;
}

void LoadingScreen::buildView() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float w = visible.width;
    const float h = visible.height;

    if (engine::Sprite* background = engine::Sprite::create(Res::BACKGROUND)) {
        if (engine::Texture2D* texture = background->getTexture()) {
            engine::TexParams params;
            params.minFilter = params.magFilter = engine::TextureFilter::Nearest;
            params.wrapS = params.wrapT = engine::TextureWrap::Repeat;
            texture->setTexParameters(params);
        }
        background->setTextureRect(engine::Rect(0, 0, w, h));
        background->setPosition(w * 0.5f, h * 0.5f);
        addChild(background, -1);
        _background = background;
    }
    _laidOutWidth = w;
    if (engine::Sprite* logo = engine::Sprite::create(Res::LOGO)) {
        logo->setPosition(w * 0.5f, h * 0.5f + 70.0f);
        addChild(logo);
        _centred.push_back(logo);
    }
    if (engine::Label* text = engine::Label::createWithTTF(LOADING_TEXT, Res::MAIN_FONT, 24.0f)) {
        text->setPosition(w * 0.5f, 115.0f);
        addChild(text);
        _centred.push_back(text);
    }
    if (engine::Sprite* back = engine::Sprite::create(Res::LOADING_BAR_BACK)) {
        back->setPosition(w * 0.5f, 80.0f);
        addChild(back);
        _centred.push_back(back);
    }
    if (engine::Sprite* fill = engine::Sprite::create(Res::LOADING_BAR_FILL)) {
        _bar = engine::ProgressBar::create(fill);
        if (_bar) {
            _bar->setType(engine::ProgressBar::Type::BAR);
            _bar->setMidpoint(Vec2(0.0f, 0.5f));
            _bar->setBarChangeRate(Vec2(1.0f, 0.0f));
            _bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            _bar->setPosition(w * 0.5f, 80.0f);
            _bar->setPercentage(0.0f);
            addChild(_bar);
            _centred.push_back(_bar);
        }
    }
}

void LoadingScreen::onVisibleSizeChanged(const engine::Size& visible) {
    // Everything here stands on the vertical centre line: it moves over by half the change,
    // and the floor takes the new width.
    const float shift = (visible.width - _laidOutWidth) * 0.5f;
    _laidOutWidth = visible.width;
    for (engine::Node* node : _centred) node->setPositionX(node->getPositionX() + shift);
    if (_background) {
        _background->setTextureRect(engine::Rect(0, 0, visible.width, visible.height));
        _background->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    }
    engine::Scene::onVisibleSizeChanged(visible);
}

void LoadingScreen::send(const std::string& url, std::vector<std::string> headers, const char* tag,
                         std::function<void(LoadingScreen&, const engine::HttpResponse&)> done) {
    // The request holds a reference on the scene until its callback has run (or, if the client
    // abandons it, until the callback is destroyed), so the answer never meets a freed scene.
    retain();
    std::shared_ptr<LoadingScreen> keep(this, [](LoadingScreen* scene) { scene->release(); });
    engine::HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    request.tag = tag;
    request.connectTimeoutMs = _options.connectTimeoutMs;
    request.totalTimeoutMs = _options.totalTimeoutMs;
    request.callback = [keep, done = std::move(done)](const engine::HttpResponse& response) {
        done(*keep, response);
    };
    engine::HttpClient::shared().send(std::move(request));
}

void LoadingScreen::requestToken() {
    _tokenRequested = true;
    send(_options.authBaseUrl + "/auth", {}, "token",
         [](LoadingScreen& self, const engine::HttpResponse& r) {
             self.onTokenRequestCompleted(r);
         });
}

void LoadingScreen::onTokenRequestCompleted(const engine::HttpResponse& response) {
    std::string token;
    if (BootstrapSources::parseToken(response.succeeded, bodyOf(response), token)) {
        User::TOKEN = token;
        engine::SettingsStore::shared().setString(TOKEN_KEY, token);
    }
    requestBotNames();
}

void LoadingScreen::requestBotNames() {
    if (!_barStarted) {
        _barStarted = true;
        schedule([this](float dt) { loadingBarUpdate(dt); }, BAR_INTERVAL, BAR_UPDATE_KEY);
    }
    send(_options.authBaseUrl + "/names", {"Authorization:" + User::TOKEN}, "names",
         [](LoadingScreen& self, const engine::HttpResponse& r) {
             self.onBotNameRequestCompleted(r);
         });
}

void LoadingScreen::onBotNameRequestCompleted(const engine::HttpResponse& response) {
    if (response.succeeded && response.responseCode == UNAUTHORIZED) {
        // The service no longer takes the token (a restart with a new secret does that): it is
        // worth nothing stored. A token from an earlier start is renewed once and the names
        // asked for again; a fresh one refused as well leaves the names to the cache.
        User::TOKEN.clear();
        engine::SettingsStore::shared().removeKey(TOKEN_KEY);
        if (!_tokenRequested) {
            std::fprintf(stderr,
                         "zorvo: the stored access token was refused; asking for a new one\n");
            requestToken();
            return;
        }
    }
    BootstrapSources::applyBotNames(response.succeeded, bodyOf(response));
    _botNamesDone = true;
}

void LoadingScreen::requestConfig() {
    send(_options.configUrl,
         {"X-Parse-Application-Id:" + _options.configAppId,
          "X-Parse-REST-API-Key:" + _options.configRestKey},
         "config", [](LoadingScreen& self, const engine::HttpResponse& r) {
             self.onConfigRequestCompleted(r);
         });
}

void LoadingScreen::onConfigRequestCompleted(const engine::HttpResponse& response) {
    BootstrapSources::applyTuning(response.succeeded, bodyOf(response), _options.configUrl);
    _configDone = true;
}

void LoadingScreen::parseMissions() {
    // Once per process: a second start of the native part in the same process (a phone does
    // that) must neither duplicate the catalogue nor credit the day twice.
    const MissionManager& missions = MissionManager::instance();
    if (missions.getMissionCount() > 0 || !missions.getDefaultSkins().empty()) return;
    MissionsFile::load();
}

void LoadingScreen::handleSettingsMessage(const uint8_t* bytes, int length) {
    if (length > 0 && bytes[0] == protocol::toClient::SETTINGS_ECHO) _probeDone = true;
}

void LoadingScreen::runProbe() {
    if (_probeDone) return;
    const auto now = [this] {
        return _options.steadyClock ? _options.steadyClock() : engine::clock::wallMillis();
    };
    if (!_probeSent) {
        if (!_probeSocket || _probeSocket->descriptor() < 0) {
            // No socket: no echo can come.
            _probeDone = true;
            return;
        }
        const uint8_t probe = protocol::toServer::SETTINGS_PROBE;
        _probeSocket->commit(&probe, 1);
        _probeSentAt = now();
        _probeSent = true;
    }
    // One look per bar tick, never a wait: the screen keeps moving while the server is slow
    // or absent.
    _probeSocket->recieve();
    if (_probeDone) return;
    if (now() - _probeSentAt >= _options.probeTimeoutMs) _probeDone = true;
}

void LoadingScreen::loadingBarUpdate(float) {
    if (_complete) return;
    ++_barTicks;
    if (_bar) {
        const float next = std::trunc(_bar->getPercentage()) + static_cast<float>(BAR_STEP);
        _bar->setPercentage(std::min(next, 100.0f));
    }
    if (!_probeDone) runProbe();
    const float percent = _bar ? _bar->getPercentage() : static_cast<float>(_barTicks * BAR_STEP);
    if (percent >= 100.0f && _botNamesDone && _configDone) onLoadComplete();
}

void LoadingScreen::onLoadComplete() {
    if (_complete) return;
    _complete = true;

    // 1. A probe still waiting ends with the screen (its outcome changes nothing).
    unschedule(BAR_UPDATE_KEY);
    _probeSocket.reset();
    _probeDone = true;

    // 2, 3.
    engine::SettingsStore& store = engine::SettingsStore::shared();
    for (const char* key : RUN_BEST_KEYS) store.setInt(key, 0);
    BootstrapSources::checkProfile(store);
    User::loadLocalConfigs();

    // 4. At most one reminder per ten hours of starts.
    const int64_t now = _options.unixClock ? _options.unixClock() : engine::clock::unixSeconds();
    // Kept as a double: Unix seconds outgrow an int in 2038 (an int stored earlier reads the same).
    const double scheduled = store.getDouble(NOTIFICATION_KEY, 0.0);
    if (!std::isfinite(scheduled) ||
        scheduled + static_cast<double>(NOTIFICATION_INTERVAL) < static_cast<double>(now)) {
        NotificationHelper::scheduleNotification();
        store.setDouble(NOTIFICATION_KEY, static_cast<double>(now));
    }
    // The token and the reminder time must survive a player who quits from the menu.
    store.flush();

    // 5.
    engine::Scene* next = _options.nextScene ? _options.nextScene() : MainMenu::createScene();
    if (next) engine::Director::getInstance()->replaceScene(next);
}
