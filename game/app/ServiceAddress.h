#pragma once

#include <cstdint>
#include <string>

// Where the game server's web service (token, bot names, tuning document) is. One setting
// names the server: the web service sits on the game server's host, one port above its game
// port (8081 beside 8080, as zorvo-server and scripts/play pair them), so --server moves both.
// The web service can be named on its own (--web, or the build's ZORVO_WEB_URL) when it lives
// elsewhere. In order of precedence: --web; beside a server given with --server; the build's
// web URL; beside the build's game server. Main thread only.
class ServiceAddress {
public:
    static constexpr uint16_t WEB_PORT_OFFSET = 1;

    // The web service beside a game server: "http://HOST:PORT+1".
    static std::string besideServer(const std::string& host, uint16_t port);
    // Points the game server (new transports) at host:port and the web service beside it,
    // unless it was named on its own. False, changing nothing, when the host does not resolve
    // or the port is 0.
    static bool setServer(const std::string& host, uint16_t port);
    // Names the web service: HOST:PORT, or a whole http:// or https:// base URL. False,
    // changing nothing, for anything else.
    static bool setWebService(const std::string& address);

    // The base the auth requests go to ("/auth", "/names" are added).
    static std::string authBaseUrl();
    // The tuning document's URL; also the key of its cached copy.
    static std::string configUrl();

    // Back to the build's settings (tests).
    static void reset();

private:
    inline static std::string _web; // named with --web
    inline static bool _serverGiven = false;
};
