// HttpClient in the browser: every request is one emscripten_fetch (an XMLHttpRequest of the
// page). The browser does the work off our thread, so there is no worker; completions are
// posted to the main-thread queue exactly as the desktop client's are, so callbacks run inside
// Director::step and never from the browser's event callback itself.
//
// What the browser decides for us: it follows redirects, sends its own User-Agent, and forbids
// some headers and cross-origin reads the page was not allowed (those fail as "no response").
#include "engine/platform/HttpClient.h"

#include "engine/base/MainThreadQueue.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace engine {

namespace {

// The page's own origin ("/auth") and plain HTTP(S) only: no data:, blob: or file: URLs.
bool isFetchableUrl(const std::string& url) {
    if (url.size() >= 2 && url[0] == '/' && url[1] != '/') return true;
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::strlen(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// "Name: value" into its two halves, with the same rules as the desktop client: no line
// breaks, a name before the colon, an empty value allowed. Never echoes the value.
bool splitHeader(const std::string& line, std::string& name, std::string& value,
                 std::string& error) {
    size_t colon = 0;
    if (!HttpClient::headerColon(line, colon, error)) return false;
    name = line.substr(0, colon);
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    value = start == std::string::npos ? std::string() : line.substr(start);
    return true;
}

// What the browser's completion callback reaches through the fetch's user data.
struct FetchContext {
    std::function<void(emscripten_fetch_t*)> done;
};

void onFetchDone(emscripten_fetch_t* fetch) {
    static_cast<FetchContext*>(fetch->userData)->done(fetch);
}

} // namespace

struct HttpClient::Transfer {
    HttpRequest request;
    FetchContext context;
    emscripten_fetch_t* fetch = nullptr;
    double startedMs = 0.0;
    // The header strings the fetch points into until it has been sent.
    std::vector<std::string> headerStrings;
};

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    MainThreadQueue::shared();
}

HttpClient::~HttpClient() {
    shutdown();
}

void HttpClient::send(HttpRequest request) {
    ++_inFlight;
    start(std::move(request));
}

size_t HttpClient::inFlight() const {
    return _inFlight.load();
}

void HttpClient::shutdown() {
    // Closing a fetch that is still running aborts it; its callback is never called.
    std::vector<std::unique_ptr<Transfer>> abandoned;
    abandoned.swap(_active);
    for (auto& transfer : abandoned)
        if (transfer->fetch) emscripten_fetch_close(transfer->fetch);
    _inFlight = 0;
}

void HttpClient::start(HttpRequest request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    HttpRequest& req = transfer->request;

    if (!isFetchableUrl(req.url))
        return fail(req, "only http, https and same-origin URLs are fetched");
    for (const auto& line : req.headers) {
        std::string name, value, error;
        if (!splitHeader(line, name, value, error)) return fail(req, error);
        transfer->headerStrings.push_back(std::move(name));
        transfer->headerStrings.push_back(std::move(value));
    }
    std::vector<const char*> headers;
    for (const std::string& s : transfer->headerStrings) headers.push_back(s.c_str());
    headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.requestHeaders = headers.data();
    // The browser has one limit for the whole request; the connect limit is contained in it.
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0L, req.totalTimeoutMs));
    attr.onsuccess = onFetchDone;
    attr.onerror = onFetchDone;
    Transfer* raw = transfer.get();
    raw->context.done = [this, raw](emscripten_fetch_t* fetch) {
        raw->fetch = fetch;
        finish(raw, 0);
    };
    attr.userData = &raw->context;
    raw->startedMs = emscripten_get_now();
    _active.push_back(std::move(transfer));
    // The headers are copied into the request when it is opened, inside this call. A request
    // the browser refuses at once completes inside the call, and then the transfer is gone.
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, raw->request.url.c_str());
    const bool stillActive = std::any_of(_active.begin(), _active.end(),
                                         [&](const auto& active) { return active.get() == raw; });
    if (!stillActive) return;
    raw->fetch = fetch;
    if (!fetch) finish(raw, 0);
}

void HttpClient::finish(Transfer* transfer, int /*result*/) {
    HttpResponse response;
    response.tag = transfer->request.tag;
    emscripten_fetch_t* fetch = transfer->fetch;
    // A status and a finished request mean an answer arrived, whatever the status.
    if (fetch && fetch->status != 0 && fetch->readyState == 4) {
        response.succeeded = true;
        response.responseCode = fetch->status;
        if (fetch->data && fetch->numBytes > 0)
            response.data.assign(fetch->data, fetch->data + fetch->numBytes);
    } else if (!fetch) {
        response.error = "cannot start the HTTP request";
    } else {
        const double elapsed = emscripten_get_now() - transfer->startedMs;
        const long limit = transfer->request.totalTimeoutMs;
        response.error = limit > 0 && elapsed >= static_cast<double>(limit)
                             ? "timed out"
                             : "no response (refused, unreachable or not allowed)";
    }
    deliver(std::move(transfer->request.callback), std::move(response));
    if (fetch) emscripten_fetch_close(fetch);
    const auto it = std::find_if(_active.begin(), _active.end(),
                                 [&](const auto& active) { return active.get() == transfer; });
    if (it != _active.end()) _active.erase(it);
}

} // namespace engine
