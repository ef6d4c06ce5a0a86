#pragma once

#include "server/HttpConnections.h"

#include <memory>
#include <string>
#include <vector>

namespace server {

class Health;
class TokenIssuer;

// The web service a client bootstraps from, on its own threads:
//   GET /auth          {"token": "..."}: a new access token
//   GET /names         {"names": [...]}: the bot names; needs "Authorization:" with a token
//                      this server issued
//   GET /zorvo/config  the tuning document {"params": {...}}; needs "X-Parse-Application-Id:"
//                      and "X-Parse-REST-API-Key:" equal to the server's settings (an absent
//                      header counts as empty, which matches only an empty setting)
//   GET /health        {"state": ..., "free_slots": ...}; 200 while ready, 503 otherwise
//   GET /...           with a web root: the browser page's files (StaticFiles), else 404
// Refusals are 401 with {"error": ...}; credentials are compared in constant time and never
// written to the log. The library reads the requests and writes the answers; the connections
// and their limits are HttpConnections'.
class BootstrapHttp {
public:
    struct Content {
        std::vector<std::string> names;
        std::string tuningDocument;
        std::string appId;
        std::string restKey;
        // The browser page's folder; empty serves no files.
        std::string webRoot;
    };

    BootstrapHttp(Content content, const TokenIssuer& tokens, const Health& health,
                  HttpConnections::Limits limits);
    ~BootstrapHttp();
    BootstrapHttp(const BootstrapHttp&) = delete;
    BootstrapHttp& operator=(const BootstrapHttp&) = delete;

    // Before start(): WebSocket upgrades to `path` are handed to `upgrade` (the game's door).
    void setUpgrade(std::string path, HttpConnections::Upgrade upgrade);
    // Binds and starts serving; false with a message when the port cannot be had.
    bool start(const std::string& address, int port, std::string* error);
    // The server drains: answers close their connections, idle ones are closed.
    void windDown();
    // Stops accepting and closes every connection; returns when the threads have ended.
    void stop();
    int port() const { return _connections ? _connections->port() : 0; }

    // The /names body for a list of names.
    static std::string namesJson(const std::vector<std::string>& names);

private:
    class Routes;
    void routes();

    Content _content;
    const TokenIssuer& _tokens;
    const Health& _health;
    HttpConnections::Limits _limits;
    std::unique_ptr<Routes> _http;
    std::unique_ptr<HttpConnections> _connections;
    std::string _upgradePath;
    HttpConnections::Upgrade _upgrade;
};

} // namespace server
