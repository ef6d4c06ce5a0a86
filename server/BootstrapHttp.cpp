#include "server/BootstrapHttp.h"

#include "server/Health.h"
#include "server/Log.h"
#include "server/StaticFiles.h"
#include "server/Tokens.h"

#include <algorithm>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace server {

namespace {

constexpr const char* JSON = "application/json";

std::string errorJson(const char* message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("error");
    w.String(message);
    w.EndObject();
    return buffer.GetString();
}

void refuse(const httplib::Request& request, httplib::Response& response, const char* why) {
    // Who asked and for what, never what they sent.
    Log::info("http " + request.remote_addr + " " + request.path + " refused: " + why);
    response.status = 401;
    response.set_content(errorJson(why), JSON);
}

} // namespace

// Set while a worker answers a request that announced a body (see routes()).
thread_local bool t_bodyAnnounced = false;

// The library's routing and request handling, on the streams HttpConnections hands it.
class BootstrapHttp::Routes : public httplib::Server {
public:
    bool answer(httplib::Stream& request, bool last) {
        t_bodyAnnounced = false;
        bool closed = false;
        const bool ok = process_request(request, last || t_bodyAnnounced, closed, nullptr);
        return ok && !closed && !t_bodyAnnounced;
    }
};

BootstrapHttp::BootstrapHttp(Content content, const TokenIssuer& tokens, const Health& health,
                             HttpConnections::Limits limits)
    : _content(std::move(content)), _tokens(tokens), _health(health), _limits(limits),
      _http(std::make_unique<Routes>()) {}

BootstrapHttp::~BootstrapHttp() {
    stop();
}

std::string BootstrapHttp::namesJson(const std::vector<std::string>& names) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("names");
    w.StartArray();
    for (const std::string& name : names)
        w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

void BootstrapHttp::routes() {
    // No request here has a body, and the bytes after the head of one that announces a body
    // are no request: it is refused and its connection closed.
    _http->set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            const std::string length = request.get_header_value("Content-Length");
            if (request.has_header("Transfer-Encoding") || (!length.empty() && length != "0")) {
                t_bodyAnnounced = true;
                response.status = 400;
                response.set_header("Connection", "close");
                response.set_content(errorJson("requests to this service carry no body"), JSON);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // What the answers' Keep-Alive header promises.
    _http->set_keep_alive_max_count(static_cast<size_t>(_limits.keepAliveRequests));
    _http->set_keep_alive_timeout(std::max(1, _limits.idleTimeoutMs / 1000));

    _http->Get("/auth", [this](const httplib::Request&, httplib::Response& response) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("token");
        w.String(_tokens.issue().c_str());
        w.EndObject();
        response.set_content(buffer.GetString(), JSON);
    });

    const std::string names = namesJson(_content.names);
    _http->Get("/names",
               [this, names](const httplib::Request& request, httplib::Response& response) {
                   if (!_tokens.verify(request.get_header_value("Authorization")))
                       return refuse(request, response, "a token from /auth is required");
                   response.set_content(names, JSON);
               });

    _http->Get("/zorvo/config", [this](const httplib::Request& request,
                                       httplib::Response& response) {
        // Both compared in full, so the time taken tells nothing about which one was wrong.
        const bool idOk =
            constantTimeEquals(request.get_header_value("X-Parse-Application-Id"), _content.appId);
        const bool keyOk =
            constantTimeEquals(request.get_header_value("X-Parse-REST-API-Key"), _content.restKey);
        if (!(idOk && keyOk))
            return refuse(request, response, "application id and REST key do not match");
        response.set_content(_content.tuningDocument, JSON);
    });

    _http->Get("/health", [this](const httplib::Request&, httplib::Response& response) {
        response.status = _health.state() == Health::State::Ready ? 200 : 503;
        response.set_content(_health.json(), JSON);
    });

    // Last, so that the service's own paths above always win over a file of the same name.
    auto files = std::make_shared<StaticFiles>(_content.webRoot);
    if (!files->isServing()) return;
    _http->Get(R"(/.*)", [files](const httplib::Request& request, httplib::Response& response) {
        StaticFiles::Answer answer;
        const bool gzip = StaticFiles::acceptsGzip(request.get_header_value("Accept-Encoding"));
        if (files->resolve(request.path, gzip, answer)) {
            std::ifstream in(answer.path, std::ios::binary);
            std::string body((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (!in.bad()) {
                // Revalidated on every load, so a rebuilt page is never mixed with an old one.
                response.set_header("Cache-Control", "no-cache");
                response.set_header("Vary", "Accept-Encoding");
                if (answer.gzipped) response.set_header("Content-Encoding", "gzip");
                // The page's loading bar counts the bytes it is given, which are the file's
                // own, not the compressed ones on the wire.
                response.set_header("X-Decoded-Length", std::to_string(answer.decodedSize));
                response.set_content(std::move(body), StaticFiles::mimeType(answer.file));
                return;
            }
        }
        response.status = 404;
        response.set_content(errorJson("no such file"), JSON);
    });
}

void BootstrapHttp::setUpgrade(std::string path, HttpConnections::Upgrade upgrade) {
    _upgradePath = std::move(path);
    _upgrade = std::move(upgrade);
}

bool BootstrapHttp::start(const std::string& address, int port, std::string* error) {
    routes();
    _connections =
        std::make_unique<HttpConnections>(_limits, [this](httplib::Stream& request, bool last) {
            return _http->answer(request, last);
        });
    if (_upgrade) _connections->setUpgrade(_upgradePath, _upgrade);
    if (!_connections->listen(address, port, error)) {
        _connections.reset();
        return false;
    }
    return true;
}

void BootstrapHttp::windDown() {
    if (_connections) _connections->windDown();
}

void BootstrapHttp::stop() {
    if (_connections) _connections->stop();
}

} // namespace server
