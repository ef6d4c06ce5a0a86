#include "engine/platform/HttpClient.h"

#include "engine/base/MainThreadQueue.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>

namespace engine {

namespace {

CURLM* asMulti(void* multi) {
    return static_cast<CURLM*>(multi);
}

size_t appendBody(char* data, size_t size, size_t count, void* userData) {
    auto* body = static_cast<std::vector<char>*>(userData);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

// Turns our "Name: value" lines into curl's form. Curl reads "Name:" with nothing after it as
// "drop this header", but the caller asked for an empty header, which curl spells "Name;".
// Never echoes the value: header lines carry tokens.
bool toCurlHeader(const std::string& line, std::string& out, std::string& error) {
    size_t colon = 0;
    if (!HttpClient::headerColon(line, colon, error)) return false;
    const bool emptyValue = line.find_first_not_of(" \t", colon + 1) == std::string::npos;
    out = emptyValue ? line.substr(0, colon) + ";" : line;
    return true;
}

} // namespace

struct HttpClient::Transfer {
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<char> body;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }
};

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // The worker posts to the queue until it is joined, so the queue must outlive this client:
    // constructing it first makes it be destroyed after us at exit.
    MainThreadQueue::shared();
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient::~HttpClient() {
    shutdown();
}

void HttpClient::send(HttpRequest request) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_thread.joinable()) {
        _multi = curl_multi_init();
        if (_multi == nullptr) {
            HttpResponse response;
            response.tag = request.tag;
            response.error = "cannot start the HTTP client";
            ++_inFlight;
            deliver(std::move(request.callback), std::move(response));
            return;
        }
        _thread = std::thread([this] { run(); });
    }
    ++_inFlight;
    _pending.push_back(std::move(request));
    curl_multi_wakeup(asMulti(_multi));
}

size_t HttpClient::inFlight() const {
    return _inFlight.load();
}

void HttpClient::shutdown() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_thread.joinable()) return;
        _stopping = true;
        curl_multi_wakeup(asMulti(_multi));
        worker = std::move(_thread);
    }
    worker.join();

    std::deque<HttpRequest> abandonedRequests;
    std::vector<std::unique_ptr<Transfer>> abandonedTransfers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        abandonedRequests.swap(_pending);
        abandonedTransfers.swap(_active);
        for (auto& transfer : abandonedTransfers) {
            curl_multi_remove_handle(asMulti(_multi), transfer->easy);
        }
        curl_multi_cleanup(asMulti(_multi));
        _multi = nullptr;
        _stopping = false;
        _inFlight = 0;
    }
    // Their callbacks (and whatever they hold) are released here, on the caller's thread.
}

void HttpClient::start(HttpRequest request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    HttpRequest& req = transfer->request;

    for (const auto& line : req.headers) {
        std::string curlLine;
        std::string error;
        if (!toCurlHeader(line, curlLine, error)) return fail(req, error);
        curl_slist* extended = curl_slist_append(transfer->headers, curlLine.c_str());
        if (extended == nullptr) return fail(req, "out of memory");
        transfer->headers = extended;
    }

    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) return fail(req, "cannot create an HTTP transfer");
    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Our own services answer directly; a redirect would be a misconfiguration, not a hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Signals would hit whichever thread they like; the resolver must not use them.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(0L, req.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(0L, req.totalTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "zorvo");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

    if (curl_multi_add_handle(asMulti(_multi), easy) != CURLM_OK) {
        return fail(req, "cannot queue the HTTP transfer");
    }
    _active.push_back(std::move(transfer));
}

void HttpClient::finish(Transfer* transfer, int result) {
    curl_multi_remove_handle(asMulti(_multi), transfer->easy);

    HttpResponse response;
    response.tag = transfer->request.tag;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
    const auto code = static_cast<CURLcode>(result);
    if (code == CURLE_OK) {
        response.succeeded = true;
        response.data = std::move(transfer->body);
    } else {
        // A cut-off body is no body: callers parse what they get.
        response.error = curl_easy_strerror(code);
        if (transfer->errorBuffer[0] != '\0') {
            response.error += std::string(": ") + transfer->errorBuffer;
        }
    }
    deliver(std::move(transfer->request.callback), std::move(response));

    const auto it = std::find_if(_active.begin(), _active.end(),
                                 [&](const auto& active) { return active.get() == transfer; });
    if (it != _active.end()) _active.erase(it);
}

void HttpClient::run() {
    CURLM* multi = asMulti(_multi);
    for (;;) {
        std::deque<HttpRequest> batch;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping) break;
            batch.swap(_pending);
        }
        for (auto& request : batch) start(std::move(request));

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Copy the result out first: finish() removes the handle, which frees the message.
            const int result = message->data.result;
            if (transfer != nullptr) finish(transfer, result);
        }
        // Sleeps until a socket is ready, curl's next time-out, or send()/shutdown() wake us.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

} // namespace engine
