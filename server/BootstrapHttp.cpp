#include "server/BootstrapHttp.h"

#include "server/Health.h"
#include "server/Log.h"
#include "server/Tokens.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace server {

namespace {

constexpr const char* JSON = "application/json";
constexpr int WORKER_THREADS = 4;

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

BootstrapHttp::BootstrapHttp(Content content, const TokenIssuer& tokens, const Health& health)
    : _content(std::move(content)), _tokens(tokens), _health(health),
      _http(std::make_unique<httplib::Server>()) {}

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
}

bool BootstrapHttp::start(const std::string& address, int port, std::string* error) {
    routes();
    _http->new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    _http->set_read_timeout(5, 0);
    _http->set_write_timeout(5, 0);
    _http->set_keep_alive_max_count(10);
    _http->set_payload_max_length(64 * 1024);
    if (port == 0) {
        _port = _http->bind_to_any_port(address.c_str());
        if (_port <= 0) {
            if (error) *error = "cannot bind the web service to " + address;
            return false;
        }
    } else {
        if (!_http->bind_to_port(address.c_str(), port)) {
            if (error)
                *error = "cannot bind the web service to " + address + ":" + std::to_string(port);
            return false;
        }
        _port = port;
    }
    _thread = std::thread([this] { _http->listen_after_bind(); });
    return true;
}

void BootstrapHttp::stop() {
    if (_http) _http->stop();
    if (_thread.joinable()) _thread.join();
}

} // namespace server
