// The browser entry point: the page's counterpart of game/main.cpp. It only wires the engine's
// browser back ends to the same application delegate the desktop runs: resources from the
// preloaded file system, the player's files in IndexedDB, the canvas as the window, page
// visibility as the background and foreground hooks. It also exposes a small read-only view of
// the game for the page's tests (zorvo_test_*): where to tap, what a tap did, and online
// what the match knows of the others, its pellets and its clock.
#include "engine/director/BrowserApplication.h"
#include "engine/director/Director.h"
#include "engine/platform/BrowserStorage.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "game/app/AppDelegate.h"
#include "game/app/LoadingScreen.h"
#include "game/app/Locater.h"
#include "game/app/ResourcePaths.h"
#include "game/config/User.h"
#include "game/match/Game.h"
#include "game/menus/MainMenu.h"
#include "game/online/OnlineGame.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"
#include "game/ui/Dialog.h"
#include "game/ui/IOEditBox.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "zorvo_deploy.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* CANVAS = "#canvas";
constexpr const char* RESOURCE_ROOT = "/resources";

EM_JS(void, pageShowNoWebGL, (), {
    if (Module.zorvoNoWebGL) Module.zorvoNoWebGL();
});

EM_JS(void, pageStarted, (), {
    if (Module.zorvoStarted) Module.zorvoStarted();
});

void launchApp() {
    engine::Director* director = engine::Director::getInstance();
    director->setClearColor({0.09f, 0.1f, 0.12f, 1.0f});
    AppDelegate::Options options;
    // The page's own server answers the bootstrap: same-origin paths, whatever its address.
    options.loading.authBaseUrl = "";
    options.loading.configUrl = "/zorvo/config";
    // No datagrams leave a browser page (its socket emulation would open a WebSocket to the
    // game server's UDP port instead), so the loading screen has no server to probe.
    options.loading.probeServer = false;
    initNativeApplication(std::move(options)).applicationDidFinishLaunching();
}

void start(bool storageLoaded) {
    if (!storageLoaded)
        std::fprintf(stderr, "zorvo: the profile is kept for this visit only (no IndexedDB)\n");
    // Every profile save reaches IndexedDB; so does whatever the page held when it is hidden
    // (a closed tab or a phone switching apps is hidden first).
    engine::SettingsStore::setFlushListener(engine::BrowserStorage::persist);
    engine::BrowserApplication::Hooks hooks;
    hooks.didEnterBackground = [] {
        if (AppDelegate* app = currentAppDelegate()) app->applicationDidEnterBackground();
        engine::BrowserStorage::persist();
    };
    hooks.willEnterForeground = [] {
        if (AppDelegate* app = currentAppDelegate()) app->applicationWillEnterForeground();
    };
    if (engine::BrowserApplication::run(CANVAS, launchApp, std::move(hooks)) != 0) {
        pageShowNoWebGL();
        return;
    }
    pageStarted();
}

// ---- the tests' view ----

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A node's box as fractions of the canvas, top-left origin (the page multiplies by its size).
std::string boxOf(const engine::Node* node) {
    engine::Renderer* renderer = engine::Director::getInstance()->getRenderer();
    if (!node || !renderer) return "null";
    const engine::Rect& view = renderer->frameView();
    if (view.size.width == 0.0f || view.size.height == 0.0f) return "null";
    const engine::Size& size = node->getContentSize();
    const engine::AffineTransform t = node->getNodeToWorldTransform();
    const engine::Vec2 a = t.apply(engine::Vec2(0.0f, 0.0f));
    const engine::Vec2 b = t.apply(engine::Vec2(size.width, size.height));
    auto fx = [&](float x) { return (x - view.origin.x) / view.size.width; };
    auto fy = [&](float y) { return 1.0f - (y - view.origin.y) / view.size.height; };
    char text[160];
    std::snprintf(text, sizeof text, "{\"left\":%.5f,\"top\":%.5f,\"right\":%.5f,\"bottom\":%.5f}",
                  std::min(fx(a.x), fx(b.x)), std::min(fy(a.y), fy(b.y)),
                  std::max(fx(a.x), fx(b.x)), std::max(fy(a.y), fy(b.y)));
    return text;
}

bool shownOnScreen(const engine::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The first visible button of the running scene whose title is `title`.
const engine::Button* findButton(const engine::Node* node, const std::string& title) {
    if (!node || !node->isVisible()) return nullptr;
    if (const auto* button = dynamic_cast<const engine::Button*>(node))
        if (button->getTitleText() == title) return button;
    for (const engine::Node* child : node->getChildren())
        if (const engine::Button* found = findButton(child, title)) return found;
    return nullptr;
}

// The untitled button on a dialog's corner (the tutorial's close button), if one is shown.
const engine::Button* findDialogClose(const engine::Node* node) {
    if (!node || !node->isVisible()) return nullptr;
    if (const auto* button = dynamic_cast<const engine::Button*>(node))
        if (button->getTitleText().empty() && dynamic_cast<const Dialog*>(node->getParent()))
            return button;
    for (const engine::Node* child : node->getChildren())
        if (const engine::Button* found = findDialogClose(child)) return found;
    return nullptr;
}

const Game* findMatch(const engine::Node* scene) {
    if (!scene) return nullptr;
    for (const engine::Node* child : scene->getChildren())
        if (const auto* game = dynamic_cast<const Game*>(child)) return game;
    return nullptr;
}

std::string stateJson() {
    engine::Director* director = engine::Director::getInstance();
    const engine::Scene* scene = director->getRunningScene();
    std::string kind = "none";
    std::string targets;
    auto target = [&](const char* name, const engine::Node* node) {
        if (!node || !shownOnScreen(node)) return;
        if (!targets.empty()) targets += ",";
        targets += jsonQuoted(name) + ":" + boxOf(node);
    };
    std::string player = "null";
    std::string online = "null";
    if (const auto* menu = dynamic_cast<const MainMenu*>(scene)) {
        kind = "menu";
        target("play", menu->getPlayButton());
        target("online", menu->getOnlineButton());
        if (menu->getNameBox()) target("name", menu->getNameBox()->getEditBox());
        target("dialogClose", findDialogClose(menu));
    } else if (dynamic_cast<const LoadingScreen*>(scene)) {
        kind = "loading";
    } else if (const Game* game = findMatch(scene)) {
        kind = "match";
        if (Locater::_ui) {
            target("bomb", Locater::_ui->getBombButton());
            target("boost", Locater::_ui->getBoostButton());
            target("exit", Locater::_ui->getExitButton());
        }
        if (const Player* local = game->getLocalPlayer()) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "{\"x\":%.2f,\"y\":%.2f,\"angle\":%d,\"mass\":%u,\"bombsLaid\":%d,"
                          "\"activeBombs\":%d,\"kills\":%d,\"dead\":%s}",
                          local->getPositionX(), local->getPositionY(),
                          static_cast<int>(static_cast<int16_t>(local->getAngle())),
                          local->getMass(), local->getBombCounter(), local->getActiveBombsCount(),
                          User::KILL_COUNT, local->isDead() ? "true" : "false");
            player = text;
        }
        // Online, the other creatures in view and the board, by id, so that a test can hold
        // them against another client's.
        if (dynamic_cast<const OnlineGame*>(game) && iocore::IOEngine::instance) {
            const Player* local = game->getLocalPlayer();
            // The match's own clock: what the client's timers (a pellet put back when the
            // server never confirms it went) count by, however fast the page runs.
            char clock[48];
            std::snprintf(clock, sizeof clock, ",\"time\":%.2f", iocore::Time::_time);
            online =
                "{\"id\":" + std::to_string(local ? local->getId() : 0) + clock + ",\"players\":[";
            bool first = true;
            for (const auto& entry : iocore::IOEngine::instance->_players) {
                const Player* p = entry.second;
                if (!p || p == local || !p->getParent()) continue;
                char row[96];
                std::snprintf(row, sizeof row, "%s{\"id\":%d,\"x\":%.1f,\"y\":%.1f}",
                              first ? "" : ",", static_cast<int>(p->getId()), p->getPositionX(),
                              p->getPositionY());
                online += row;
                first = false;
            }
            online += "],\"scoreboard\":[";
            first = true;
            if (game->getScoreboard()) {
                for (const Player* p : game->getScoreboard()->getRanking()) {
                    if (!p) continue;
                    online += std::string(first ? "" : ",") +
                              "{\"id\":" + std::to_string(p->getId()) +
                              ",\"score\":" + std::to_string(p->getScore()) + "}";
                    first = false;
                }
            }
            online += "]}";
        }
    } else if (scene) {
        kind = "other";
    }
    char figures[400];
    std::snprintf(
        figures, sizeof figures,
        "\"frames\":%ld,\"frameMs\":%.1f,\"highScore\":%d,\"lastScore\":%d,\"lastTime\":%.2f,"
        "\"persists\":[%d,%d]",
        engine::BrowserApplication::framesRun(), engine::BrowserApplication::frameMillis(),
        User::HIGH_SCORE, User::LAST_SCORE, User::LAST_TIME,
        engine::BrowserStorage::persistsStarted(), engine::BrowserStorage::persistsFinished());
    return "{\"scene\":" + jsonQuoted(kind) + ",\"name\":" + jsonQuoted(User::PLAYER_NAME) +
           ",\"hasToken\":" + (User::TOKEN.empty() ? "false" : "true") + ",\"player\":" + player +
           ",\"online\":" + online + ",\"targets\":{" + targets + "}," + figures + "}";
}

std::string g_answer;

} // namespace

extern "C" {

// What the game shows now, as JSON text (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* zorvo_test_state() {
    g_answer = stateJson();
    return g_answer.c_str();
}

// The box of the visible button titled `title` in the running scene, or "null".
EMSCRIPTEN_KEEPALIVE const char* zorvo_test_button(const char* title) {
    const engine::Button* button =
        findButton(engine::Director::getInstance()->getRunningScene(), title ? title : "");
    g_answer = button ? boxOf(button) : "null";
    return g_answer.c_str();
}

// Every pellet the match knows, by id (its spot, unsigned as the protocol and the desktop's
// status lines carry it): whether a pellet went for this client as well as for another.
EMSCRIPTEN_KEEPALIVE const char* zorvo_test_pellets() {
    g_answer = "[";
    const iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (engine && engine->_food) {
        for (const auto& [id, pellet] : engine->_food->getPellets()) {
            char text[96];
            std::snprintf(text, sizeof text, "%s{\"id\":%u,\"x\":%d,\"y\":%d,\"mass\":%d}",
                          g_answer.size() > 1 ? "," : "", static_cast<uint32_t>(id),
                          pellet.position.x, pellet.position.y, pellet.mass);
            g_answer += text;
        }
    }
    g_answer += "]";
    return g_answer.c_str();
}

} // extern "C"

int main() {
    std::printf("zorvo %s starting in the browser\n", deploy::VERSION);
    ResourcePaths::addSearchPaths(RESOURCE_ROOT);
    // The player's files under the same names as on the desktop, kept in IndexedDB; the game
    // starts once they have been read back.
    const std::string writable = engine::FileUtils::shared().getWritablePath();
    engine::BrowserStorage::mount(writable, start);
    return 0;
}
