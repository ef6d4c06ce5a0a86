/*
 * Works out the web service's base URL from what was set at run time and what was built in. The
 * setters record their choice in _web and _serverGiven, and authBaseUrl() weighs them afresh on
 * each call. Strings already handed out do not follow later changes, so the setters must run
 * before LoadingOptions is built, whose defaults copy these URLs.
 */
#include "game/app/ServiceAddress.h"

#include "engine/platform/WebSocketClient.h"
#include "game/online/SocketWrapper.h"
#include "zorvo_deploy.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view CONFIG_PATH = "/zorvo/config";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// HOST:PORT with a port of 1 to 65535 and a host without spaces or slashes.
bool parseHostPort(const std::string& text, std::string& host, long& port) {
    // The last colon separates the port. A colon at the very start or end means an empty host or
    // port and is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.find_first_of(" /\\?#@") != std::string::npos) return false;
    // strtol() reports overflow through errno but never clears it, so an old error has to be wiped
    // first. The *end test then refuses trailing text such as "8081x".
    errno = 0;
    char* end = nullptr;
    port = std::strtol(text.c_str() + colon + 1, &end, 10);
    return errno == 0 && *end == '\0' && port >= 1 && port <= 65535;
}

} // namespace

std::string ServiceAddress::besideServer(const std::string& host, uint16_t port) {
    // A server reached through its WebSocket door is reached on the web service's own port.
    if (engine::WebSocketUrl::isWebSocketUrl(host)) {
        const std::optional<engine::WebSocketUrl> door = engine::WebSocketUrl::parse(host);
        if (door)
            return (door->secure ? "https://" : "http://") + door->host + ":" +
                   std::to_string(door->port);
    }
    // Port 8080 gives 8081. The top port 65535 has no successor, so it gives 65534 instead.
    const unsigned web =
        port <= 65535 - WEB_PORT_OFFSET ? port + WEB_PORT_OFFSET : port - WEB_PORT_OFFSET;
    return "http://" + host + ":" + std::to_string(web);
}

bool ServiceAddress::setServer(const std::string& host, uint16_t port) {
    // The flag is raised only after the transport accepts the server, so a refused one leaves the
    // choice of URL as it was. _web is not touched, which lets a separately named web service keep
    // its precedence.
    if (!SocketWrapper::setDefaultServer(host, port)) return false;
    _serverGiven = true;
    return true;
}

bool ServiceAddress::setWebService(const std::string& address) {
    if (startsWith(address, "http://") || startsWith(address, "https://")) {
        const size_t scheme = address.find("//") + 2;
        if (address.size() <= scheme || address.find_first_of(" \r\n") != std::string::npos)
            return false;
        std::string base = address;
        while (!base.empty() && base.back() == '/') base.pop_back();
        _web = base;
        return true;
    }
    std::string host;
    long port = 0;
    // Parsing fills locals, so a refused address leaves the earlier _web in force.
    if (!parseHostPort(address, host, port)) return false;
    _web = "http://" + host + ":" + std::to_string(port);
    return true;
}

std::string ServiceAddress::authBaseUrl() {
    if (!_web.empty()) return _web;
    const std::string_view built = deploy::WEB_URL;
    // A server given at run time outranks the built-in URL, which may belong to a different host.
    if (!_serverGiven && !built.empty()) return std::string(built);
    return besideServer(SocketWrapper::SERV_ADDR, SocketWrapper::SERV_PORT);
}

std::string ServiceAddress::configUrl() {
    return authBaseUrl() + std::string(CONFIG_PATH);
}

void ServiceAddress::reset() {
    _web.clear();
    _serverGiven = false;
}
