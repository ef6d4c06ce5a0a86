#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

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
// Refusals are 401 with {"error": ...}; credentials are compared in constant time and never
// written to the log.
class BootstrapHttp {
public:
    struct Content {
        std::vector<std::string> names;
        std::string tuningDocument;
        std::string appId;
        std::string restKey;
    };

    BootstrapHttp(Content content, const TokenIssuer& tokens, const Health& health);
    ~BootstrapHttp();
    BootstrapHttp(const BootstrapHttp&) = delete;
    BootstrapHttp& operator=(const BootstrapHttp&) = delete;

    // Binds and starts serving; false with a message when the port cannot be had.
    bool start(const std::string& address, int port, std::string* error);
    void stop();
    int port() const { return _port; }

    // The /names body for a list of names.
    static std::string namesJson(const std::vector<std::string>& names);

private:
    void routes();

    Content _content;
    const TokenIssuer& _tokens;
    const Health& _health;
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    int _port = 0;
};

} // namespace server
